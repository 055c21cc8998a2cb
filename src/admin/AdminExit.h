#pragma once
// Exit statuses of the administrator's command line: one per kind of failure, so a script or a
// timer can tell them apart. They are found from what the operations say in numbers (the error
// number noted with a failure message, a status or a result code), never from message texts.
#include <cstdint>

namespace ds::admin {

enum Exit : int {
    ExitOk = 0,
    ExitFailed = 1,             // anything not listed below
    ExitUsage = 2,              // wrong command line
    ExitNotFound = 3,           // no such data sheet, file or folder
    ExitRefused = 4,            // the manager's rules refused the operation (duplicate name, ...)
    ExitInUse = 5,              // the file is in use by another program
    ExitDamaged = 6,            // not a usable data-sheet file, or the integrity check failed
    ExitDeclined = 7,           // a question got the safe answer; give --yes to confirm
    ExitSystemFileMissing = 8,  // a workgroup information file (.ztw) of the installation is gone
    ExitNoPermission = 9,       // the workgroup refused the account (user, password, workgroup)
    ExitUnreadable = 10,        // the file's permissions do not let this user read it
    // The sheet cannot be reached: its database server is down or refuses the login, its share
    // is gone, or (a client link whose link file is sound) its server data sheet is missing or
    // unusable. Not a lost sheet: try again when the server is back.
    ExitUnreachable = 11,
    // The command needs a server installation (ds-install --server): migrate.
    ExitNotServerInstallation = 12,
    // A file or folder this user may not write: read-only, no write permission, read-only disk.
    ExitNotWritable = 13,
};

// The exit status for an error number (ErrNo::*, or OpenError::* raised by the opening
// routine); ExitFailed for a number that says nothing more specific.
int exitForError(int32_t errorNumber);

// The exit status for a DataSheetStatus value.
int exitForSheetStatus(int32_t status);

// The exit status for a result code of DataSheetCreator::SaveDataSheet (0 is success).
int exitForCreateResult(int32_t result);

}  // namespace ds::admin
