#pragma once
// The program's file and folder dialogs: sized to the screen and to the names in the folder, and
// with their dates in one form ("2026-03-12 02:30") whatever the machine's language.
class QFileDialog;
class QDateTime;
class QString;

namespace ds::ui {

void PrepareFileDialog(QFileDialog& dialog);

// The date of the dialogs' "修改日期" column.
QString FileDialogDateText(const QDateTime& time);

}  // namespace ds::ui
