#pragma once
// The common look of the windows: flat controls without focus rectangles, the bottom panel in
// the window's colour, and the standard size of a window's push buttons.
#include <QList>

class QAbstractButton;
class QWidget;

namespace ds::ui {

// Twips to pixels at the windows' design resolution (15 twips per pixel).
constexpr int twips(int t) { return t / 15; }

// The standard push button: 1100 x 330 twips.
constexpr int StandardButtonWidth = 1100;
constexpr int StandardButtonHeight = 330;

class UIViewUtily {
  public:
    // Flat appearance and no focus rectangle for every control of `window` that has them; the
    // bottom panel "picBottom" takes the window's background colour.
    void UIViewUpdate(QWidget* window) const;
    // Element 0 is not used; elements 1.. get the standard button size.
    void SetBuutonLayout(const QList<QAbstractButton*>& buttons) const;
    // Appearance style of a button (6: the large create buttons), kept as a property the
    // buttons' painting reads.
    void SetAppearance(QWidget* control, int style) const;
};

// The shared instance, created when the list window opens.
extern UIViewUtily* gUIViewUtily;

}  // namespace ds::ui
