#pragma once
// Business data is for its owner: every program of the installation starts with a file-mode
// mask that makes new data sheets, data books, backups, journals and workgroup files readable
// and writable by their owner only, or by the owner and one group when the installation names
// a group for shared save folders. Nothing is ever created readable by everyone.
#include <QString>

namespace ds::FileModes {

// New files and folders for the owner only (mask 0077). The first thing each program does.
void restrictToOwner();
// Owner and group (mask 0007) when `groupShared`, the owner only otherwise.
void apply(bool groupShared);
// The mask now in force (for tests and diagnostics).
unsigned currentMask();
// The mode of a data file of this installation: 0660 when the mask in force shares files with
// the group, 0600 otherwise; never readable by everyone, whatever the mask.
unsigned dataFileMode();
// Gives the file at `path` that mode: a copy (backup, archive) is the owner's alone, whatever
// the mode of the file it was copied from. Raises 70 when the mode cannot be set.
void setDataFileMode(const QString& path);

}  // namespace ds::FileModes
