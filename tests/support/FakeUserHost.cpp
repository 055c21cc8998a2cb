#include "support/FakeUserHost.h"

namespace ds::test {

MsgAnswer FakeUserHost::messageBoxWithDefault(const QString& text, MsgIcon icon, MsgButtons buttons,
                                              const QString& title, MsgAnswer defaultButton) {
    const MsgAnswer a = messageBox(text, icon, buttons, title);
    messages.back().defaultAnswer = defaultButton;
    return a;
}

MsgAnswer FakeUserHost::messageBox(const QString& text, MsgIcon icon, MsgButtons buttons,
                                   const QString& title) {
    RecordedMessage m;
    m.kind = RecordedMessage::Box;
    m.text = text;
    m.icon = icon;
    m.buttons = buttons;
    m.title = title;
    messages.push_back(m);
    if (!boxAnswers.empty()) {
        const MsgAnswer a = boxAnswers.front();
        boxAnswers.pop_front();
        return a;
    }
    switch (buttons) {
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel:
            return MsgAnswer::Yes;
        case MsgButtons::RetryCancel:
            return MsgAnswer::Retry;
        case MsgButtons::AbortRetryIgnore:
            return MsgAnswer::Abort;
        default:
            return MsgAnswer::Ok;
    }
}

MsgBoxResult FakeUserHost::taskDialog(const TaskDialogRequest& r) {
    RecordedMessage m;
    m.kind = RecordedMessage::Task;
    m.text = r.content;
    m.title = r.title;
    m.mainInstruction = r.mainInstruction;
    m.taskIcon = r.mainIcon;
    m.commonButtons = r.commonButtons;
    m.verificationText = r.verificationText;
    m.defaultButton = r.defaultButton;
    messages.push_back(m);
    if (taskAnswerer)
        if (const auto a = taskAnswerer(r)) return *a;
    if (!taskAnswers.empty()) {
        const MsgBoxResult a = taskAnswers.front();
        taskAnswers.pop_front();
        return a;
    }
    MsgBoxResult res;
    res.clieckedCheckBox = r.verificationChecked;
    for (int flag : {TaskButton::Ok, TaskButton::Yes, TaskButton::Retry, TaskButton::Close})
        if (r.commonButtons & flag) {
            res.clickedMsgButtonID = flag;
            break;
        }
    return res;
}

QString FakeUserHost::chooseFolder(const QString& title, const QString& start) {
    RecordedMessage m;
    m.kind = RecordedMessage::Folder;
    m.title = title;
    m.text = start;
    messages.push_back(m);
    if (folderAnswers.empty()) return {};
    const QString a = folderAnswers.front();
    folderAnswers.pop_front();
    return a;
}

QString FakeUserHost::chooseOpenFile(const QString& title, const QString& filter,
                                     const QString& start) {
    RecordedMessage m;
    m.kind = RecordedMessage::File;
    m.title = title;
    m.text = filter;
    m.startFolder = start;
    messages.push_back(m);
    if (fileAnswers.empty()) return {};
    const QString a = fileAnswers.front();
    fileAnswers.pop_front();
    return a;
}

void FakeUserHost::showErrorReport(const AppError& e) {
    RecordedMessage m;
    m.kind = RecordedMessage::ErrorReport;
    m.text = e.description();
    m.errorNumber = e.number();
    m.errorSource = e.source();
    messages.push_back(m);
}

void FakeUserHost::revealInFileManager(const QString& path, bool) { revealed << path; }

QStringList FakeUserHost::texts() const {
    QStringList r;
    for (const auto& m : messages) r << m.text;
    return r;
}

}  // namespace ds::test
