#pragma once
// The windowed side of the start-up module: opening the list window (or launching the main
// program instead), the help-button look, and the close-down.
#include <QString>
#include <QStringList>

class QPushButton;
class QWidget;

namespace ds::ui {

class frmDataSheetsList;

// List mode when the data book exists: creates the shared objects and shows the list window
// modeless. Launcher mode otherwise (or when preparing the list fails): starts the main
// program and returns nullptr.
frmDataSheetsList* OpenDataSheetsList(int mode, QWidget* owner);

// "-Debug" anywhere in the command line, in any case (a plain substring test).
bool IsDebugCommandLine(const QStringList& arguments);

// The shared help-link look: bold underlined blue caption, standard height, help picture.
void CreateHelpButton(QPushButton* button);

// Unloads every open window, last first; errors are ignored.
void UnloadAllForms();
// Nothing further: the program ends when its last window is gone.
void EndProgram(int code);

}  // namespace ds::ui
