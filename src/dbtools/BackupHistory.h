#pragma once
// The backups of one data sheet as the history window shows them: the recorded ones whose file
// is still there, and every backup file in the backup folders (named "岱衡软件数据备份文件_...")
// whose own registration is that data sheet's, also those made before the record existed or
// under an earlier name of the sheet.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace ds {

struct BackupFile {
    QString path;
    QDateTime time;  // recorded moment, else the moment in its name, else last modified
    qint64 size = 0;
    std::optional<bool> verified;  // unset: never checked
    bool recorded = false;
    bool safetyCopy = false;  // kept by a restore over the sheet before it replaced the data
    // The last restore drill, from the record: invalid time when never drilled.
    QDateTime drillTime;
    bool drillOk = false;
    QString drillResult;
};

namespace BackupHistory {

// The folders searched: the default backup folder and the folders of recorded backups.
QStringList BackupFolders(const QString& sheetGuid);

// Every backup of the data sheet, newest first.
std::vector<BackupFile> FindBackups(const QString& sheetGuid);

// The GUID in a backup's own registration, read without the workgroup (read-only, in the
// engine's defensive mode); empty when the file has none or cannot be read.
QString OwnGuid(const QString& file);

// Checks a backup completely: it exists, passes the engine's integrity check, opens as a data
// sheet and (when `sheetGuid` is given) belongs to that data sheet. Empty when it is sound,
// otherwise the reason in the user's words.
QString VerifyBackup(const QString& file, const QString& sheetGuid = QString());

// The backup file name builder's name for a restore's safety copy ("<stem>_恢复前<ext>"), and
// whether a backup file carries it.
QString SafetyCopyName(const QString& builderName);
bool IsSafetyCopy(const QString& file);

// VerifyBackup, with the result stored in the backup record.
QString VerifyAndRecord(const QString& file, const QString& sheetGuid);

}  // namespace BackupHistory
}  // namespace ds
