// Two administrator commands on one data sheet at once, and parallel creates with one name or one
// code: no sheet is ever lost or left half-made, no name or code is registered twice, and no
// command ever fails with "database is locked". Rounds per case: DS_CONCURRENCY_ROUNDS (default
// 3, as CI runs it; 50 by hand).
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>
#include <functional>
#include <iostream>

#include "Scene.h"

namespace ds::test::crash {
namespace {

const QString kCompany = QStringLiteral("华东医疗器械有限公司");

int rounds() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("DS_CONCURRENCY_ROUNDS", &ok);
    return ok && n > 0 ? n : 3;
}

std::vector<AdminRun> together(const Scene& s, const std::vector<QStringList>& commands) {
    std::vector<std::unique_ptr<Scene::Running>> running;
    for (const auto& c : commands) running.push_back(s.start(c));
    std::vector<AdminRun> runs;
    for (auto& r : running) runs.push_back(r->wait());
    return runs;
}

// What every round must show, whatever the order the commands ran in.
void expectSound(const Scene& s, const std::vector<AdminRun>& runs, const std::string& where) {
    for (const AdminRun& r : runs) {
        EXPECT_FALSE(r.killed) << where;
        EXPECT_FALSE(r.err.contains(QStringLiteral("database is locked")) ||
                     r.err.contains(QStringLiteral("数据库已被其他用户以独占方式打开")))
            << where << r.err.toStdString();
        // A refusal says why: in use, or changed or refused by the manager's rules.
        EXPECT_TRUE(r.code == 0 || r.code == 1 || r.code == 3 || r.code == 4 || r.code == 5)
            << where << " exit " << r.code << r.err.toStdString();
    }
    const AdminRun recovery = s.admin({QStringLiteral("list")});
    EXPECT_EQ(recovery.code, 0) << where;
    const QStringList broken = s.violations();
    EXPECT_TRUE(broken.isEmpty()) << where << "\n" << broken.join('\n').toStdString();
    QSet<QString> names, codes;
    for (const QString& line : s.sheets()) {
        const QStringList f = line.split(QLatin1Char('|'));
        EXPECT_FALSE(names.contains(f[0].toLower()))
            << where << " name twice: " << f[0].toStdString();
        EXPECT_FALSE(codes.contains(f[1].toLower()))
            << where << " code twice: " << f[1].toStdString();
        names.insert(f[0].toLower());
        codes.insert(f[1].toLower());
    }
}

int successes(const std::vector<AdminRun>& runs) {
    int n = 0;
    for (const AdminRun& r : runs) n += r.code == 0 ? 1 : 0;
    return n;
}

struct Pair {
    const char* name;
    std::function<std::vector<QStringList>(const Scene&)> commands;
    // Checked after each round besides the common invariants.
    std::function<void(const Scene&, const std::vector<AdminRun>&, const std::string&)> expect;
};

QStringList del(const QString& guid, const char* how) {
    return {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QString::fromLatin1(how)};
}

const Pair kPairs[] = {
    {"recycle_recycle",
     [](const Scene& s) {
         return std::vector<QStringList>{del(s.listedA, "--recycle"), del(s.listedA, "--recycle")};
     },
     [](const Scene& s, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_EQ(successes(runs), 1) << w;
         EXPECT_TRUE(s.sheets().join('\n').contains(QStringLiteral("总店|001||recycled|"))) << w;
     }},
    {"undo_undo",
     [](const Scene& s) {
         return std::vector<QStringList>{{QStringLiteral("undo"), s.recycledC},
                                         {QStringLiteral("undo"), s.recycledC}};
     },
     [](const Scene& s, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_EQ(successes(runs), 1) << w;
         EXPECT_TRUE(s.sheets().join('\n').contains(QStringLiteral("旧店|003||listed|"))) << w;
     }},
    {"move_delete",
     [](const Scene& s) {
         return std::vector<QStringList>{
             {QStringLiteral("edit"), s.listedA, QStringLiteral("--folder"), s.elsewhere()},
             del(s.listedA, "--permanent")};
     },
     [](const Scene&, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_GE(successes(runs), 1) << w;
     }},
    {"backup_backup",
     [](const Scene& s) {
         const QStringList b{QStringLiteral("backup"), s.listedA, QStringLiteral("--to"),
                             s.backups()};
         return std::vector<QStringList>{b, b};
     },
     [](const Scene&, const std::vector<AdminRun>& runs, const std::string& w) {
         // Side by side, and each into a file of its own.
         ASSERT_EQ(successes(runs), 2) << w;
         EXPECT_NE(runs[0].out.trimmed(), runs[1].out.trimmed()) << w;
         for (const AdminRun& r : runs) EXPECT_TRUE(QFileInfo(r.out.trimmed()).isFile()) << w;
     }},
    {"repair_delete",
     [](const Scene& s) {
         return std::vector<QStringList>{{QStringLiteral("repair"), s.listedA},
                                         del(s.listedA, "--recycle")};
     },
     [](const Scene&, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_GE(successes(runs), 1) << w;
     }},
    {"creates_with_one_code",
     [](const Scene&) {
         std::vector<QStringList> c;
         for (int i = 0; i < 8; ++i)
             c.push_back({QStringLiteral("create"), QStringLiteral("--blank"),
                          QStringLiteral("--name"), QStringLiteral("新店%1").arg(i),
                          QStringLiteral("--code"), QStringLiteral("777"),
                          QStringLiteral("--company"), kCompany});
         return c;
     },
     [](const Scene&, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_EQ(successes(runs), 1) << w;
     }},
    {"creates_with_one_name",
     [](const Scene&) {
         std::vector<QStringList> c;
         for (int i = 0; i < 8; ++i)
             c.push_back({QStringLiteral("create"), QStringLiteral("--blank"),
                          QStringLiteral("--name"), QStringLiteral("同名店"),
                          QStringLiteral("--code"),
                          QStringLiteral("8%1").arg(i, 2, 10, QLatin1Char('0')),
                          QStringLiteral("--company"), kCompany});
         return c;
     },
     [](const Scene&, const std::vector<AdminRun>& runs, const std::string& w) {
         EXPECT_EQ(successes(runs), 1) << w;
     }},
};

void PrintTo(const Pair& p, std::ostream* os) { *os << p.name; }

class ConcurrencyTest : public ::testing::TestWithParam<Pair> {};

TEST_P(ConcurrencyTest, NothingLostNothingTwiceNeverLocked) {
    const Pair& pair = GetParam();
    Scene& s = sharedScene();
    const int n = rounds();
    int lost = 0;
    for (int round = 1; round <= n; ++round) {
        s.reset();
        const std::string where = std::string(pair.name) + " round " + std::to_string(round);
        const auto runs = together(s, pair.commands(s));
        expectSound(s, runs, where);
        pair.expect(s, runs, where);
        lost += s.violations().size();
    }
    std::cout << "[concurrency] " << pair.name << ": " << n << " rounds, " << lost << " violations"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Pairs, ConcurrencyTest, ::testing::ValuesIn(kPairs),
                         [](const ::testing::TestParamInfo<Pair>& info) {
                             return std::string(info.param.name);
                         });

// A scheduled backup of every sheet while another process moves the sheets it has not reached
// yet: each placing of a backup is held up for a moment, and while the first is held every
// listed sheet is moved (the one under backup is in use, the others move). The backup finds the
// moved sheets at their new place by their GUID: nothing is called damaged or missing.
TEST(ScheduledBackup, FindsTheSheetsMovedUnderItByTheirGuid) {
    if (const QString why = straceUnusable(); !why.isEmpty()) {
        if (qEnvironmentVariableIsSet("DS_REQUIRE_STRACE")) FAIL() << why.toStdString();
        GTEST_SKIP() << why.toStdString();
    }
    Scene& s = sharedScene();
    s.reset();
    const QDir backups(s.backups());
    const int before = backups.entryList({QStringLiteral("*.ztk")}, QDir::Files).size();
    auto run = s.start({QStringLiteral("backup"), QStringLiteral("--all"),
                        QStringLiteral("--scheduled"), QStringLiteral("--to"), s.backups()},
                       QStringLiteral("inject=renameat2:delay_exit=2000000"));
    QElapsedTimer waited;
    waited.start();
    while (backups.entryList({QStringLiteral("*.ztk")}, QDir::Files).size() == before &&
           waited.elapsed() < 120000)
        QThread::msleep(20);
    int moved = 0;
    for (const QString& guid : {s.listedA, s.listedB}) {
        const AdminRun m =
            s.admin({QStringLiteral("edit"), guid, QStringLiteral("--folder"), s.elsewhere()});
        EXPECT_TRUE(m.code == 0 || m.code == 5) << m.code << m.err.toStdString();
        moved += m.code == 0 ? 1 : 0;
    }
    EXPECT_GE(moved, 1);
    const AdminRun b = run->wait();
    EXPECT_EQ(b.code, 0) << b.out.toStdString() << b.err.toStdString();
    for (const QString& line : b.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        EXPECT_TRUE(QFileInfo(line.trimmed()).isFile()) << line.toStdString();
    EXPECT_EQ(s.admin({QStringLiteral("list")}).code, 0);
    EXPECT_TRUE(s.violations().isEmpty()) << s.violations().join('\n').toStdString();
}

}  // namespace
}  // namespace ds::test::crash
