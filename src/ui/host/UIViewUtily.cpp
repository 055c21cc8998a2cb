#include "ui/host/UIViewUtily.h"

#include <QAbstractButton>
#include <QFrame>
#include <QWidget>

#include "platform/AppError.h"
#include "ui/host/IUIView.h"

namespace ds::ui {

UIViewUtily* gUIViewUtily = nullptr;

void ApplyViewUpdate(IUIView* view) {
    if (!view) return;
    try {
        view->ViewUpdate();
    } catch (const AppError&) {
        // Styling is cosmetic: a window that cannot take it stays as it is.
    }
}

void UIViewUtily::UIViewUpdate(QWidget* window) const {
    if (!window) return;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // "appearance" 0: flat. Only frames have a shadow to flatten; others are skipped.
        if (auto* f = qobject_cast<QFrame*>(w); f && f->frameShape() != QFrame::NoFrame)
            f->setFrameShadow(QFrame::Plain);
        w->setProperty("appearance", 0);
        w->setAttribute(Qt::WA_MacShowFocusRect, false);
        w->setProperty("DrawFocusRect", false);
    }
    if (auto* bottom = window->findChild<QWidget*>(QStringLiteral("picBottom"))) {
        QPalette pal = bottom->palette();
        pal.setColor(QPalette::Window, window->palette().color(QPalette::Window));
        bottom->setPalette(pal);
        bottom->setAutoFillBackground(true);
    }
}

void UIViewUtily::SetBuutonLayout(const QList<QAbstractButton*>& buttons) const {
    for (int i = 1; i < buttons.size(); ++i) {
        if (!buttons.at(i)) continue;
        buttons.at(i)->setFixedSize(twips(StandardButtonWidth), twips(StandardButtonHeight));
    }
}

void UIViewUtily::SetAppearance(QWidget* control, int style) const {
    if (control) control->setProperty("appearance", style);
}

}  // namespace ds::ui
