// What the administrator's commands do differently for a data sheet kept on a database server:
// its integrity check, its export into an ordinary data-sheet file, and a new sheet restored
// from a pg_dump backup. Everything else runs the same code as for a file sheet.
#include <QDateTime>
#include <QDir>

#include "admin/AdminCommands.h"
#include "app/ServerInstallation.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/store/ServerSheetTools.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/DBTool.h"
#include "dbtools/DumpBackup.h"
#include "platform/Clock.h"

namespace ds::admin {

int AdminCommands::verifyServer(const QString& address, const QString& label,
                                const std::function<void(const QString&, const QString&)>& line) {
    m_host.mark();
    try {
        if (!SheetStore::of(address).exists(address)) {
            line(QStringLiteral("丢失"), QString());
            return ExitNotFound;
        }
        // A database in the recycler (or detached) takes no connections: it is not opened to be
        // checked, and says so.
        const db::PgServer server = ServerOfAddress(address);
        if (!server.allowsConnections(db::ServerAddress::parse(address)->database)) {
            line(QStringLiteral("无法验证"),
                 QStringLiteral("数据库不接受连接（在回收站中或已分离）"));
            return ExitInUse;
        }
        const QString check = CheckServerSheet(address);
        if (check == QLatin1String("ok")) {
            line(QStringLiteral("正常"), QString());
            return ExitOk;
        }
        FailureMsgBox(ErrNo::FileMissingOrNotDb,
                      QStringLiteral("验证账套“") + label + QStringLiteral("”的完整性失败"),
                      MsgIcon::Critical, QStringLiteral("系统提示"));
        line(QStringLiteral("损坏"), check);
        return ExitDamaged;
    } catch (const AppError& e) {
        line(QStringLiteral("无法验证"), e.description());
        return exitForError(e.number());
    }
}

int AdminCommands::exportOne(const DataSheet& sheet, const QString& folder) {
    m_host.mark();
    QString written;
    try {
        QString builderName;
        {
            dataBookCtler ctl;
            auto c = ctl.OpenDataSheet(sheet.Path());
            if (!c) return classifyFailure(sheet.Path());
            builderName = DBTool::GentBackupFileName(*c);
        }
        const QDateTime when = Clock::now();
        DBTool tool;
        written = tool.ExportSheet(sheet.Path(), [&](int n) {
            return QDir(folder).filePath(StampedBackupFileName(builderName, when, n));
        });
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("导出账套“") + sheet.Name() +
                   QStringLiteral("”失败。\r\n\r\n原因：") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
        return exitForError(e.number());
    }
    print(written);
    return ExitOk;
}

// The registration inside a pg_dump backup is read from a scratch database it is restored into
// (dropped at once); the new sheet is then made by the creator as any restore is.
int AdminCommands::restoreDumpBackup(const Invocation& inv, const QString& path) {
    if (IsServerInstallation() && inv.given(QStringLiteral("folder"))) {
        m_host.note(QStringLiteral("服务器账套的备份恢复到服务器，不能使用 --folder。"));
        return ExitUsage;
    }
    DumpBackupRead read;
    try {
        read = ReadDumpBackup(path);
    } catch (const AppError& e) {
        MsgBox(QStringLiteral("恢复备份文件时发生异常。\r\n\r\n") + e.description(),
               MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("恢复失败"));
        return exitForError(e.number());
    }
    switch (read.problem) {
        case DumpBackupRead::None:
            break;
        case DumpBackupRead::NotServerInstallation:
            m_host.note(read.why);
            return ExitRefused;
        case DumpBackupRead::Unusable:
            m_host.note(read.why);
            return ExitDamaged;
        case DumpBackupRead::NoDataSheet:
            return classifyFailure(QString(), exitForSheetStatus(read.status));
    }
    const std::unique_ptr<DataSheet>& source = read.sheet;
    auto sheet = std::make_shared<DataSheet>();
    sheet->setName(inv.given(QStringLiteral("name")) ? inv.value(QStringLiteral("name"))
                                                     : source->Name());
    sheet->setCode(inv.given(QStringLiteral("code")) ? inv.value(QStringLiteral("code"))
                                                     : source->Code());
    sheet->setRemark(inv.given(QStringLiteral("remark")) ? inv.value(QStringLiteral("remark"))
                                                         : source->Remark());
    sheet->setSheetType(source->SheetType());
    sheet->setIsPublic(source->IsPublic());
    auto biz = source->OwnerBizPtr();
    if (inv.given(QStringLiteral("company"))) biz->setBizName(inv.value(QStringLiteral("company")));
    sheet->setOwnerBiz(biz);

    DataSheetCreator creator;
    creator.setDataSheet(sheet);
    creator.setBlankTmplFilePath(path);
    creator.setSavePath(SheetStore::newSheetPlace());
    QString restoredGuid = source->DataSheetGUID();
    const int32_t result = creator.SaveDataSheet(restoredGuid);
    if (result != 0) return classifyFailure(QString(), exitForCreateResult(result));
    print(sheet->DataSheetGUID());
    m_host.note(QStringLiteral("账套恢复成功：") + sheet->Path());
    return ExitOk;
}

}  // namespace ds::admin
