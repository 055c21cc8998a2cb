#pragma once
// The record of the backups written, kept in the data book (table backupLog): which data sheet,
// which file, when, how large, and whether the copy was verified. One row per backup file: writing
// a file again replaces its row. Every backup the manager's window, the administrator command (and
// so the schedule) or a restore's safety copy writes is recorded once, after the copy has passed
// its check and been renamed into place. The list window's latest-backup column, the backup
// history and the schedule's status read it; the files themselves stay the truth (a pruned
// backup's row is simply not shown).
//
// The second copy field (SecondCopy.h) says what became of the copy in the second backup folder:
// SecondCopyOk is NULL when no second folder was set, 1 when the copy was written and read back
// equal (SecondCopy holds its path), 0 when it failed (SecondCopy holds the reason, in the user's
// words). A failed second copy leaves the backup itself recorded as written.
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <optional>
#include <vector>

namespace ds {

namespace db {
class Connection;
}

struct BackupLogEntry {
    QString sheetGuid;
    QString path;
    QDateTime time;
    qint64 size = 0;
    std::optional<bool> verified;      // unset: never checked
    std::optional<bool> secondCopyOk;  // unset: no second copy was made
    QString secondCopy;                // the copy's path, or why it failed
    // The last restore drill of this backup (records/RestoreDrill.h): when, whether the restored
    // sheet opened with every table's rows, and what was found. Unset time: never drilled.
    QDateTime drillTime;
    bool drillOk = false;
    QString drillResult;
};

namespace BackupLog {

// Creates the table in a data book made before it existed; nothing when it is there.
void ensureTable(db::Connection& book);

// Records a backup of the data sheet `sheetGuid` at `path`. The backup has been written already,
// so a data book that is missing or cannot be written only makes this answer false (and changes
// nothing): the record never makes a data book.
bool record(const QString& sheetGuid, const QString& path, const QDateTime& time, qint64 size,
            std::optional<bool> verified);
// Stores the result of checking the backup at `path` again (its row is made when there is none).
bool setVerified(const QString& sheetGuid, const QString& path, bool verified);
// Stores what became of the second copy of the backup at `path` (recorded already); false when
// there is no such row or the data book cannot be written.
bool setSecondCopy(const QString& path, bool ok, const QString& text);

// Stores the result of a restore drill of the backup at `path` (its row is made when there is
// none). False when the data book is missing or cannot be written.
bool setDrill(const QString& sheetGuid, const QString& path, const QDateTime& when, bool ok,
              const QString& result);

// The newest recorded backup of the data sheet, and all of them, newest first. Raise when the
// data book cannot be read; none when there is no data book.
std::optional<BackupLogEntry> newest(const QString& sheetGuid);
std::vector<BackupLogEntry> list(const QString& sheetGuid);

// For the list window, which never stops on the record: every entry of one data sheet, newest
// first, and the newest backup time of each data sheet (key: GUID in upper case). Empty when there
// is no data book, no record yet, or the record cannot be read (noted in the log).
std::vector<BackupLogEntry> ForSheet(const QString& sheetGuid);
QHash<QString, QDateTime> LatestBySheet();
// The backup time of each data sheet's newest backup that passed a restore drill (key: GUID in
// upper case), and the GUIDs of the sheets with any backup recorded. Empty on the same terms.
QHash<QString, QDateTime> LatestDrilledBySheet();
QSet<QString> SheetsWithBackups();

}  // namespace BackupLog
}  // namespace ds
