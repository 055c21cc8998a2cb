#pragma once
// The error report window: number, source and description of an error that reached a
// top-level handler, a hidden debug box, and a copy of the report for the clipboard.
#include <QDialog>

#include "platform/AppError.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace ds::ui {

class frmVBError : public QDialog {
    Q_OBJECT
  public:
    explicit frmVBError(const AppError& error, QWidget* parent = nullptr);
    ~frmVBError() override;

    // The eight report lines joined by CR LF.
    static QString ReportText(const AppError& error, const QDateTime& at);
    // The debug box: the report, the error's path one step a line, and the program's setting.
    static QString DebugText(const AppError& error, const QDateTime& at);
    // "Report by": the installation's company, or the user and computer when none is known.
    static QString ReportBy();

    // Shift+Ctrl+Alt+Z: swaps the description box and the debug box.
    void ToggleDebug();
    void btnYes_Click();

    QLineEdit* txtErrorNo = nullptr;
    QLineEdit* txtSource = nullptr;
    QPlainTextEdit* txtDescription = nullptr;
    QPlainTextEdit* txtDebug = nullptr;
    QPushButton* btnYes = nullptr;
    QPushButton* cmdClose = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    AppError m_error;
};

// Shows the error report for `error` modally (the Qt user host's showErrorReport).
void ShowErrorReport(const AppError& error, QWidget* parent = nullptr);

// True for Shift+Ctrl+Alt + `key` and nothing else (shared by the windows' hidden switches).
bool IsFourKeyChord(const QEvent* event, int key);

}  // namespace ds::ui
