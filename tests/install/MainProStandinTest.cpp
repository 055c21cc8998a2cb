// The launcher against the installed main-program stand-in: the data-sheet path arrives as one
// argument whatever it holds, and the stand-in's version record reads as the suite's does.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include "app/AppState.h"
#include "app/MainPro.h"
#include "app/VersionStuff.h"
#include "platform/fs/InUseLock.h"
#include "support/FakeUserHost.h"
#include "support/ProgramState.h"
#include "support/TempProgramFolder.h"

namespace ds {
namespace {

class InstalledMainProgram : public ::testing::Test {
  protected:
    void SetUp() override { p.install(); }
    void TearDown() override { qunsetenv("MAINPRO_STAY_SECONDS"); }
    // The stand-in starts detached: wait for its log line, bounded, then read it.
    QByteArray waitForLog() {
        QFile log(p.file("mainpro.log"));
        QDeadlineTimer limit(20000);
        while (!limit.hasExpired()) {
            if (log.open(QIODevice::ReadOnly)) {
                const QByteArray b = log.readAll();
                log.close();
                if (b.endsWith('\n')) return b;
            }
            QThread::msleep(20);
        }
        return {};
    }

    test::ProgramState state;  // first: it outlives the other members
    test::TempProgramFolder p;
    test::FakeUserHost host;
    MainPro mainPro;
};

TEST_F(InstalledMainProgram, VersionRecordOfTheStandInReads) {
    const VersionRecord r = ReadVersionRecord(p.file("Marlow.exe"));
    EXPECT_EQ(r.strucVersion, "1.0");
    EXPECT_EQ(r.fileVersion, "6.1.0.0");
    EXPECT_EQ(r.productVersion, "6.1.0.0");
    EXPECT_EQ(r.fileFlags, "");
    EXPECT_EQ(r.fileOS, "NT-Win32");
    EXPECT_EQ(r.fileType, "App");
    EXPECT_EQ(r.fileSubtype, "");
    EXPECT_EQ(mainPro.MainProVersion(), "6.1.0.0");
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(InstalledMainProgram, PathWithBlanksQuotesAndShellSyntaxArrivesAsOneArgument) {
    QDir().mkpath(p.file("my sheets"));
    const QString sheet =
        p.file("my sheets/总店 \"A\" it's; $(touch pwned) `touch pwned2` & | > x.zth");
    struct Case {
        int kind;
        bool debug;
        const char* program;
        QByteArray tail;
    };
    const Case cases[] = {{0, false, "Marlow.exe", "\n"},
                          {0, true, "Marlow.exe", "\t-Debug\n"},
                          {3, false, "Wexford.exe", "\n"}};
    for (const Case& c : cases) {
        QFile::remove(p.file("mainpro.log"));
        gMainProKind = c.kind;
        gDebugMode = c.debug;
        ASSERT_TRUE(mainPro.ExecuteMainPro(sheet));
        EXPECT_EQ(waitForLog(), sheet.toUtf8() + c.tail) << c.program;
    }
    // Only Wexford.exe counts in a client installation.
    QFile::remove(p.file("Wexford.exe"));
    gMainProKind = 3;
    EXPECT_FALSE(mainPro.ExecuteMainPro(sheet));
    EXPECT_EQ(host.last().text, "在 " + p.path() + " 文件夹中未发现主程序 Wexford.exe");
    EXPECT_FALSE(QFile::exists(p.file("pwned")));
    EXPECT_FALSE(QFile::exists(p.file("pwned2")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned")));
}

TEST_F(InstalledMainProgram, MissingProgramNamesTheFolderAndTheExecutable) {
    QFile::remove(p.file("Marlow.exe"));
    EXPECT_FALSE(mainPro.ExecuteMainPro(p.file("a.zth")));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, "在 " + p.path() + " 文件夹中未发现主程序 Marlow.exe");
    EXPECT_EQ(host.last().title, "系统警告");
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    EXPECT_EQ(mainPro.MainProVersion(), QString());
}

TEST_F(InstalledMainProgram, StandInHoldsTheInUseLockWhileItStays) {
    const QString sheet = p.file("DataBook/DataSheets/in use.zth");
    ASSERT_TRUE(QFile::copy(p.file("DataBook/DataSheetTmpls/blank.ztt"), sheet));
    EXPECT_FALSE(InUseLock::isInUse(sheet));
    qputenv("MAINPRO_STAY_SECONDS", "10");
    ASSERT_TRUE(mainPro.ExecuteMainPro(sheet));
    ASSERT_FALSE(waitForLog().isEmpty());  // written once the lock is held
    EXPECT_TRUE(InUseLock::isInUse(sheet));
    InUseLock mine;
    EXPECT_FALSE(mine.acquire(sheet, true));
    EXPECT_TRUE(mine.acquire(sheet, false));  // readers share it
}

}  // namespace
}  // namespace ds
