#pragma once
// How core code talks to the user: messages, questions, folder and file requests, the error
// report, the busy pointer and pending window events. The GUI installs a Qt implementation, the
// command line a non-interactive one, tests a scripted fake.
#include <QString>
#include <QStringList>

#include "platform/AppError.h"

namespace ds {

enum class MsgIcon { None, Information, Exclamation, Critical, Question };

// Plain message-box button sets and answers.
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MsgAnswer { None, Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// Task-dialog main icons.
enum class TaskIcon { None, Warning, Error, Information, Shield };

// Task-dialog common-button flags; a clicked common button is reported by its flag value.
namespace TaskButton {
constexpr int Ok = 1;
constexpr int Yes = 2;
constexpr int No = 4;
constexpr int Cancel = 8;
constexpr int Retry = 16;
constexpr int Close = 32;
}  // namespace TaskButton

// Radio buttons get ids from 100 + position, custom buttons from 1000 + position.
constexpr int RadioIdBase = 100;
constexpr int CustomButtonIdBase = 1000;

struct TaskDialogRequest {
    QString content;
    TaskIcon mainIcon = TaskIcon::None;
    int commonButtons = 0;
    QString title;
    QString mainInstruction;
    QStringList radioCaptions;
    int defaultRadio = -1;  // array index of the preselected radio, -1 for none
    QString verificationText;
    QString detailsLabel;
    QString detailsText;
    QStringList customButtonCaptions;
    bool verificationChecked = false;
    // The button Enter presses: a common-button flag or a custom button's id; 0 for the first
    // button shown. A question whose affirmative answer destroys or replaces data names the safe
    // answer here.
    int defaultButton = 0;
    // With a verification box: while it is unticked, the content reads this instead (empty: the
    // same content) and Enter presses this button instead (0: the same button). A question whose
    // tick is what makes the answer undoable takes back its promise here.
    QString contentUnchecked;
    int defaultButtonUnchecked = 0;
};

// What the user did in a task dialog. Field order and meaning as the message wrapper returns it.
struct MsgBoxResult {
    int clickedRdButtonID = 0;
    bool clieckedCheckBox = false;
    int clickedMsgButtonID = 0;
    int clickedCustomerButtonID = 0;
};

class UserHost {
  public:
    virtual ~UserHost() = default;

    virtual MsgAnswer messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                                 const QString& title) = 0;
    // A message box whose Enter key answers `defaultButton` (one of the answers `buttons`
    // offers). Hosts where nobody presses Enter answer as messageBox does.
    virtual MsgAnswer messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                            const QString& title, MsgAnswer defaultButton) {
        Q_UNUSED(defaultButton);
        return messageBox(text, icon, buttons, title);
    }
    // Why the operation that is about to tell the user of a failure failed, as an error number
    // (ErrNo::*, or one of the program's own numbers of an error raised): said alongside the
    // message, so a caller that only learns "false" can still tell the reasons apart without
    // reading the text.
    virtual void noteFailure(int32_t errorNumber) { Q_UNUSED(errorNumber); }
    virtual MsgBoxResult taskDialog(const TaskDialogRequest& request) = 0;
    // Returns the chosen folder, or an empty text when the user cancelled.
    virtual QString chooseFolder(const QString& title, const QString& startFolder) = 0;
    // Returns the chosen existing file, or an empty text when the user cancelled.
    virtual QString chooseOpenFile(const QString& title, const QString& filter,
                                   const QString& startFolder) = 0;
    virtual void showErrorReport(const AppError& error) = 0;
    virtual void setBusy(bool busy) = 0;
    virtual void processEvents() = 0;
    // Shows a file (selected) or a folder in the desktop's file manager.
    virtual void revealInFileManager(const QString& path, bool selectFile) = 0;

    // Long work reports how far it got: begin, any number of steps, end. `total` 0 means the
    // amount is not known (a busy bar). Steps also let pending window events run, so the
    // windows paint while the work goes on. Hosts that show nothing keep these defaults.
    virtual void beginProgress(const QString& caption, qint64 total) {
        Q_UNUSED(caption);
        Q_UNUSED(total);
    }
    virtual void stepProgress(qint64 done, qint64 total, const QString& text) {
        Q_UNUSED(done);
        Q_UNUSED(total);
        Q_UNUSED(text);
    }
    virtual void endProgress() {}
};

// The installed host; a silent host answering the safe choice stands in until one is installed.
UserHost& host();
// Installs a host (not owned); nullptr goes back to the silent host.
void installUserHost(UserHost* h);
// The host installed, or nullptr while the silent host stands in.
UserHost* installedUserHost();

// Hourglass for the lifetime of the scope; every exit restores the previous pointer. GUI thread
// only, as the pointer is.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // The normal pointer for the lifetime of the scope, so that a message shown meanwhile can
    // be read and answered: every hourglass the live guards put on comes off, and goes back on
    // at every exit. Nothing happens while no guard is live.
    class Pause {
      public:
        Pause();
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

      private:
        int m_taken;
    };

  private:
    static int s_live;  // guards alive and not paused
};

// One piece of long work shown as progress for the lifetime of the scope; every exit ends it.
// Steps are passed on at most every 50 ms (and always the first, the last and one with a new
// text), so a tight loop does not spend its time painting.
class ProgressScope {
  public:
    ProgressScope(const QString& caption, qint64 total);
    ~ProgressScope();
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

    void step(qint64 done, const QString& text = QString());
    void setTotal(qint64 total) { m_total = total; }
    qint64 total() const { return m_total; }

  private:
    qint64 m_total;
    qint64 m_lastShownAt = -1;  // ms since the scope began
    qint64 m_begun;
    QString m_lastText;
};

}  // namespace ds
