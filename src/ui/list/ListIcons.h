#pragma once
#include <QIcon>

namespace ds::ui {
// The list window's image list, entries 1 to 10 (see ListIcon).
QIcon ListIconImage(int id);
// The picture of the help buttons.
QIcon HelpIconImage();
// Stand-ins for the create buttons' pictures when the program folder has none (ids 1 to 4).
QPixmap CreateButtonPicture(int id);
}  // namespace ds::ui
