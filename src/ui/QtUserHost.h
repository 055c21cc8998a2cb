#pragma once
// The user host of the windowed program: task dialog, message boxes, folder and file dialogs,
// the error report, the busy pointer, pending events and the file manager.
#include <QList>
#include <QString>
#include <QStringList>

#include "platform/UserHost.h"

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

    int busyDepth() const { return m_busyDepth; }

  private:
    int m_busyDepth = 0;
};

}  // namespace ds::ui
