// The list window's "清空数据..." and "压缩" on the selected data sheet.
#include "app/modGlobal.h"
#include "creation/DataSheetClear.h"
#include "dbtools/SheetArchive.h"
#include "ui/dialogs/frmClearDataSheet.h"
#include "ui/host/ModalSeam.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::ui {
namespace {

// The selected sheet when a whole-sheet command may run on it; none after the message that says
// why not.
std::shared_ptr<DataSheet> SheetForCommand(std::shared_ptr<DataSheet> sheet,
                                           const QString& noSelection, const QString& action) {
    if (!sheet) {
        MsgBox(noSelection, MsgIcon::Information, MsgButtons::Ok, QStringLiteral("系统提示"));
        return nullptr;
    }
    const QString refusal = RefuseSheetCommand(*sheet, action);
    if (!refusal.isEmpty()) {
        MsgBox(refusal, MsgIcon::Exclamation, MsgButtons::Ok, QStringLiteral("系统提示"));
        return nullptr;
    }
    return sheet;
}

}  // namespace

void frmDataSheetsList::MnuClick_Clear() {
    try {
        const QString key = selectedKey();
        const auto sheet = SheetForCommand(
            SelectedSheet(), QStringLiteral("请选择要清空数据的账套"), QStringLiteral("清空数据"));
        if (!sheet) return;
        frmClearDataSheet confirm(sheet->Name(), this);
        ApplyViewUpdate(&confirm);
        if (execModal(confirm) != QDialog::Accepted) return;
        const auto out = DataSheetClear::ClearDataSheet(*sheet, confirm.IsOpeningStockChecked());
        if (out.done) LoadDataSheets(key, false);
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Clear")
}

void frmDataSheetsList::MnuClick_Zip() {
    try {
        const auto sheet = SheetForCommand(SelectedSheet(), QStringLiteral("请选择要压缩的账套"),
                                           QStringLiteral("压缩"));
        if (sheet) SheetArchive::ZipDataSheet(sheet->TruePath(), sheet->Name());
    }
    DS_RETHROW("frmDataSheetsList", "MnuClick_Zip")
}

}  // namespace ds::ui
