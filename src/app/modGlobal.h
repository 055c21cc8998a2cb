#pragma once
// Application-wide routines: the message wrapper, the error message, the workgroup file of the
// database tools and the SQL date literal.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/AppError.h"
#include "platform/UserHost.h"

namespace ds {

// Task-dialog message; the twelve arguments mean what the task dialog makes of them.
MsgBoxResult ShowMsg(const QString& content, TaskIcon mainIcon = TaskIcon::None,
                     int commonButtons = TaskButton::Ok, const QString& title = QString(),
                     const QString& mainInstruction = QString(),
                     const QStringList& radioCaptions = {}, int defaultRadio = -1,
                     const QString& verificationText = QString(),
                     const QString& detailsLabel = QString(),
                     const QString& detailsText = QString(),
                     const QStringList& customButtonCaptions = {}, bool verificationChecked = false,
                     int defaultButton = 0);

// Plain message box; Enter answers `defaultButton` (None: the first button).
MsgAnswer MsgBox(const QString& text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, const QString& title = QString(),
                 MsgAnswer defaultButton = MsgAnswer::None);

// A failure message (OK button) that also hands the host the failure's error number, so the
// reason reaches callers that only learn "false" (the command line's exit status).
void FailureMsgBox(int32_t errorNumber, const QString& text, MsgIcon icon,
                   const QString& title = QString());

// Critical message about `error`: prompt (or "程序出现未知错误"), the reason, and the source when
// asked for. Shown with the normal pointer; an hourglass comes back afterwards.
void ShowErrorMessage(const QString& prompt, bool showSource, const AppError& error);

// Hands an error that reached a top-level handler to the error report, after extending its
// source with the handler's window and name.
void ReportError(AppError error, const QString& cls, const QString& op);

QString WorkgroupFilePath();

QString SqlDateLiteral(const QDateTime& value, bool dateOnly, bool quote);

}  // namespace ds
