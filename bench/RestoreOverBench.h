#pragma once
// The restore-over row of ds-bench-admin (RestoreOverBench.cpp).
#include <QString>
#include <QStringList>

namespace ds::bench {

// restore BACKUP --over GUID of a sheet of generated business data (scale `scale`, 1.15: about
// 110 MB) registered in the program folder `programFolder`, against the plainest way of doing
// the same with the engine alone, as plain backup steps each checked like the backup row's
// reference: sqlite3 .backup of the sheet (the safety copy) and integrity_check of that copy,
// then .restore of the backup into the sheet and integrity_check of the result. `adminPrefix` are
// the administrator's options naming the program folder and its settings.
// DS_BENCH_RESTORE_SCALE in the environment overrides `scale`.
void restoreOverRow(const QString& admin, const QStringList& adminPrefix,
                    const QString& programFolder, const QString& work, double scale, int runs);

}  // namespace ds::bench
