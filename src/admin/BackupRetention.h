#pragma once
// Scheduled backups keep several generations: each backup file carries the moment it was made
// after the name the backup file name builder gives (DBTool::GentBackupFileName), and pruning
// touches only files of exactly that form for that data sheet.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace ds::admin {

// "<stem>_yyyyMMdd-HHmmss<ext>" from the builder's "<stem><ext>"; from counter 2 on, "-2",
// "-3", ... follow the moment. Returns the file name (no folder).
QString StampedBackupFileName(const QString& builderName, const QDateTime& when, int counter);
// The first of those names that is free in `folder` now.
QString StampedBackupFileName(const QString& builderName, const QDateTime& when,
                              const QString& folder);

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
