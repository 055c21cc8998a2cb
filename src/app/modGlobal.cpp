#include "app/modGlobal.h"

#include <QFileInfo>

#include "app/AppState.h"
#include "platform/PlainFailure.h"
#include "platform/ProgramFolder.h"

namespace ds {

MsgBoxResult ShowMsg(const QString& content, TaskIcon mainIcon, int commonButtons,
                     const QString& title, const QString& mainInstruction,
                     const QStringList& radioCaptions, int defaultRadio,
                     const QString& verificationText, const QString& detailsLabel,
                     const QString& detailsText, const QStringList& customButtonCaptions,
                     bool verificationChecked, int defaultButton) {
    TaskDialogRequest r;
    r.content = content;
    r.mainIcon = mainIcon;
    r.commonButtons = commonButtons;
    r.title = title;
    r.mainInstruction = mainInstruction;
    r.radioCaptions = radioCaptions;
    r.defaultRadio = defaultRadio;
    r.verificationText = verificationText;
    r.detailsLabel = detailsLabel;
    r.detailsText = detailsText;
    r.customButtonCaptions = customButtonCaptions;
    r.verificationChecked = verificationChecked;
    r.defaultButton = defaultButton;
    return host().taskDialog(r);
}

MsgAnswer MsgBox(const QString& text, MsgIcon icon, MsgButtons buttons, const QString& title,
                 MsgAnswer defaultButton) {
    const QString caption = title.isEmpty() ? AppTitle() : title;
    if (defaultButton == MsgAnswer::None) return host().messageBox(text, icon, buttons, caption);
    return host().messageBoxWithDefault(text, icon, buttons, caption, defaultButton);
}

void FailureMsgBox(int32_t errorNumber, const QString& text, MsgIcon icon, const QString& title) {
    host().noteFailure(errorNumber);
    MsgBox(text, icon, MsgButtons::Ok, title);
}

void ShowErrorMessage(const QString& prompt, bool showSource, const AppError& error) {
    BusyCursor::Pause pause;
    QString text = prompt.trimmed().isEmpty() ? QStringLiteral("程序出现未知错误") : prompt;
    text += QStringLiteral("\r\n\r\n原因:") + error.description();
    if (showSource) text += QStringLiteral("\r\n错误源:") + error.source();
    host().messageBox(text, MsgIcon::Critical, MsgButtons::Ok, QStringLiteral("系统警告"));
}

void ReportError(AppError error, const QString& cls, const QString& op) {
    error.extendSource(cls, op);
    // A full or failing disk is the machine's, not the program's: the user is told in a message.
    if (const QString title = plainFailureTitle(error); !title.isEmpty()) {
        BusyCursor::Pause pause;
        FailureMsgBox(error.number(), error.description(), MsgIcon::Critical, title);
        return;
    }
    host().showErrorReport(error);
}

QString WorkgroupFilePath() {
    if (!gWorkgroupFile.isEmpty()) return gWorkgroupFile.trimmed();
    const QString p = programFolder();
    const QString link = p + QStringLiteral("/DataBook/LinkDataSheet.ztw");
    if (QFileInfo::exists(p + QStringLiteral("/CCorvid.exe")) && QFileInfo::exists(link))
        gWorkgroupFile = link;
    else
        gWorkgroupFile = p + QStringLiteral("/data/Secured.mdw");
    return gWorkgroupFile.trimmed();
}

QString SqlDateLiteral(const QDateTime& value, bool dateOnly, bool quote) {
    const QString delim = quote ? QStringLiteral("'") : QStringLiteral("#");
    const QDate d = value.date();
    QString t = delim + QString::number(d.month()) + QLatin1Char('/') + QString::number(d.day()) +
                QLatin1Char('/') + QString::number(d.year());
    if (!dateOnly) {
        const QTime tm = value.time();
        t += QLatin1Char(' ') + QString::number(tm.hour()) + QLatin1Char(':') +
             QString::number(tm.minute()) + QLatin1Char(':') + QString::number(tm.second());
    }
    return t + delim;
}

}  // namespace ds
