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
                     const QStringList& customButtonCaptions = {},
                     bool verificationChecked = false);

// Plain message box.
MsgAnswer MsgBox(const QString& text, MsgIcon icon = MsgIcon::None,
                 MsgButtons buttons = MsgButtons::Ok, const QString& title = QString());

// Critical message about `error`: prompt (or "程序出现未知错误"), the reason, and the source when
// asked for.
void ShowErrorMessage(const QString& prompt, bool showSource, const AppError& error);

// Hands an error that reached a top-level handler to the error report, after extending its
// source with the handler's window and name.
void ReportError(AppError error, const QString& cls, const QString& op);

QString WorkgroupFilePath();

QString SqlDateLiteral(const QDateTime& value, bool dateOnly, bool quote);

}  // namespace ds
