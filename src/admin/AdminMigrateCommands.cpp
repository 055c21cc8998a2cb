// migrate GUID --to-server | --to-file [--folder DIR]: a data sheet moved between a file and a
// database on the installation's server (dbtools/SheetMigration.h), the new place on standard
// output.
#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "dbtools/SheetMigration.h"

namespace ds::admin {

int AdminCommands::migrate(const Invocation& inv) {
    if (inv.positional.size() != 1) {
        m_host.note(QStringLiteral("migrate 需要一个 GUID。"));
        return ExitUsage;
    }
    const bool toServer = inv.has(QStringLiteral("to-server"));
    if (toServer == inv.has(QStringLiteral("to-file"))) {
        m_host.note(QStringLiteral("migrate 需要 --to-server 或 --to-file 之一。"));
        return ExitUsage;
    }
    if (toServer && inv.given(QStringLiteral("folder"))) {
        m_host.note(QStringLiteral("--folder 只用于 --to-file：服务器账套没有存储文件夹。"));
        return ExitUsage;
    }
    const QString guid = inv.positional.first();
    const MigrationResult r = toServer
                                  ? MigrateSheetToServer(guid)
                                  : MigrateSheetToFile(guid, inv.value(QStringLiteral("folder")));
    switch (r.status) {
        case MigrationStatus::Done:
            print(r.location);
            return ExitOk;
        case MigrationStatus::NotServerInstallation:
            return ExitNotServerInstallation;
        case MigrationStatus::Refused:
            return ExitRefused;
        case MigrationStatus::InUse:
            return ExitInUse;
        case MigrationStatus::NotFound:
            return ExitNotFound;
        case MigrationStatus::Mismatch:
            return ExitDamaged;
        case MigrationStatus::Failed:
            break;
    }
    const int status = exitForError(r.errorNumber);
    return status == ExitOk ? ExitFailed : status;
}

}  // namespace ds::admin
