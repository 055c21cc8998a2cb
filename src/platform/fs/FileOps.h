#pragma once
// File operations that never lose a file: a new file is written beside its target under a name of
// the program's own pattern, synced, renamed into place, and the folder synced; a removal is
// synced before anyone relies on it.
#include <QString>

#include "platform/fs/UniqueFd.h"

namespace ds::FileOps {

// ------------------------------------------------------------------ names
// A fresh, unused path beside `target`: "." + file name + "." + 12 hex digits + ".tmp".
QString siblingTempPath(const QString& target);
// True for a name of that pattern, or for the engine's journal beside one ("...tmp-journal").
bool isProgramTempName(const QString& fileName);

// ------------------------------------------------------------------ durability
// fsync of a file, and of a folder (so that a rename or removal in it survives a power loss).
void syncFile(const QString& path);
void syncFolder(const QString& folder);
// "device:inode" of the file at `path` (links not followed); empty when there is none.
QString fileId(const QString& path);

// ------------------------------------------------------------------ temporary files
// A temporary file of the program: created exclusively, locked for as long as the object lives
// (so the recovery of another process leaves it alone), removed with its journal when the object
// goes, unless it was put in place first.
class TempFile {
  public:
    // Beside `target` under a fresh name of the pattern, or at `exactPath` when one is given (it
    // must not exist). Raises when the file cannot be created.
    explicit TempFile(const QString& target, const QString& exactPath = QString());
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const QString& path() const { return m_path; }
    // Copies the whole of `source` into the file (replacing what it holds).
    void fill(const QString& source);
    void sync();
    // Renames the synced file to `target` and syncs the folder. Without `replace` an existing
    // target is never replaced: false comes back and the temporary file stays. With `keepLock`
    // the file stays locked (in use, for every other process) until this object goes.
    bool placeAt(const QString& target, bool replace, bool keepLock = false);
    // Removes the file now.
    void discard();

  private:
    QString m_path;
    UniqueFd m_fd;
};

// True when a running operation holds the temporary file at `path`.
bool isHeld(const QString& path);
// Removes a temporary file of the program and its journal, unless a running operation holds it.
// True when nothing is left at `path`.
bool removeUnheldTemp(const QString& path);

// ------------------------------------------------------------------ placing and removing
// Renames `source` over `target` (same file system) and syncs the folders. Raises 70 / 53.
void replaceFile(const QString& source, const QString& target);
// Renames without ever replacing an existing target: false when `target` exists. Raises
// ErrNo::CrossDevice when the two lie on different file systems, 70 / 53 otherwise.
bool renameNoReplace(const QString& source, const QString& target);
// Copies `source` to `target`: written beside the target, synced, renamed into place.
void copyFileSafely(const QString& source, const QString& target);

enum class Linked { Done, TargetExists, NotHere };
// Gives the file at `source` a second name `target` (a hard link) and syncs the target's folder.
// TargetExists when something is there already; NotHere when the two lie on different file
// systems or the file system has no links. Raises 70 / 53 / 61 otherwise.
Linked linkNoReplace(const QString& source, const QString& target);

// True when the file at `source` can be renamed into `folder` (one file system).
bool sameFileSystem(const QString& source, const QString& folder);

enum class Moved { Renamed, Copied, TargetExists };
// Puts the file at `source` at `target` without replacing anything there: without `temp` a rename
// (the source is gone then), with it a durable copy made through that temporary file beside the
// target (the source stays, for the caller to remove once its registration follows the copy).
Moved moveNoReplace(const QString& source, const QString& target, TempFile* temp);
// Removes a file and syncs its folder; a missing file is no failure. Raises 70.
void removeFile(const QString& path);

// The names in `folder` (files and anything else, hidden ones too) that end in one of `endings`,
// read straight from the directory: a folder of thousands of data sheets is read without a
// pattern match or a text conversion of each name. Empty when the folder cannot be read.
QStringList namesEndingIn(const QString& folder, const QList<QByteArray>& endings);
// The same for names that start with `prefix` (and are longer).
QStringList namesStartingWith(const QString& folder, const QByteArray& prefix);

}  // namespace ds::FileOps
