#include "dbtools/DumpBackup.h"

#include "app/ServerInstallation.h"
#include "platform/AppError.h"

namespace ds {
namespace {

// The tables DataSheet::GetData reads: the registration, the company, the options, and the one
// its check of a data sheet asks for.
const QStringList kRecordTables{QStringLiteral("System_DataSheet"), QStringLiteral("companyInfo"),
                                QStringLiteral("SystemSet"), QStringLiteral("s_QryClassConfig"),
                                QStringLiteral("softwareInfo")};

}  // namespace

DumpBackupRead ReadDumpBackup(const QString& path) {
    DumpBackupRead r;
    if (!IsServerInstallation()) {
        r.problem = DumpBackupRead::NotServerInstallation;
        r.why = QStringLiteral("“") + path +
                QStringLiteral(
                    "”是服务器账套的备份（pg_dump），只能在服务器安装中恢复"
                    "（ds-install --server）。");
        return r;
    }
    const ServerSettings settings = InstallationServer();
    const db::PgServer server = settings.server();
    const QString why = server.checkDump(path);
    if (!why.isEmpty()) {
        r.problem = DumpBackupRead::Unusable;
        r.why = QStringLiteral("备份文件“") + path + QStringLiteral("”无法用于恢复：") + why;
        return r;
    }
    const QString scratch = ServerTempName();
    try {
        server.create(scratch);
        // Every table is made, but only what reading the sheet's record looks at gets its rows.
        server.restoreDump(path, scratch, kRecordTables);
        r.sheet = DataSheet::GetData(server.address(scratch), r.status);
        server.drop(scratch);
    } catch (const AppError&) {
        try {
            server.drop(scratch);
        } catch (const AppError&) {
            // Left to the recovery, which drops temporary databases nobody records.
        }
        throw;
    }
    if (!r.sheet) {
        r.problem = DumpBackupRead::NoDataSheet;
        r.why = QStringLiteral("备份文件“") + path + QStringLiteral("”中没有可用的账套。");
        return r;
    }
    r.sheet->setPath(ServerRoot(settings));
    return r;
}

}  // namespace ds
