#pragma once
// Path rules. The separator is "/"; "\" is accepted on input.
#include <QString>

namespace ds {

// Turns every "\" into "/" and collapses doubled separators until none is left.
QString NormalizeSlashes(const QString& path);
// Joins a folder and a name; a folder of at most one character gives an empty text.
QString PathJoin(const QString& folder, const QString& name);
// Deletes the file when it exists, read-only files included; false when that failed.
bool DeleteFileIfExists(const QString& path);

}  // namespace ds
