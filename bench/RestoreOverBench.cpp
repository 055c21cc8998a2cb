#include "RestoreOverBench.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "BigRegistry.h"
#include "BigSource.h"
#include "ChildRun.h"

namespace ds::bench {
namespace {

QString firstLine(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

Sample checked(const QString& program, const QStringList& args) {
    const ChildResult r = runChild(program, args);
    if (r.exitCode != 0)
        std::fprintf(stderr, "warning: %s %s exited with %d\n", qPrintable(program),
                     qPrintable(args.join(' ')), r.exitCode);
    return r.sample();
}

}  // namespace

void restoreOverRow(const QString& admin, const QStringList& adminPrefix,
                    const QString& programFolder, const QString& work, double scale, int runs) {
    // DS_BENCH_RESTORE_SCALE measures another size (3.45: about 330 MB).
    bool given = false;
    const double asked = qEnvironmentVariable("DS_BENCH_RESTORE_SCALE").toDouble(&given);
    if (given && asked > 0) scale = asked;
    const QString sheet = programFolder + QStringLiteral("/DataBook/DataSheets/恢复账套.zth");
    generateSource(sheet, SourceSize{}.scaled(scale));
    const QString guid = registerSheet(programFolder, sheet, QStringLiteral("恢复账套"));
    const QString backups = work + QStringLiteral("/restore-backups");
    const QString safety = work + QStringLiteral("/restore-safety");
    QDir().mkpath(backups);
    const QString out = work + QStringLiteral("/restore-out.txt");
    runChild(
        admin,
        adminPrefix + QStringList{QStringLiteral("backup"), guid, QStringLiteral("--to"), backups},
        out);
    const QString backup = firstLine(out);
    if (!QFileInfo(backup).isFile()) {
        std::fprintf(stderr, "restore --over: no backup was written\n");
        return;
    }
    // Each run starts with an empty folder for the copy of the data replaced.
    auto clearSafety = [&] {
        QDir(safety).removeRecursively();
        QDir().mkpath(safety);
    };
    char label[64];
    std::snprintf(label, sizeof label, "restore --over (%.0f MB)",
                  QFileInfo(sheet).size() / 1048576.0);
    pair(
        label, runs,
        [&] {
            clearSafety();
            return checked(
                admin, adminPrefix + QStringList{QStringLiteral("--yes"), QStringLiteral("restore"),
                                                 backup, QStringLiteral("--over"), guid,
                                                 QStringLiteral("--to"), safety});
        },
        [&] {
            clearSafety();
            const QString copy = safety + QStringLiteral("/copy.ztk");
            return checked(
                QStringLiteral("/usr/bin/sqlite3"),
                {sheet, QStringLiteral(".backup '") + copy + '\'',
                 QStringLiteral(".open '") + copy + '\'', QStringLiteral("PRAGMA integrity_check;"),
                 QStringLiteral(".open '") + sheet + '\'',
                 QStringLiteral(".restore '") + backup + '\'',
                 QStringLiteral("PRAGMA integrity_check;")});
        });
}

}  // namespace ds::bench
