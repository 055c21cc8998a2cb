// ds-bench-list [sheets] [runs] [earlier-admin]: the list rows of the speed table alone, on a
// registry of `sheets` data sheets (default 50,000), without the large sheets of ds-bench-admin:
//   list --json              vs  sqlite3 -json of the same SELECT + one stat of each listed file
//   list (text)              vs  the same reference
// then the peak memory of `list`, `list --json` and `list --json --recycler --hidden`. Given an
// earlier build of datasheet-admin, it is timed against the same reference in the same run, its
// peak memory printed beside ours, and the outputs of both compared byte for byte.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

#include "BigRegistry.h"
#include "ChildRun.h"
#include "installer/Installer.h"
#include "platform/AppError.h"
#include "platform/ProgramFolder.h"
#include "platform/Settings.h"

using namespace ds;
using namespace ds::bench;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int sheets = args.size() > 1 ? args[1].toInt() : 50000;
    const int runs = args.size() > 2 ? args[2].toInt() : 5;
    const QString earlier = args.value(3);
    const QString admin = QStringLiteral(DS_BENCH_ADMIN);
    const QString sqlite = QStringLiteral("/usr/bin/sqlite3");
    const QString stat = QStringLiteral("/usr/bin/stat");

    QTemporaryDir work;
    // DS_BENCH_KEEP=1 keeps the program folder for a closer look.
    if (!qEnvironmentVariableIsEmpty("DS_BENCH_KEEP")) {
        work.setAutoRemove(false);
        std::printf("work folder: %s\n", qPrintable(work.path()));
    }
    const QString p = work.path() + QStringLiteral("/P");
    const QString settings = work.path() + QStringLiteral("/settings.ini");
    QStringList listed;
    try {
        install::installProgramFolder(p);
        setProgramFolder(p);
        Settings::useFile(settings);
        listed = generateRegistry(p, sheets);
    } catch (const AppError& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.description()));
        return 1;
    }
    std::printf("%d registered sheets, %lld listed\n", sheets,
                static_cast<long long>(listed.size()));

    const QString book = p + QStringLiteral("/DataBook/DataBook.ztb");
    const QString select = QStringLiteral(
        "SELECT * FROM System_DataSheet WHERE IsRecycler=0 AND IsPublic=1 AND "
        "(ClientSheetVersion IS NULL OR ClientSheetVersion='') ORDER BY DataSheetID");
    auto adminArgs = [&](const QStringList& a) {
        return QStringList{QStringLiteral("--program-folder"), p, QStringLiteral("--settings"),
                           settings} +
               a;
    };
    auto timed = [&](const QString& program, const QStringList& a) {
        const ChildResult r = runChild(program, a);
        if (r.exitCode != 0)
            std::fprintf(stderr, "warning: %s exited with %d\n", qPrintable(program), r.exitCode);
        return r.sample();
    };
    auto reference = [&] {
        const Sample query = timed(sqlite, {QStringLiteral("-json"), book, select});
        const Sample stats =
            runChild(stat, QStringList{QStringLiteral("-c"), QStringLiteral("%s %Y %n")} + listed)
                .sample();
        return Sample{query.wall + stats.wall, query.cpu + stats.cpu};
    };
    const QStringList json = {QStringLiteral("list"), QStringLiteral("--json")};
    const QStringList text = {QStringLiteral("list")};
    struct Build {
        const char* name;
        QString program;
    };
    std::vector<Build> builds = {{"ours", admin}};
    if (!earlier.isEmpty()) builds.push_back({"earlier", earlier});
    for (const Build& b : builds) {
        const QByteArray label = QByteArray("list --json, ") + b.name;
        pair(
            label.constData(), runs, [&] { return timed(b.program, adminArgs(json)); }, reference);
        const QByteArray textLabel = QByteArray("list, ") + b.name;
        pair(
            textLabel.constData(), runs, [&] { return timed(b.program, adminArgs(text)); },
            reference);
    }

    std::printf("peak memory (maximum resident set, by /usr/bin/time):\n");
    const std::vector<std::pair<const char*, QStringList>> commands = {
        {"list", text},
        {"list --json", json},
        {"list --json --recycler --hidden",
         json + QStringList{QStringLiteral("--recycler"), QStringLiteral("--hidden")}}};
    for (const auto& [label, a] : commands) {
        QByteArray first;
        for (const Build& b : builds) {
            const QString out = work.path() + QStringLiteral("/out-") +
                                QString::fromLatin1(b.name) + QStringLiteral(".txt");
            const ChildResult r = runMeasured(b.program, adminArgs(a), out);
            std::printf("  %-34s %-8s %7.3f s  %7.1f MB  exit %d  %lld bytes\n", label, b.name,
                        r.seconds, r.peakKb / 1024.0, r.exitCode,
                        static_cast<long long>(QFileInfo(out).size()));
            const QByteArray bytes = readAll(out);
            if (first.isNull())
                first = bytes;
            else
                std::printf("  %-34s output %s\n", label,
                            bytes == first ? "identical to ours" : "DIFFERS from ours");
        }
    }
    return 0;
}
