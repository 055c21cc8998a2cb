#pragma once
// Exit statuses of the administrator's command line: one per kind of failure, so a script or a
// timer can tell them apart.
namespace ds::admin {

enum Exit : int {
    ExitOk = 0,
    ExitFailed = 1,    // anything not listed below
    ExitUsage = 2,     // wrong command line
    ExitNotFound = 3,  // no such data sheet, file or folder
    ExitRefused = 4,   // the manager's rules refused the operation (duplicate name, ...)
    ExitInUse = 5,     // the file is in use by another program
    ExitDamaged = 6,   // not a usable data-sheet file, or the integrity check failed
    ExitDeclined = 7,  // a question got the safe answer; give --yes to confirm
    // A client link whose link file is sound but whose server data sheet is missing or unusable.
    ExitServerUnavailable = 8,
};

}  // namespace ds::admin
