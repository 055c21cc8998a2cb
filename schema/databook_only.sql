-- Tables of the data book alone: data sheets do not carry them (databook.sql is run for both).
-- A data book made before a table here existed gets it from the program when it first needs it.
-- Backups written of each data sheet, one row per backup file (the backup history and the
-- schedule's status read it). Paths compare exactly: file names on this system keep their case.
-- Verified: 1 passed the check, 0 failed it, NULL never checked.
-- Drill*: the last restore drill of the backup (NULL time: never drilled), its outcome and findings.
-- SecondCopy*: the copy in the second destination (path, when it was made and checked, whether the
-- check passed); written by the second copy only, NULL while there is none.
CREATE TABLE IF NOT EXISTS backupLog (
    BackupLogID   INTEGER PRIMARY KEY,
    DataSheetGUID TEXT NOT NULL COLLATE NOCASE,
    BackupPath    TEXT NOT NULL UNIQUE,
    BackupTime    DATETIME NOT NULL,
    BackupSize    INTEGER NOT NULL DEFAULT 0,
    Verified      BOOLEAN,
    DrillTime     DATETIME,
    DrillOk       BOOLEAN,
    DrillResult   TEXT,
    SecondCopyPath TEXT,
    SecondCopyTime DATETIME,
    SecondCopyOk  BOOLEAN
);
CREATE INDEX IF NOT EXISTS backupLog_DataSheetGUID ON backupLog (DataSheetGUID, BackupTime);
