// What the administrator's commands do differently for a data sheet kept on a database server:
// its export into an ordinary data-sheet file, and a new sheet restored from a pg_dump backup.
// Everything else runs the same code as for a file sheet.
#include <QDateTime>
#include <QDir>

#include "admin/AdminCommands.h"
#include "app/modGlobal.h"
#include "creation/DataSheetCreator.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/DBTool.h"
#include "dbtools/DumpBackup.h"
#include "platform/Clock.h"

namespace ds::admin {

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
    // A dump becomes a database on the installation's server, never a file in a folder.
    if (SheetStore::of(SheetStore::newSheetPlace()).takesDump() &&
        inv.given(QStringLiteral("folder"))) {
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
