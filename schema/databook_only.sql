-- Tables of the data book alone: data sheets do not carry them (databook.sql is run for both).
-- A data book made before a table here existed gets it from the program when it first needs it.
-- Backups written of each data sheet, one row per backup file (the backup history and the
-- schedule's status read it). Paths compare exactly: file names on this system keep their case.
-- Verified: 1 passed the check, 0 failed it, NULL never checked.
-- SecondCopyOk: the copy in the second backup folder; NULL none was made (no second folder set),
-- 1 written and read back equal (SecondCopy: its path), 0 failed (SecondCopy: the reason).
-- Drill*: the last restore drill of the backup (NULL time: never drilled), its outcome and findings.
CREATE TABLE IF NOT EXISTS backupLog (
    BackupLogID   INTEGER PRIMARY KEY,
    DataSheetGUID TEXT NOT NULL COLLATE NOCASE,
    BackupPath    TEXT NOT NULL UNIQUE,
    BackupTime    DATETIME NOT NULL,
    BackupSize    INTEGER NOT NULL DEFAULT 0,
    Verified      BOOLEAN,
    SecondCopyOk  BOOLEAN,
    SecondCopy    TEXT,
    DrillTime     DATETIME,
    DrillOk       BOOLEAN,
    DrillResult   TEXT
);
CREATE INDEX IF NOT EXISTS backupLog_DataSheetGUID ON backupLog (DataSheetGUID, BackupTime);
