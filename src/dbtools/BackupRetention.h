#pragma once
// Scheduled backups keep several generations: each backup file carries the moment it was made
// after the name the backup file name builder gives (DBTool::GentBackupFileName), and pruning
// touches only files of exactly that form for that data sheet.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "dbtools/BackupFileName.h"

namespace ds {

// True when `fileName` is a stamped backup made from `builderName` (exact form, nothing else).
bool IsStampedBackupOf(const QString& fileName, const QString& builderName);

// The stamped backups of `builderName` directly in `folder` (plain files, no links), newest
// first.
QStringList StampedBackups(const QString& folder, const QString& builderName);

// Deletes the oldest stamped backups of `builderName` in `folder` beyond `keep` (at least 1).
// Returns the deleted paths; `failed` receives those that could not be deleted.
QStringList PruneStampedBackups(const QString& folder, const QString& builderName, int keep,
                                QStringList* failed = nullptr);

// The moment a stamped backup's name carries ("..._yyyyMMdd-HHmmss[-n].ext"); invalid for any
// other name.
QDateTime StampedBackupTime(const QString& fileName);

}  // namespace ds
