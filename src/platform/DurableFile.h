#pragma once
// Making a finished file durable before it becomes visible under its real name: the file's data
// reach the disk, then one rename puts it in place, then the folder's entry reaches the disk.
// After a power loss at any instant the target is either the old file or the complete new one.
#include <QString>

namespace ds::DurableFile {

// fsync of a file's data. Raises AppError (70 / 53 / 61) when the file cannot be opened or synced.
void syncFile(const QString& path);
// fsync of a folder, so that renames and new entries in it survive a power loss.
void syncFolder(const QString& folder);
// Syncs `finished`, renames it over `target` (same folder) and syncs the folder.
void renameIntoPlace(const QString& finished, const QString& target);
// As renameIntoPlace, but never over an existing file: false (and `finished` left as it is) when
// `target` exists by then.
bool renameIntoFreeName(const QString& finished, const QString& target);

}  // namespace ds::DurableFile
