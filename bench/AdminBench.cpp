#include "AdminBench.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace ds::bench {
namespace {

struct Registered {
    int order;
    AdminRow::Run run;
};

std::vector<Registered>& rows() {
    static std::vector<Registered> r;
    return r;
}

}  // namespace

Sample operator+(const Sample& a, const Sample& b) { return {a.wall + b.wall, a.cpu + b.cpu}; }

QStringList AdminBench::adminArgs(const QStringList& args) const {
    return QStringList{QStringLiteral("--program-folder"), p, QStringLiteral("--settings"),
                       settings} +
           args;
}

Sample AdminBench::timed(const QString& program, const QStringList& args) const {
    const ChildResult r = runChild(program, args);
    if (r.exitCode != 0)
        std::fprintf(stderr, "warning: %s %s exited with %d\n", qPrintable(program),
                     qPrintable(args.join(' ')), r.exitCode);
    return r.sample();
}

void AdminBench::restoreBig() const {
    QFile::remove(bigPath);
    if (!QFile::copy(bigPristine, bigPath))
        std::fprintf(stderr, "warning: cannot put back %s\n", qPrintable(bigPath));
    QFile::setPermissions(bigPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString AdminBench::freshFolder(const QString& name) const {
    const QString dir = work + QLatin1Char('/') + name;
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    return dir;
}

void AdminBench::peakPair(const char* label, const QString& program, const QStringList& args,
                          const std::function<void()>& before, const QString& refProgram,
                          const QStringList& refArgs) const {
    if (before) before();
    const ChildResult a = runMeasured(program, args);
    if (before) before();
    const ChildResult b = runMeasured(refProgram, refArgs);
    std::printf("%-28s peak memory ours %7.1f MB  reference %7.1f MB%s\n", label, a.peakKb / 1024.0,
                b.peakKb / 1024.0, a.exitCode == 0 && b.exitCode == 0 ? "" : "  (a run failed)");
    std::fflush(stdout);
}

AdminRow::AdminRow(int order, Run run) { rows().push_back({order, std::move(run)}); }

void AdminRow::runAll(const AdminBench& b) {
    std::stable_sort(rows().begin(), rows().end(),
                     [](const Registered& x, const Registered& y) { return x.order < y.order; });
    for (const Registered& r : rows()) r.run(b);
}

}  // namespace ds::bench
