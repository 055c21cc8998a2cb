#pragma once
// The restore drill: proof that a backup can be restored. The newest backup of a data sheet is
// read through the one backup reader (dbtools/BackupReader.h), restored into a scratch place (a
// temporary file of the program's naming in the data-sheet folder, which the recovery sweeps; a
// scratch database on the installation's server for a server sheet's dump), opened with the
// data-sheet probe, and each of its tables' row counts compared with the backup's own. The
// scratch place goes again whatever happens; the outcome is stored in the backup record.
#include <QDateTime>
#include <QString>
#include <vector>

namespace ds::records {

struct DrillTable {
    QString name;
    qint64 inBackup = -1;  // the backup's own rows; -1 not read
    qint64 restored = -1;  // rows in the restored sheet; -1 missing there
};

struct DrillResult {
    enum class Outcome { Passed, Failed, NoBackup };
    QString sheetGuid;
    QString backupPath;  // empty with NoBackup
    QDateTime when;
    Outcome outcome = Outcome::NoBackup;
    int32_t error = 0;  // Failed: the number of what stopped it (ErrorCodes.h), else 0
    QString reason;     // Failed / NoBackup: why, in the user's words
    std::vector<DrillTable> tables;

    bool passed() const { return outcome == Outcome::Passed; }
    // One line for the record, the history and the command line: "通过：N 个表，共 M 行" or the
    // reason.
    QString summary() const;
};

// Rows per table, by name.
using TableRows = std::vector<std::pair<QString, qint64>>;
// Judges a restore by its rows: `r` passes when every table of the backup is in the restored
// sheet (names compared without case, as the server folds them) with as many rows; otherwise it
// fails naming each difference.
DrillResult CompareRows(DrillResult r, const TableRows& inBackup, const TableRows& restored);

// Drills the newest backup (by the history's order) of the data sheet `sheetGuid` and records
// the result in the backup record. Never raises: every failure is a result.
DrillResult DrillSheet(const QString& sheetGuid);
// Drills the backup at `backupPath`, which belongs to `sheetGuid`, and records the result.
DrillResult DrillBackup(const QString& sheetGuid, const QString& backupPath);

// The option of the schedule and the list: a sheet whose newest drilled backup is older than this
// many days is marked "备份未验证" (settings "BackupSchedule"/"DrillMaxAgeDays", default 7).
int DrillMaxAgeDays();
void SetDrillMaxAgeDays(int days);
// True when the sheet has backups recorded but none written within DrillMaxAgeDays() before
// `now` passed a drill. `newestDrilled`: that backup's time, invalid when none.
bool DrillOverdue(const QDateTime& newestDrilled, const QDateTime& now);

}  // namespace ds::records
