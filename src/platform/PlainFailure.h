#pragma once
// Failures of the machine rather than of the program: a full disk, a device that reports read or
// write errors. The user is told what happened and where, in a message; they are no case for the
// error report, which is for what the program did not expect.
#include <QString>

#include "platform/AppError.h"

namespace ds {

// "磁盘已满" naming the folder that has no room left for `file` (the file itself is often one of
// the program's temporary names, which says nothing to the user).
QString diskFullText(const QString& file);
// A read or write error of the device that holds `file`.
QString diskIoText(const QString& file);

// The title of the message for a failure that is told as a plain message, or empty when the
// failure belongs in the error report.
QString plainFailureTitle(const AppError& e);

}  // namespace ds
