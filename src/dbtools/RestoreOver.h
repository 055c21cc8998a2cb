#pragma once
// Restoring a backup over the registered data sheet it was made of: the data go back to the
// backup's, the registration (GUID, name, code, folder, hidden state) stays as it is.
//
// The order keeps the sheet's data safe at every moment: the sheet's in-use lock is held from the
// first check to the last step; a safety copy of the current file is written into the backup
// folder and verified first; the backup is copied beside the sheet's file under a temporary name,
// given the sheet's registration, flushed and checked (integrity and the data-sheet probe); only
// then is it renamed over the original, and the folder flushed. Killed at any point, the sheet
// holds its old data or the new, and once the old data are gone the safety copy exists.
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

class DataSheet;
// The same for a sheet kept on a database server (RestoreOverServer.cpp), called by the above
// once the registration passed its checks: the safety copy is a pg_dump backup; the backup (of
// either kind) is restored into a temporary database, given the sheet's registration and
// checked; the current database is renamed aside, the new one takes its name, and the old one
// is dropped only after that. Every step is recorded, so a crash leaves the old data or the new
// under the registered name.
RestoreOverResult RestoreOverServerSheet(const QString& backupFile, const DataSheet& sheet,
                                         const QString& safetyFolder);

}  // namespace ds
