#pragma once
// Keeps a window on its screen: on a small screen or at a large scale (QT_SCALE_FACTOR=2 on a
// 1024 × 768 screen leaves 512 × 384 to lay out in) a window is made no larger than the room the
// screen has, its smallest size included, and moved back onto it.
class QWidget;

namespace ds::ui {

// Room left for the window manager's frame and title bar.
constexpr int ScreenFrameWidth = 16;
constexpr int ScreenFrameHeight = 40;

void FitToScreen(QWidget& window);

}  // namespace ds::ui
