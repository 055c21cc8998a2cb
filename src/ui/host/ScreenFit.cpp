#include "ui/host/ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace ds::ui {

void FitToScreen(QWidget& window) {
    const QScreen* s = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    const int w = room.width() - ScreenFrameWidth, h = room.height() - ScreenFrameHeight;
    window.setMinimumSize(std::min(window.minimumWidth(), w), std::min(window.minimumHeight(), h));
    if (window.width() > w || window.height() > h)
        window.resize(std::min(window.width(), w), std::min(window.height(), h));
    if (window.isWindow() && !room.contains(window.frameGeometry()))
        window.move(std::clamp(window.x(), room.left(), std::max(room.left(), room.right() - w)),
                    std::clamp(window.y(), room.top(), std::max(room.top(), room.bottom() - h)));
}

}  // namespace ds::ui
