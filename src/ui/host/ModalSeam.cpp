#include "ui/host/ModalSeam.h"

#include <QDialog>

#include "ui/host/ScreenFit.h"

namespace ds::ui {
namespace {
ModalHook& hookSlot() {
    static ModalHook hook;
    return hook;
}
}  // namespace

void setModalHook(ModalHook hook) { hookSlot() = std::move(hook); }
bool hasModalHook() { return static_cast<bool>(hookSlot()); }
const ModalHook& modalHook() { return hookSlot(); }

int execModal(QDialog& dialog) {
    // Every dialog of the program fits its screen, however large its text is scaled.
    FitToScreen(dialog);
    if (!hookSlot()) return dialog.exec();
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    // Copy: the hook may replace itself while it runs (nested dialogs).
    ModalHook hook = hookSlot();
    hook(dialog);
    // A hook that left the dialog open has dismissed it, as Esc would.
    if (dialog.isVisible()) dialog.reject();
    return dialog.result();
}

}  // namespace ds::ui
