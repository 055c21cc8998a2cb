#pragma once
// Runs benchmark children and reports their wall time and peak memory.
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace ds::bench {

// Wall time and processor time (user + system) of one run.
struct Sample {
    double wall = 0;
    double cpu = 0;
};

struct ChildResult {
    double seconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;  // the child's ru_maxrss
    int exitCode = -1;
    Sample sample() const { return {seconds, cpuSeconds}; }
};

// Starts `program` with `args` (no shell), its output going to `out` and `err` (files), waits
// for it and measures it. `env` entries ("NAME=value") are added to this process's environment.
ChildResult runChild(const QString& program, const QStringList& args,
                     const QString& out = QStringLiteral("/dev/null"),
                     const QString& err = QStringLiteral("/dev/null"), const QStringList& env = {});

// The same, started through /usr/bin/time, whose own small process forks the child: its peak
// memory is then the child's alone. (A child started straight from this process carries this
// process's resident pages into its ru_maxrss.)
ChildResult runMeasured(const QString& program, const QStringList& args,
                        const QString& out = QStringLiteral("/dev/null"),
                        const QStringList& env = {});

double median(std::vector<double> v);

// Processor time of this process so far.
double selfCpuSeconds();
// The same with the processor time of every child process it has waited for (the PostgreSQL
// client programs an operation starts), so an operation that hands its work to a child is not
// measured as if it were free.
double selfAndChildrenCpuSeconds();

// Runs `ours` and `reference` alternately `runs` times and prints one line: the medians of
// both wall times and their ratio, and the same for processor time (steadier on a machine
// shared with other work). Returns the wall-time ratio.
double pair(const char* label, int runs, const std::function<Sample()>& ours,
            const std::function<Sample()>& reference);

}  // namespace ds::bench
