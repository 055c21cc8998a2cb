#pragma once
// Drives the list window's tools as a user does: the band that holds a tool is opened and the
// tool's entry is clicked with the mouse, so a hidden or disabled tool does nothing, as for the
// user. Header only: the window tests link the window layer, the support library does not.
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "ui/dialogs/frmBackupChooser.h"
#include "ui/host/ModalSeam.h"
#include "ui/list/frmDataSheetsList.h"

namespace ds::test {

using ui::ListTool;

// Clicks the tool in the operations band (or the "其他操作" band for the tools only found there).
// False when the user could not click it: hidden, disabled or in no band.
inline bool clickTool(ui::frmDataSheetsList& w, ListTool t) {
    QAction* a = w.tool(t);
    if (!a) return false;
    for (QMenu* band : {w.bndDtOp, w.popOthers}) {
        if (!band->actions().contains(a)) continue;
        if (band == w.bndDtOp)
            QTest::mouseClick(w.btnSheetCreate, Qt::LeftButton);
        else
            band->popup(w.mapToGlobal(QPoint(0, 0)));
        const QRect r = band->actionGeometry(a);
        if (!band->isVisible() || !a->isVisible() || !a->isEnabled() || r.isEmpty()) {
            band->hide();
            return false;
        }
        QTest::mouseClick(band, Qt::LeftButton, {}, r.center());
        return true;
    }
    return false;
}

// 备份恢复 as a user takes it for a file that is not in the known backups: the tool, then
// "浏览..." in the backup chooser when it opens (it does not when no backup is known). The file
// dialog answers from the user host's script.
inline bool clickRestoreBrowsing(ui::frmDataSheetsList& w) {
    ui::ModalHook before = ui::modalHook();
    ui::setModalHook([&before](QDialog& d) {
        if (auto* chooser = qobject_cast<ui::frmBackupChooser*>(&d))
            QTest::mouseClick(chooser->btnBrowse, Qt::LeftButton);
        else if (before)
            before(d);
    });
    const bool clicked = clickTool(w, ListTool::Restore);
    ui::setModalHook(std::move(before));
    return clicked;
}

// The widget a key press in `window` reaches: the one holding the keyboard focus, else the
// window itself.
inline QWidget* keyTarget(QWidget& window) {
    QWidget* f = window.focusWidget();
    return f && f->isVisible() ? f : &window;
}

// Presses and releases a key in `window`, where its focus is, as a user does.
inline void pressKey(QWidget& window, Qt::Key key, Qt::KeyboardModifiers mods = {}) {
    QTest::keyClick(keyTarget(window), key, mods);
}

// Types `text` key by key into the focused field of `window` (any characters, as an input
// method sends them).
inline void typeText(QWidget& window, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, keyTarget(window), Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
}

// Double-clicks the current row of the list, as a user opens a sheet.
inline bool doubleClickCurrentRow(ui::frmDataSheetsList& w) {
    QTreeView* list = w.list();
    const QRect r = list->visualRect(list->currentIndex());
    if (r.isEmpty()) return false;
    // The view opens on a double click that follows a press on the same row, as a mouse sends it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    return true;
}

}  // namespace ds::test
