#pragma once
// File replacement that never loses the original: write beside the target, then rename.
#include <QString>

namespace ds::FileOps {

// A fresh, unused path in the same folder as `target` (for writing a copy beside it).
QString siblingTempPath(const QString& target);
// Renames `source` over `target` in one step (same file system). Raises 70 / 53 on failure.
void replaceFile(const QString& source, const QString& target);
// Copies `source` to `target`: written beside the target, flushed, then renamed into place.
void copyFileSafely(const QString& source, const QString& target);
// Moves a file: a rename when possible, otherwise a safe copy followed by removing the source.
void moveFile(const QString& source, const QString& target);

}  // namespace ds::FileOps
