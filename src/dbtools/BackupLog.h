#pragma once
// The record of backups made: one row per backup file written by the manager's backup command
// or the administrator command, in the data book's table backupLog. The list window shows each
// data sheet's newest entry; a backup history reads the rest.
#include <QDateTime>
#include <QHash>
#include <QString>
#include <vector>

namespace ds {

struct BackupLogEntry {
    QString sheetGuid;
    QString path;
    QDateTime time;
    qint64 size = 0;
    bool verified = false;
};

namespace BackupLog {

// The table, made on first use in a data book that does not have it yet.
extern const char* const CreateSql;

// Adds an entry to the data book's record. Returns false (and changes nothing) when there is no
// data book or it cannot be written: a backup already written stays valid without its entry.
bool Record(const BackupLogEntry& entry);
// The newest backup time of each data sheet (key: GUID in upper case). Empty when there is no
// data book or no record yet.
QHash<QString, QDateTime> LatestBySheet();
// Every entry of one data sheet, newest first.
std::vector<BackupLogEntry> ForSheet(const QString& sheetGuid);

}  // namespace BackupLog
}  // namespace ds
