#pragma once
// The user host of the windowed program: task dialog, message boxes, folder and file dialogs,
// the error report, the busy pointer, pending events and the file manager.
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "platform/UserHost.h"

class QLabel;
class QProgressBar;
class QProgressDialog;

namespace ds::ui {

// One way of asking the desktop to show a file or folder: a program and its argument list.
struct RevealCommand {
    QString program;
    QStringList arguments;
};

// The freedesktop FileManager1.ShowItems call (for a file) or ShowFolders (for a folder), first
// through gdbus, then through dbus-send. The location is passed as an encoded file URL, so no
// character of the path can break the call's argument syntax.
QList<RevealCommand> RevealCommands(const QString& path, bool selectFile);

// Windows-style filter "描述(*.a;*.b)|*.a;*.b|..." to Qt's "描述 (*.a *.b);;...".
QString QtFileFilter(const QString& filter);

// While one of these lives, progress of long work is shown on the given bar (and label) instead
// of a progress dialog: the wizard's creation page shows its own bar.
class ProgressRoute {
  public:
    ProgressRoute(QProgressBar* bar, QLabel* label = nullptr);
    ~ProgressRoute();
    ProgressRoute(const ProgressRoute&) = delete;
    ProgressRoute& operator=(const ProgressRoute&) = delete;

    // Shows a step on the routed bar; false when no bar is routed.
    static bool show(qint64 done, qint64 total, const QString& text);
    static bool active();
};

class QtUserHost final : public UserHost {
  public:
    QtUserHost();
    ~QtUserHost() override;

    MsgAnswer messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                         const QString& title) override;
    MsgAnswer messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                    const QString& title, MsgAnswer defaultButton) override;
    MsgBoxResult taskDialog(const TaskDialogRequest& request) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString chooseOpenFile(const QString& title, const QString& filter,
                           const QString& startFolder) override;
    void showErrorReport(const AppError& error) override;
    void setBusy(bool busy) override;
    void processEvents() override;
    void revealInFileManager(const QString& path, bool selectFile) override;
    void beginProgress(const QString& caption, qint64 total) override;
    void stepProgress(qint64 done, qint64 total, const QString& text) override;
    void endProgress() override;

    int busyDepth() const { return m_busyDepth; }
    // The progress dialog while long work runs outside a routed bar; nullptr otherwise.
    QProgressDialog* progressDialog() const;

  private:
    int m_busyDepth = 0;
    int m_progressDepth = 0;
    QPointer<QProgressDialog> m_progress;
};

}  // namespace ds::ui
