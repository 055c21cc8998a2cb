#pragma once
// The user host of the command line: nobody is there to answer. Every message goes to standard
// error with its title and exact text; a question takes the answer given on the command line
// (--yes) or else the safe one (No / Cancel); a folder request is answered by --folder or fails.
// Nothing is ever read from standard input.
#include <QString>
#include <QStringList>
#include <cstdio>
#include <optional>

#include "platform/UserHost.h"

namespace ds::admin {

class AdminHost : public UserHost {
  public:
    explicit AdminHost(FILE* out = stderr);
    ~AdminHost() override;
    AdminHost(const AdminHost&) = delete;
    AdminHost& operator=(const AdminHost&) = delete;

    // Answers the command line gives in advance.
    bool assumeYes = false;
    QString folderAnswer;
    // The task dialog's check box (e.g. "放入回收站"); unset: as the dialog proposes.
    std::optional<bool> checkBoxAnswer;

    MsgAnswer messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                         const QString& title) override;
    MsgBoxResult taskDialog(const TaskDialogRequest& request) override;
    QString chooseFolder(const QString& title, const QString& startFolder) override;
    QString chooseOpenFile(const QString& title, const QString& filter,
                           const QString& startFolder) override;
    void showErrorReport(const AppError& error) override;
    void setBusy(bool) override {}
    void processEvents() override {}
    void revealInFileManager(const QString& path, bool selectFile) override;

    // Why an operation that only answers true/false failed, in numbers: the first error number
    // noted with a failure message since the last mark, whether a question got the safe answer,
    // and whether a folder was asked for that the command line did not give.
    void mark() {
        m_failure.reset();
        m_declined = false;
        m_folderUnanswered = false;
    }
    void noteFailure(int32_t errorNumber) override {
        if (!m_failure) m_failure = errorNumber;
    }
    std::optional<int32_t> failureSinceMark() const { return m_failure; }
    bool declinedSinceMark() const { return m_declined; }
    bool folderUnansweredSinceMark() const { return m_folderUnanswered; }
    // A line of the command line's own (also on standard error).
    void note(const QString& text);
    // The last message or note written (not the automatic answers): why a command failed.
    const QString& lastText() const { return m_lastText; }

  private:
    void write(const QString& title, const QString& text);

    FILE* m_out;
    std::optional<int32_t> m_failure;
    bool m_declined = false;
    bool m_folderUnanswered = false;
    QString m_lastText;
};

}  // namespace ds::admin
