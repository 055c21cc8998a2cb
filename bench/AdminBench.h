#pragma once
// What the rows of ds-bench-admin share: the installed program folder, the programs they time
// and a large data sheet of generated business data, and the rows kept in files of their own
// (bench/admin_rows/), which register themselves and run after the built-in ones.
#include <QString>
#include <QStringList>
#include <functional>

#include "ChildRun.h"

namespace ds::bench {

struct AdminBench {
    QString p, settings, work;
    QString admin;   // datasheet-admin
    QString sqlite;  // /usr/bin/sqlite3
    int runs = 5;
    // The large sheet: registered under `bigGuid` at `bigPath`; `bigPristine` is an untouched
    // copy of it beside the program folder, for rows whose command changes the sheet.
    QString bigPath, bigGuid, bigPristine, bigLabel;

    // datasheet-admin's arguments for this installation.
    QStringList adminArgs(const QStringList& args) const;
    // A child timed from start to exit; a non-zero exit status is reported on standard error.
    Sample timed(const QString& program, const QStringList& args) const;
    // The big sheet put back as it was (not timed).
    void restoreBig() const;
    // A fresh empty folder under the work folder.
    QString freshFolder(const QString& name) const;
    // One run of each of `ours` and `reference` through /usr/bin/time: their peak memory.
    void peakPair(const char* label, const QString& program, const QStringList& args,
                  const std::function<void()>& before, const QString& refProgram,
                  const QStringList& refArgs) const;
};

Sample operator+(const Sample& a, const Sample& b);

// A row of the large-sheet table. Rows in bench/admin_rows/ register themselves with a static
// AdminRow object; they run in `order` (the built-in ones use 10, 20, ...).
class AdminRow {
  public:
    using Run = std::function<void(const AdminBench&)>;
    AdminRow(int order, Run run);
    static void runAll(const AdminBench& b);
};

}  // namespace ds::bench
