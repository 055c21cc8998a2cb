#pragma once
// Restoring a backup over the registered data sheet it was made of: the data go back to the
// backup's, the registration (GUID, name, code, folder, hidden state) stays as it is.
//
// Written once against the sheet's store (a file, or a database on a server). The order keeps
// the sheet's data safe at every moment: the sheet's operation lock and its hold (in-use lock,
// no other sessions) are kept from the first check to the last step; the current data are kept
// in the backup folder first as the safety copy, verified and recorded (a file under a second
// name of the very file where the folder is on its file system, a checked copy otherwise; a
// database as a checked dump); the backup's checked working copy is made ready beside the sheet,
// given the sheet's registration and checked; only then does it take the sheet's place in one
// step (a rename over the file; the database renamed aside, the new one renamed in, the old one
// dropped once committed). Every step is recorded in the operation's journal: killed at any
// point, the sheet holds its old data or the new, and once the old data are gone the safety copy
// exists.
#include <QString>
#include <cstdint>

namespace ds {

enum class RestoreOverStatus {
    Done,
    Declined,  // the user answered No
    NotFound,  // no such registration, backup file or folder
    InUse,     // the sheet's file is in use
    Damaged,   // the backup is not a sound data sheet (or the result did not pass its check)
    Refused,   // another sheet's backup, a recycled or link sheet, the sheet's own file
    Failed,
};

struct RestoreOverResult {
    RestoreOverStatus status = RestoreOverStatus::Failed;
    QString safetyCopy;  // the verified copy of the data replaced; empty when there was no file
    int32_t errorNumber = 0;  // the error number of a failure raised on the way; 0 otherwise
};

// Replaces the data of the registered data sheet `sheetGuid` with the backup `backupFile`, after
// asking. The safety copy goes into `safetyFolder`; empty: the default backup folder, or the
// backup's own folder when none is set. Every outcome is told the user through the user host.
RestoreOverResult RestoreOverDataSheet(const QString& backupFile, const QString& sheetGuid,
                                       const QString& safetyFolder = QString());

}  // namespace ds
