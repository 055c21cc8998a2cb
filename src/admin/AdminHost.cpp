#include "admin/AdminHost.h"

namespace ds::admin {
namespace {

QString answerText(MsgAnswer a) {
    switch (a) {
        case MsgAnswer::Ok:
            return QStringLiteral("确定");
        case MsgAnswer::Cancel:
            return QStringLiteral("取消");
        case MsgAnswer::Yes:
            return QStringLiteral("是");
        case MsgAnswer::No:
            return QStringLiteral("否");
        case MsgAnswer::Retry:
            return QStringLiteral("重试");
        case MsgAnswer::Abort:
            return QStringLiteral("中止");
        case MsgAnswer::Ignore:
            return QStringLiteral("忽略");
        case MsgAnswer::None:
            break;
    }
    return QString();
}

}  // namespace

AdminHost::AdminHost(FILE* out) : m_out(out) { installUserHost(this); }
AdminHost::~AdminHost() { installUserHost(nullptr); }

void AdminHost::write(const QString& title, const QString& text) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_lastText = body;
    const QString line =
        QStringLiteral("【") + title + QStringLiteral("】") + body + QLatin1Char('\n');
    std::fputs(line.toUtf8().constData(), m_out);
    std::fflush(m_out);
}

void AdminHost::note(const QString& text) {
    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (!body.startsWith(QStringLiteral("  → "))) m_lastText = body;
    std::fputs((body + QLatin1Char('\n')).toUtf8().constData(), m_out);
    std::fflush(m_out);
}

MsgAnswer AdminHost::messageBox(const QString& text, MsgIcon, MsgButtons buttons,
                                const QString& title) {
    write(title, text);
    MsgAnswer answer = MsgAnswer::Ok;
    bool question = true;
    switch (buttons) {
        case MsgButtons::Ok:
            answer = MsgAnswer::Ok;
            question = false;
            break;
        case MsgButtons::OkCancel:
            answer = assumeYes ? MsgAnswer::Ok : MsgAnswer::Cancel;
            break;
        case MsgButtons::YesNo:
            answer = assumeYes ? MsgAnswer::Yes : MsgAnswer::No;
            break;
        case MsgButtons::YesNoCancel:
            answer = assumeYes ? MsgAnswer::Yes : MsgAnswer::Cancel;
            break;
        case MsgButtons::RetryCancel:
            answer = MsgAnswer::Cancel;
            break;  // retrying needs a person
        case MsgButtons::AbortRetryIgnore:
            answer = MsgAnswer::Abort;
            break;
    }
    if (question) {
        if (answer == MsgAnswer::No || answer == MsgAnswer::Cancel || answer == MsgAnswer::Abort)
            m_declined = true;
        note(QStringLiteral("  → 自动回答：") + answerText(answer) +
             (m_declined && !assumeYes ? QStringLiteral("（确认请加 --yes）") : QString()));
    }
    return answer;
}

MsgBoxResult AdminHost::taskDialog(const TaskDialogRequest& r) {
    // The content that goes with the check box's answer.
    const bool unticked = !r.verificationText.isEmpty() && !r.contentUnchecked.isEmpty() &&
                          !checkBoxAnswer.value_or(r.verificationChecked);
    const QString& content = unticked ? r.contentUnchecked : r.content;
    QString text =
        r.mainInstruction.isEmpty() ? content : r.mainInstruction + QLatin1Char('\n') + content;
    write(r.title, text);
    MsgBoxResult res;
    const int b = r.commonButtons;
    const bool question = (b & (TaskButton::Cancel | TaskButton::No)) != 0;
    if (!question) {
        res.clickedMsgButtonID = (b & TaskButton::Ok)      ? TaskButton::Ok
                                 : (b & TaskButton::Close) ? TaskButton::Close
                                                           : b;
    } else if (assumeYes) {
        res.clickedMsgButtonID = (b & TaskButton::Ok) ? TaskButton::Ok : TaskButton::Yes;
    } else {
        res.clickedMsgButtonID = (b & TaskButton::Cancel) ? TaskButton::Cancel : TaskButton::No;
        m_declined = true;
    }
    if (r.defaultRadio >= 0) res.clickedRdButtonID = RadioIdBase + r.defaultRadio;
    if (!r.verificationText.isEmpty())
        res.clieckedCheckBox = checkBoxAnswer.value_or(r.verificationChecked);
    if (question) {
        QString line =
            QStringLiteral("  → 自动回答：") +
            (m_declined ? QStringLiteral("取消（确认请加 --yes）") : QStringLiteral("确定"));
        if (!r.verificationText.isEmpty() && !m_declined)
            line += QStringLiteral("；") + r.verificationText + QStringLiteral("：") +
                    (res.clieckedCheckBox ? QStringLiteral("是") : QStringLiteral("否"));
        note(line);
    }
    return res;
}

QString AdminHost::chooseFolder(const QString& title, const QString&) {
    if (folderAnswer.trimmed().isEmpty()) {
        m_folderUnanswered = true;
        write(title.isEmpty() ? QStringLiteral("选择文件夹") : title,
              QStringLiteral("需要指定文件夹：请用 --folder DIR 给出。"));
        return QString();
    }
    return folderAnswer.trimmed();
}

QString AdminHost::chooseOpenFile(const QString& title, const QString&, const QString&) {
    write(title.isEmpty() ? QStringLiteral("选择文件") : title,
          QStringLiteral("需要指定文件：请在命令行上给出文件路径。"));
    return QString();
}

void AdminHost::showErrorReport(const AppError& e) {
    write(QStringLiteral("错误报告"), QStringLiteral("错误号: ") + QString::number(e.number()) +
                                          QStringLiteral("\n错误源: ") + e.source() +
                                          QStringLiteral("\n错误描述: ") + e.reportDescription());
}

void AdminHost::revealInFileManager(const QString& path, bool) { note(path); }

}  // namespace ds::admin
