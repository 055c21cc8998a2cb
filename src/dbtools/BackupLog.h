#pragma once
// The record of the backups written, kept in the data book (table backupLog): which data sheet,
// which file, when, how large, and whether the copy was verified. One row per backup file: writing
// a file again replaces its row. The backup history, the list's latest-backup column and the
// schedule's status read it; the files themselves stay the truth (a pruned backup's row is
// simply not shown).
#include <QDateTime>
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
    std::optional<bool> verified;  // unset: never checked
};

namespace BackupLog {

// Creates the table in a data book made before it existed; nothing when it is there.
void ensureTable(db::Connection& book);

// Records a backup of the data sheet `sheetGuid` at `path`. The backup has been written already,
// so a data book that cannot be reached or written only makes this answer false.
bool record(const QString& sheetGuid, const QString& path, const QDateTime& time, qint64 size,
            std::optional<bool> verified);
// Stores the result of checking the backup at `path` again (its row is made when there is none).
bool setVerified(const QString& sheetGuid, const QString& path, bool verified);

// The newest recorded backup of the data sheet, and all of them, newest first. Raise when the
// data book cannot be read.
std::optional<BackupLogEntry> newest(const QString& sheetGuid);
std::vector<BackupLogEntry> list(const QString& sheetGuid);

}  // namespace BackupLog
}  // namespace ds
