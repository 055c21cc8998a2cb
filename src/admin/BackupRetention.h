#pragma once
// Scheduled backups keep several generations: each backup file carries the moment it was made
// after the name the backup file name builder gives (DBTool::GentBackupFileName), and pruning
// touches only files of exactly that form for that data sheet.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "dbtools/BackupFileName.h"

namespace ds::admin {

// The stamped name of a new backup (the same as the manager's window gives).
using ds::StampedBackupFileName;

// True when `fileName` is a stamped backup made from `builderName` (exact form, nothing else).
bool IsStampedBackupOf(const QString& fileName, const QString& builderName);

// The stamped backups of `builderName` directly in `folder` (plain files, no links), newest
// first.
QStringList StampedBackups(const QString& folder, const QString& builderName);

// Deletes the oldest stamped backups of `builderName` in `folder` beyond `keep` (at least 1).
// Returns the deleted paths; `failed` receives those that could not be deleted.
QStringList PruneStampedBackups(const QString& folder, const QString& builderName, int keep,
                                QStringList* failed = nullptr);

}  // namespace ds::admin
