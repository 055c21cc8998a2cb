#pragma once
// A scripted user host: records every message and answers from a script.
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "platform/UserHost.h"

namespace ds::test {

struct RecordedMessage {
    enum Kind { Box, Task, Folder, File, ErrorReport } kind = Box;
    QString text;  // box text, task-dialog content, or the folder a folder request starts in
    QString title;
    QString startFolder;  // file requests: the folder the dialog opens in
    QString mainInstruction;
    MsgIcon icon = MsgIcon::None;
    TaskIcon taskIcon = TaskIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    int commonButtons = 0;
    QString verificationText;
    int32_t errorNumber = 0;  // error reports
    QString errorSource;
    MsgAnswer defaultAnswer = MsgAnswer::None;  // boxes: the answer Enter gives
    int defaultButton = 0;                      // task dialogs: the button Enter presses
};

class FakeUserHost : public UserHost {
  public:
    FakeUserHost() { installUserHost(this); }
    ~FakeUserHost() override { installUserHost(nullptr); }

    // Scripted answers, taken in order; when the script is empty the first button's answer
    // (OK / Yes) is given and folder and file requests are cancelled.
    std::deque<MsgAnswer> boxAnswers;
    std::deque<MsgBoxResult> taskAnswers;
    // Asked before taskAnswers: an answer that depends on what the dialog offers (radio captions
    // built from data other tests change); nothing falls through to the script.
    std::function<std::optional<MsgBoxResult>(const TaskDialogRequest&)> taskAnswerer;
    std::deque<QString> folderAnswers;
    std::deque<QString> fileAnswers;

    std::vector<RecordedMessage> messages;
    std::vector<int32_t> failures;  // error numbers noted with failure messages, in order
    int busyDepth = 0;
    int processEventsCalls = 0;
    QStringList revealed;

    MsgAnswer messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                         const QString& title) override;
    MsgAnswer messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                    const QString& title, MsgAnswer defaultButton) override;
    void noteFailure(int32_t errorNumber) override { failures.push_back(errorNumber); }
    MsgBoxResult taskDialog(const TaskDialogRequest& r) override;
    QString chooseFolder(const QString& title, const QString& start) override;
    QString chooseOpenFile(const QString& title, const QString& filter,
                           const QString& start) override;
    void showErrorReport(const AppError& e) override;
    void setBusy(bool busy) override { busyDepth += busy ? 1 : -1; }
    void processEvents() override { ++processEventsCalls; }
    void revealInFileManager(const QString& path, bool select) override;

    // Progress as the work reported it: one record per begin, with its steps in order.
    struct ProgressRecord {
        QString caption;
        qint64 total = 0;
        std::vector<std::pair<qint64, qint64>> steps;  // (done, total)
        QStringList texts;
        bool ended = false;
    };
    std::vector<ProgressRecord> progress;
    int progressDepth = 0;
    void beginProgress(const QString& caption, qint64 total) override {
        progress.push_back({caption, total, {}, {}, false});
        ++progressDepth;
    }
    void stepProgress(qint64 done, qint64 total, const QString& text) override {
        if (progress.empty()) return;
        progress.back().steps.emplace_back(done, total);
        if (!text.isEmpty()) progress.back().texts << text;
    }
    void endProgress() override {
        --progressDepth;
        for (auto it = progress.rbegin(); it != progress.rend(); ++it)
            if (!it->ended) {
                it->ended = true;
                break;
            }
    }

    // All message texts so far (box text or task content), for quick assertions.
    QStringList texts() const;
    const RecordedMessage& last() const { return messages.back(); }
    void clear() {
        messages.clear();
        failures.clear();
    }
};

}  // namespace ds::test
