// clear and archive: the list window's "清空数据..." and "压缩" from the command line.
#include "admin/AdminCommands.h"
#include "admin/AdminExit.h"
#include "app/modGlobal.h"
#include "creation/DataSheetClear.h"
#include "dbtools/SheetArchive.h"

namespace ds::admin {
namespace {

int exitForFailure(int32_t number) {
    switch (number) {
        case ErrNo::PermissionDenied:
        case ErrNo::ExclusivelyLocked:
            return ExitInUse;
        case ErrNo::FileNotFound:
        case ErrNo::PathNotValid:
            return ExitNotFound;
        case ErrNo::FileMissingOrNotDb:
            return ExitDamaged;
        case ErrNo::NotWritable:
            return ExitNotWritable;
        default:
            return ExitFailed;
    }
}

}  // namespace

int AdminCommands::sheetAndFolder(const Invocation& inv, const QString& action,
                                  DataBook::SheetPtr& sheet, QString& folder) {
    if (inv.positional.size() != 1) {
        m_host.note(inv.command + QStringLiteral(" 需要一个 GUID。"));
        return ExitUsage;
    }
    if (const int s = backupFolderOf(inv, folder); s != ExitOk) return s;
    sheet = findSheet(inv.positional.first());
    if (!sheet) return ExitNotFound;
    bool fileMissing = false;
    const QString refusal = RefuseSheetCommand(*sheet, action, &fileMissing);
    if (!refusal.isEmpty()) {
        MsgBox(refusal, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
        return fileMissing ? ExitNotFound : ExitRefused;
    }
    return ExitOk;
}

int AdminCommands::clear(const Invocation& inv) {
    DataBook::SheetPtr sheet;
    QString folder;
    if (const int s = sheetAndFolder(inv, QStringLiteral("清空数据"), sheet, folder); s != ExitOk)
        return s;
    m_host.mark();
    // The window asks for the name to be typed; here --yes is the confirmation.
    if (MsgBox(QStringLiteral("确定要清空账套“") + sheet->Name() +
                   QStringLiteral("”的全部业务数据吗？\r\n\r\n清空前会先写入一份经过校验的备份。"),
               MsgIcon::Question, MsgButtons::YesNo, QStringLiteral("系统提示")) != MsgAnswer::Yes)
        return ExitDeclined;
    const auto out = DataSheetClear::ClearDataSheet(
        *sheet, !inv.has(QStringLiteral("no-opening-stock")), folder);
    if (!out.done) return exitForFailure(out.errorNumber);
    print(out.backupPath);
    return ExitOk;
}

int AdminCommands::archive(const Invocation& inv) {
    DataBook::SheetPtr sheet;
    QString folder;
    if (const int s = sheetAndFolder(inv, QStringLiteral("压缩"), sheet, folder); s != ExitOk)
        return s;
    m_host.mark();
    const auto w = SheetArchive::ZipDataSheet(sheet->TruePath(), sheet->Name(), folder);
    if (w.path.isEmpty()) return exitForFailure(w.errorNumber);
    print(w.path);
    return ExitOk;
}

}  // namespace ds::admin
