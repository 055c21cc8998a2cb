// Every file operation, run through datasheet-admin, killed at every file-system step it takes
// (each rename, unlink, fsync and fdatasync, its commits' included); then the recovery runs (any
// administrator command does) and the invariants are checked: the data book is intact, every
// registered sheet's file exists and is sound, no sheet exists only as an unregistered file, no
// leftover of the program's own is anywhere (the archive's unpacked copy included), and the sheets
// are as before or as after the operation. Where they are as before, the operation must succeed
// when it is run again.
#include <gtest/gtest.h>

#include <QDir>
#include <functional>
#include <iostream>

#include "Scene.h"

namespace ds::test::crash {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");
const QStringList kSteps = {QStringLiteral("rename"), QStringLiteral("renameat2"),
                            QStringLiteral("unlink"), QStringLiteral("unlinkat"),
                            QStringLiteral("fsync"),  QStringLiteral("fdatasync")};

struct Operation {
    const char* name;
    std::function<QStringList(const Scene&)> args;
    bool needsOtherFs = false;
    // Run again after each kill that left the sheets as before: it must succeed.
    bool retry = false;
};

void PrintTo(const Operation& op, std::ostream* os) { *os << op.name; }

QStringList createArgs(const QString& name, const QString& code) {
    return {QStringLiteral("create"),    QStringLiteral("--blank"),
            QStringLiteral("--name"),    name,
            QStringLiteral("--code"),    code,
            QStringLiteral("--company"), kCompany};
}

const Operation kOperations[] = {
    {"create",
     [](const Scene&) { return createArgs(QStringLiteral("新店"), QStringLiteral("101")); }, false,
     true},
    {"create_with_import",
     [](const Scene& s) {
         return createArgs(QStringLiteral("导入店"), QStringLiteral("102")) +
                QStringList{QStringLiteral("--import-from"),
                            s.saveFolder() + QStringLiteral("/总店.zth"),
                            QStringLiteral("--import"), QStringLiteral("products")};
     }},
    {"restore",
     [](const Scene& s) {
         return QStringList{QStringLiteral("restore"), s.backupFile(),
                            QStringLiteral("--name"),  QStringLiteral("恢复店"),
                            QStringLiteral("--code"),  QStringLiteral("103")};
     },
     false, true},
    {"edit_move",
     [](const Scene& s) {
         return QStringList{QStringLiteral("edit"), s.listedA, QStringLiteral("--folder"),
                            s.elsewhere()};
     },
     false, true},
    {"edit_rename",
     [](const Scene& s) {
         return QStringList{QStringLiteral("edit"), s.listedA, QStringLiteral("--name"),
                            QStringLiteral("总店二")};
     }},
    {"edit_in_place",
     [](const Scene& s) {
         return QStringList{QStringLiteral("edit"),     s.listedA,
                            QStringLiteral("--code"),   QStringLiteral("201"),
                            QStringLiteral("--remark"), QStringLiteral("改了代号")};
     }},
    {"recycle",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.listedA,
                            QStringLiteral("--recycle")};
     }},
    {"delete_permanently",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.listedB,
                            QStringLiteral("--permanent")};
     }},
    {"delete_from_recycler",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.recycledC,
                            QStringLiteral("--permanent")};
     }},
    {"undo",
     [](const Scene& s) {
         return QStringList{QStringLiteral("undo"), s.recycledC};
     },
     false, true},
    {"repair",
     [](const Scene& s) {
         return QStringList{QStringLiteral("repair"), s.listedA};
     }},
    {"backup",
     [](const Scene& s) {
         return QStringList{QStringLiteral("backup"), s.listedA, QStringLiteral("--to"),
                            s.backups()};
     }},
    // Operations that write into a folder the user names: nothing of theirs may stay there.
    {"restore_over_to",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"),
                            QStringLiteral("restore"),
                            s.backupFile(),
                            QStringLiteral("--over"),
                            s.listedA,
                            QStringLiteral("--to"),
                            s.backups()};
     },
     false, true},
    {"clear_to",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("clear"), s.listedA,
                            QStringLiteral("--to"), s.backups()};
     },
     false, true},
    {"archive_to",
     [](const Scene& s) {
         return QStringList{QStringLiteral("archive"), s.listedA, QStringLiteral("--to"),
                            s.backups()};
     }},
    // Into the sheets' own folder, which the recovery sweeps: the compacted copy and the
    // archive's temporary file are both the program's own there.
    {"archive",
     [](const Scene& s) {
         return QStringList{QStringLiteral("archive"), s.listedA, QStringLiteral("--to"),
                            s.saveFolder()};
     }},
    {"restore_archive",
     [](const Scene& s) {
         return QStringList{QStringLiteral("restore"), s.archiveFile(),
                            QStringLiteral("--name"),  QStringLiteral("解压店"),
                            QStringLiteral("--code"),  QStringLiteral("104")};
     },
     false, true},
    {"edit_move_to_other_fs",
     [](const Scene& s) {
         return QStringList{QStringLiteral("edit"), s.listedA, QStringLiteral("--folder"),
                            s.otherFs()};
     },
     true},
    {"recycle_from_other_fs",
     [](const Scene& s) {
         return QStringList{QStringLiteral("--yes"), QStringLiteral("delete"), s.otherFsD,
                            QStringLiteral("--recycle")};
     },
     true},
    {"undo_to_other_fs",
     [](const Scene& s) {
         return QStringList{QStringLiteral("undo"), s.recycledFromOtherFsE};
     },
     true},
};

class CrashTest : public ::testing::TestWithParam<Operation> {};

int backupCount(const Scene& s) {
    return QDir(s.backups()).entryList({QStringLiteral("*.ztk")}, QDir::Files).size();
}

TEST_P(CrashTest, EveryKillPointLeavesTheDataWholeAfterRecovery) {
    if (const QString why = straceUnusable(); !why.isEmpty()) {
        // CI sets DS_REQUIRE_STRACE: there the crash test must run, never pass by skipping.
        if (qEnvironmentVariableIsSet("DS_REQUIRE_STRACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const Operation& op = GetParam();
    Scene& s = sharedScene();
    if (op.needsOtherFs && s.otherFs().isEmpty()) GTEST_SKIP() << "no second file system";
    const QStringList args = op.args(s);

    s.reset();
    const SheetSet before = s.sheets();
    const int backupsBefore = backupCount(s);
    const int logged = s.loggedOperations();
    // Undisturbed, under strace: the state after, and how often it calls each step.
    QMap<QString, int> calls;
    const AdminRun clean = s.traced(args, kSteps, calls);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    const SheetSet after = s.sheets();
    ASSERT_TRUE(s.violations({after}).isEmpty()) << s.violations({after}).join('\n').toStdString();

    int total = 0;
    QStringList perStep;
    for (const QString& step : kSteps) {
        perStep << step + QLatin1Char('=') + QString::number(calls.value(step));
        for (int n = 1; n <= calls.value(step); ++n) {
            s.reset();
            const AdminRun r = s.admin(args, step + QLatin1Char(':') + QString::number(n));
            if (!r.killed) {
                // This run made fewer such calls than the counted one: it ran to its end.
                EXPECT_EQ(r.code, 0) << step.toStdString() << r.err.toStdString();
                EXPECT_EQ(s.sheets(), after);
                continue;
            }
            ++total;
            const std::string where = std::string(op.name) + " killed at " + step.toStdString() +
                                      " #" + std::to_string(n);
            const AdminRun recovery = s.admin(
                {QStringLiteral("list"), QStringLiteral("--recycler"), QStringLiteral("--hidden")});
            EXPECT_EQ(recovery.code, 0) << where << recovery.err.toStdString();
            const QStringList broken = s.violations({before, after});
            EXPECT_TRUE(broken.isEmpty()) << where << "\n" << broken.join('\n').toStdString();
            // Every completed operation has its entry, none says 成功 for an undone one.
            const QStringList unlogged =
                s.logViolations(logged, before != after && s.sheets() == after,
                                before != after && s.sheets() == before);
            EXPECT_TRUE(unlogged.isEmpty()) << where << "\n" << unlogged.join('\n').toStdString();
            const int backups = backupCount(s);
            EXPECT_TRUE(backups == backupsBefore || backups == backupsBefore + 1) << where;
            // Interrupted before it took effect: run again, it succeeds (nothing stands in its
            // way).
            if (op.retry && s.sheets() == before) {
                const AdminRun retry = s.admin(args);
                EXPECT_EQ(retry.code, 0) << where << " (retry) " << retry.err.toStdString();
                EXPECT_EQ(s.sheets(), after) << where << " (retry)";
            }
        }
    }
    std::cout << "[crash] " << op.name << ": " << total << " kill points ("
              << perStep.join(QStringLiteral(", ")).toStdString() << ")" << std::endl;
    RecordProperty("kill_points", total);
    EXPECT_GT(total, 0);
}

// Faults beyond a kill: each write and each sync of the operation fails in turn, for a full disk
// (ENOSPC) and for a device error (EIO). The command ends with a message that says which, or
// succeeds where the fault hit nothing it needed; either way the sheets are as before or as
// after, and after the recovery nothing of the program's own is left. Every point takes a run,
// so they are sampled evenly: DS_FAULT_POINTS per system call (default 8; 0 for all).
const QStringList kWrites = {QStringLiteral("write"), QStringLiteral("pwrite64"),
                             QStringLiteral("fsync"), QStringLiteral("fdatasync")};

QList<int> sampled(int calls) {
    bool ok = false;
    const int want = qEnvironmentVariableIntValue("DS_FAULT_POINTS", &ok);
    const int n = ok && want >= 0 ? want : 8;
    QList<int> points;
    if (n == 0 || calls <= n) {
        for (int i = 1; i <= calls; ++i) points << i;
        return points;
    }
    for (int i = 0; i < n; ++i) {
        const int at = 1 + static_cast<int>(static_cast<qint64>(i) * (calls - 1) / (n - 1));
        if (points.isEmpty() || points.last() != at) points << at;
    }
    return points;
}

TEST_P(CrashTest, AFullDiskOrADeviceErrorAtAnyWriteLeavesNothingHalfMade) {
    if (const QString why = straceUnusable(); !why.isEmpty()) {
        if (qEnvironmentVariableIsSet("DS_REQUIRE_STRACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    const Operation& op = GetParam();
    Scene& s = sharedScene();
    if (op.needsOtherFs && s.otherFs().isEmpty()) GTEST_SKIP() << "no second file system";
    const QStringList args = op.args(s);

    s.reset();
    const SheetSet before = s.sheets();
    const int logged = s.loggedOperations();
    QMap<QString, int> calls;
    const AdminRun clean = s.traced(args, kWrites, calls);
    ASSERT_EQ(clean.code, 0) << clean.err.toStdString();
    const SheetSet after = s.sheets();

    int total = 0;
    for (const QString& call : kWrites) {
        const QList<int> points = sampled(calls.value(call));
        for (qsizetype i = 0; i < points.size(); ++i) {
            // The two faults take turns, so each kind meets early and late points.
            const bool full = (i + total) % 2 == 0;
            const QString fault = full ? QStringLiteral("ENOSPC") : QStringLiteral("EIO");
            s.reset();
            const AdminRun r = s.admin(
                args, QStringLiteral("inject=%1:error=%2:when=%3").arg(call, fault).arg(points[i]));
            ++total;
            const std::string where = std::string(op.name) + " " + fault.toStdString() + " at " +
                                      call.toStdString() + " #" + std::to_string(points[i]);
            EXPECT_FALSE(r.killed) << where;
            if (r.code != 0) {
                // Said in plain words, never as an internal error report. A sync that fails
                // tells the engine no more than that the device failed, whatever the cause.
                const bool sync = call.contains(QStringLiteral("sync"));
                const bool said = r.err.contains(QStringLiteral("设备错误")) ||
                                  (full && r.err.contains(QStringLiteral("磁盘已满")));
                EXPECT_TRUE(full && !sync ? r.err.contains(QStringLiteral("磁盘已满")) : said)
                    << where << "\n"
                    << r.err.toStdString();
                EXPECT_FALSE(r.err.contains(QStringLiteral("错误号"))) << where << "\n"
                                                                       << r.err.toStdString();
            }
            const AdminRun recovery = s.admin(
                {QStringLiteral("list"), QStringLiteral("--recycler"), QStringLiteral("--hidden")});
            EXPECT_EQ(recovery.code, 0) << where << recovery.err.toStdString();
            const QStringList broken = s.violations({before, after});
            EXPECT_TRUE(broken.isEmpty()) << where << "\n" << broken.join('\n').toStdString();
            const QStringList unlogged =
                s.logViolations(logged, before != after && s.sheets() == after,
                                before != after && s.sheets() == before);
            EXPECT_TRUE(unlogged.isEmpty()) << where << "\n" << unlogged.join('\n').toStdString();
            if (r.code != 0)
                EXPECT_EQ(s.sheets().join('\n').toStdString(), before.join('\n').toStdString())
                    << where << "\n"
                    << r.err.toStdString();
        }
    }
    std::cout << "[faults] " << op.name << ": " << total << " fault points" << std::endl;
    RecordProperty("fault_points", total);
}

INSTANTIATE_TEST_SUITE_P(AdminOperations, CrashTest, ::testing::ValuesIn(kOperations),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace ds::test::crash
