#pragma once
// Where an operation was started from, as the records say it: the window, the command line or a
// scheduled run.
#include <QString>

namespace ds::records {

enum class OperationSource { Window, CommandLine, Schedule };

// "窗口", "命令行", "计划任务".
QString sourceText(OperationSource source);
// The inverse of sourceText(); false for a text that names no source.
bool sourceFromText(const QString& text, OperationSource& source);

}  // namespace ds::records
