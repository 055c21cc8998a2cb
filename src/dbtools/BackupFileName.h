#pragma once
// Backup files never replace one another: each carries the moment it was made after the name the
// backup file name builder gives (DBTool::GentBackupFileName). The window's "备份账套" and the
// command line's backup name their files this way.
#include <QDateTime>
#include <QString>

namespace ds {

// The builder's name split into its stem and its extension (".ztk" as a rule).
void SplitBackupFileName(const QString& builderName, QString& stem, QString& ext);

// "<stem>_yyyyMMdd-HHmmss<ext>" from the builder's "<stem><ext>"; when that file exists in
// `folder`, "-2", "-3", ... follow the moment. Returns the file name (no folder).
QString StampedBackupFileName(const QString& builderName, const QDateTime& when,
                              const QString& folder);
// The same name with a given counter: 1 gives the plain stamped name, 2 and on "-2", "-3", ...
// (for writers that claim the name themselves, without a look at the folder first).
QString StampedBackupFileName(const QString& builderName, const QDateTime& when, int counter);

}  // namespace ds
