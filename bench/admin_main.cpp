// ds-bench-admin [sheets] [runs] [import-scale] [big-scales]: the administrator's commands
// against their plainest references, each a child process timed from start to exit, in one run:
//   any command on a one-sheet installation   vs  sqlite3 of the data book, "select 1"
//   list --json of `sheets` registered sheets  vs  sqlite3 -json of the same SELECT + stat of
//                                                   each listed file
//   verify of an 11 MB sheet                    vs  sqlite3 PRAGMA integrity_check
//   backup of the same sheet                    vs  sqlite3 .backup + integrity_check of the copy
//   for each scale of `big-scales` (comma-separated, default 1.15: about 110 MB) the rows of
//   bench/admin_rows/ on a sheet generated at that scale (restore --over, archive, clear)
//   the manager's start to its visible list with `sheets` sheets (ds-bench-window)
// then the peak memory (ru_maxrss) of every command once.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "AdminBench.h"
#include "BigRegistry.h"
#include "BigSource.h"
#include "ChildRun.h"
#include "RestoreOverBench.h"
#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

using namespace ds;
using namespace ds::bench;

namespace {

struct Setup {
    QString p, settings, work;
    QStringList admin(const QStringList& args) const {
        return QStringList{QStringLiteral("--program-folder"), p, QStringLiteral("--settings"),
                           settings} +
               args;
    }
};

Sample timed(const QString& program, const QStringList& args) {
    const ChildResult r = runChild(program, args);
    if (r.exitCode != 0)
        std::fprintf(stderr, "warning: %s %s exited with %d\n", qPrintable(program),
                     qPrintable(args.join(' ')), r.exitCode);
    return r.sample();
}

// What every command pays before its first useful step: a quick command on an installation
// of one data sheet against the engine's shell opening the data book for "select 1".
void fixedCostRows(const QString& work, const QString& admin, const QString& sqlite, int runs) {
    Setup one{work + QStringLiteral("/P1"), work + QStringLiteral("/settings1.ini"), work};
    install::installProgramFolder(one.p);
    const QString path = one.p + QStringLiteral("/DataBook/DataSheets/一个账套.zth");
    generateSource(path, SourceSize{}.scaled(0.001));
    const QString guid = registerSheet(one.p, path, QStringLiteral("一个账套"));
    const QString book = one.p + QStringLiteral("/DataBook/DataBook.ztb");
    auto reference = [&] { return timed(sqlite, {book, QStringLiteral("select 1")}); };
    pair(
        "list, one sheet", runs, [&] { return timed(admin, one.admin({QStringLiteral("list")})); },
        reference);
    pair(
        "hide, one sheet", runs,
        [&] {
            return timed(admin, one.admin({QStringLiteral("hide"), guid}));
        },
        reference);
    pair(
        "verify GUID, one sheet", runs,
        [&] {
            return timed(admin, one.admin({QStringLiteral("verify"), guid}));
        },
        reference);
}

// The rows of bench/admin_rows/ on a sheet generated at each scale.
void bigSheetRows(const Setup& s, const QString& admin, const QString& sqlite, int runs,
                  const QString& scales) {
    for (const QString& scale : scales.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        AdminBench b;
        b.p = s.p;
        b.settings = s.settings;
        b.work = s.work;
        b.admin = admin;
        b.sqlite = sqlite;
        b.runs = runs;
        b.bigPath =
            s.p + QStringLiteral("/DataBook/DataSheets/大账套") + scale + QStringLiteral(".zth");
        generateSource(b.bigPath, SourceSize{}.scaled(scale.toDouble()));
        b.bigGuid = registerSheet(s.p, b.bigPath, QStringLiteral("大账套") + scale);
        b.bigPristine = s.work + QStringLiteral("/pristine-") + scale + QStringLiteral(".zth");
        QFile::remove(b.bigPristine);
        QFile::copy(b.bigPath, b.bigPristine);
        const double mb = QFileInfo(b.bigPath).size() / 1048576.0;
        b.bigLabel = QString::number(mb, 'f', 0) + QStringLiteral(" MB");
        std::printf("sheet at scale %s: %.1f MB\n", qPrintable(scale), mb);
        AdminRow::runAll(b);
    }
}

// The list window's start, measured by its own benchmark (built beside this one).
void windowRow(int sheets, int runs) {
    const QString window = QStringLiteral(DS_BENCH_WINDOW);
    if (!QFileInfo(window).isExecutable()) {
        std::printf("list window: %s not built\n", qPrintable(window));
        return;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    child.start(window, {QString::number(sheets), QString::number(runs)});
    child.waitForFinished(-1);
}

QString readFirstLine(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readLine()).trimmed();
}

// Every command once: its time, its peak memory, its exit status.
void memoryTable(const Setup& s, const QString& admin, const QString& bigGuid,
                 const QString& bigPath, const QString& importSource) {
    const QString out = s.work + QStringLiteral("/out.txt");
    const QString backups = s.work + QStringLiteral("/mem-backups");
    QDir().mkpath(backups);
    auto run = [&](const char* label, const QStringList& args) {
        const ChildResult r = runMeasured(admin, s.admin(args), out);
        std::printf("  %-40s %7.3f s  %7.1f MB  exit %d\n", label, r.seconds, r.peakKb / 1024.0,
                    r.exitCode);
        std::fflush(stdout);
        return readFirstLine(out);
    };
    std::printf("peak memory of each command (maximum resident set, by /usr/bin/time):\n");
    run("list", {QStringLiteral("list")});
    run("list --json --recycler --hidden",
        {QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--recycler"),
         QStringLiteral("--hidden")});
    const QString blank = run(
        "create --blank", {QStringLiteral("create"), QStringLiteral("--blank"),
                           QStringLiteral("--name"), QStringLiteral("内存空白"),
                           QStringLiteral("--company"), QStringLiteral("内存测试医疗器械公司")});
    run("create --sample", {QStringLiteral("create"), QStringLiteral("--sample"),
                            QStringLiteral("--name"), QStringLiteral("内存示例"),
                            QStringLiteral("--company"), QStringLiteral("内存测试医疗器械公司")});
    run("create with every import",
        {QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
         QStringLiteral("内存导入"), QStringLiteral("--company"),
         QStringLiteral("内存测试医疗器械公司"), QStringLiteral("--import-from"), importSource,
         QStringLiteral("--import"), QStringLiteral("all")});
    run("edit", {QStringLiteral("edit"), blank, QStringLiteral("--remark"), QStringLiteral("改")});
    run("hide", {QStringLiteral("hide"), blank});
    run("show", {QStringLiteral("show"), blank});
    run("--yes delete --recycle",
        {QStringLiteral("--yes"), QStringLiteral("delete"), blank, QStringLiteral("--recycle")});
    run("undo", {QStringLiteral("undo"), blank});
    run("repair (11 MB)", {QStringLiteral("repair"), bigGuid});
    const QString written =
        run("backup (11 MB)", {QStringLiteral("backup"), bigGuid, QStringLiteral("--to"), backups});
    run("verify (11 MB)", {QStringLiteral("verify"), bigGuid});
    run("verify FILE (11 MB)", {QStringLiteral("verify"), bigPath});
    run("restore (11 MB backup)",
        {QStringLiteral("restore"), written, QStringLiteral("--name"), QStringLiteral("内存恢复"),
         QStringLiteral("--code"), QStringLiteral("R01")});
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sheets = args.size() > 1 ? args[1].toInt() : 10000;
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    const QString importScale = args.size() > 3 ? args[3] : QStringLiteral("0.1");
    const QString bigScales = args.size() > 4 ? args[4] : QStringLiteral("1.15");
    const QString admin = QStringLiteral(DS_BENCH_ADMIN);
    const QString sqlite = QStringLiteral("/usr/bin/sqlite3");
    const QString stat = QStringLiteral("/usr/bin/stat");

    QTemporaryDir work;
    // DS_BENCH_KEEP=1 keeps the program folder for a closer look.
    if (!qEnvironmentVariableIsEmpty("DS_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("work folder: %s\n", qPrintable(work.path()));
    }
    Setup s{work.path() + QStringLiteral("/P"), work.path() + QStringLiteral("/settings.ini"),
            work.path()};
    try {
        install::installProgramFolder(s.p);
        setProgramFolder(s.p);
        Settings::useFile(s.settings);
        fixedCostRows(work.path(), admin, sqlite, runs);
        setProgramFolder(s.p);
        const QStringList listed = generateRegistry(s.p, sheets);
        // An 11 MB data sheet of generated business data.
        const QString bigPath = s.p + QStringLiteral("/DataBook/DataSheets/大账套.zth");
        generateSource(bigPath, SourceSize{}.scaled(0.115));
        const QString bigGuid = registerSheet(s.p, bigPath, QStringLiteral("大账套"));
        std::printf("%d registered sheets (%lld listed); %s is %.1f MB\n", sheets,
                    static_cast<long long>(listed.size()), qPrintable(bigPath),
                    QFileInfo(bigPath).size() / 1048576.0);

        const QString book = s.p + QStringLiteral("/DataBook/DataBook.ztb");
        const QString select = QStringLiteral(
            "SELECT * FROM System_DataSheet WHERE IsRecycler=0 AND IsPublic=1 AND "
            "(ClientSheetVersion IS NULL OR ClientSheetVersion='') ORDER BY DataSheetID");
        pair(
            "list --json", runs,
            [&] {
                return timed(admin, s.admin({QStringLiteral("list"), QStringLiteral("--json")}));
            },
            [&] {
                return timed(sqlite, {QStringLiteral("-json"), book, select}) +
                       runChild(
                           stat,
                           QStringList{QStringLiteral("-c"), QStringLiteral("%s %Y %n")} + listed)
                           .sample();
            });
        pair(
            "verify GUID (11 MB)", runs,
            [&] {
                return timed(admin, s.admin({QStringLiteral("verify"), bigGuid}));
            },
            [&] {
                return timed(sqlite, {bigPath, QStringLiteral("PRAGMA integrity_check;")});
            });
        const QString backups = work.path() + QStringLiteral("/backups");
        auto clearBackups = [&] {
            QDir(backups).removeRecursively();
            QDir().mkpath(backups);
        };
        pair(
            "backup GUID (11 MB)", runs,
            [&] {
                clearBackups();
                return timed(admin, s.admin({QStringLiteral("backup"), bigGuid,
                                             QStringLiteral("--to"), backups}));
            },
            [&] {
                clearBackups();
                const QString copy = backups + QStringLiteral("/copy.ztk");
                return timed(sqlite, {bigPath, QStringLiteral(".backup '") + copy + '\'',
                                      QStringLiteral(".open '") + copy + '\'',
                                      QStringLiteral("PRAGMA integrity_check;")});
            });

        bigSheetRows(s, admin, sqlite, runs, bigScales);
        windowRow(sheets, runs);
        restoreOverRow(admin, s.admin({}), s.p, work.path(), 1.15, runs);

        const QString source = work.path() + QStringLiteral("/source.zth");
        generateSource(source, SourceSize{}.scaled(importScale.toDouble()));
        std::printf("import source at scale %s: %.1f MB\n", qPrintable(importScale),
                    QFileInfo(source).size() / 1048576.0);
        memoryTable(s, admin, bigGuid, bigPath, source);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    return 0;
}
