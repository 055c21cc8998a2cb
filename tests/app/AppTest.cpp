#include <gtest/gtest.h>

#include <QFile>

#include "app/AppState.h"
#include "app/MainPro.h"
#include "app/VersionStuff.h"
#include "app/modGlobal.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;

TEST(SqlDateLiteral, MonthFirstWithoutLeadingZeros) {
    const QDateTime t(QDate(2025, 3, 4), QTime(14, 5, 9));
    const QDateTime midnight(QDate(2025, 12, 31), QTime(0, 0, 0));
    EXPECT_EQ(SqlDateLiteral(t, false, false), "#3/4/2025 14:5:9#");
    EXPECT_EQ(SqlDateLiteral(t, true, false), "#3/4/2025#");
    EXPECT_EQ(SqlDateLiteral(t, true, true), "'3/4/2025'");
    EXPECT_EQ(SqlDateLiteral(midnight, false, false), "#12/31/2025 0:0:0#");
}

TEST(VersionRecord, FormatsEveryField) {
    FixedFileInfo i;
    i.strucVersion = 0x00010000;
    i.fileVersionMS = (6u << 16) | 1;
    i.fileVersionLS = (2u << 16) | 30;
    i.productVersionMS = (6u << 16) | 0;
    i.productVersionLS = 7;
    i.fileFlags = 0x3;
    i.fileOS = 0x40004;
    i.fileType = 1;
    const auto r = FormatVersionRecord(i);
    EXPECT_EQ(r.strucVersion, "1.0");
    EXPECT_EQ(r.fileVersion, "6.1.2.30");
    EXPECT_EQ(r.productVersion, "6.0.0.7");
    EXPECT_EQ(r.fileFlags, "Debug PreRel");
    EXPECT_EQ(r.fileOS, "NT-Win32");
    EXPECT_EQ(r.fileType, "App");
    EXPECT_EQ(r.fileSubtype, "");
    i.fileType = 3;
    i.fileSubtype = 10;
    i.fileFlags = 0;
    i.fileOS = 7;
    EXPECT_EQ(FormatVersionRecord(i).fileSubtype, "Comm drv");
    EXPECT_EQ(FormatVersionRecord(i).fileFlags, "");
    EXPECT_EQ(FormatVersionRecord(i).fileOS, "Unknown");
    i.fileSubtype = 11;
    EXPECT_EQ(FormatVersionRecord(i).fileSubtype, "");
}

TEST(VersionRecord, MissingOrBrokenBlockShowsItsMessage) {
    test::TempProgramFolder p;
    test::FakeUserHost host;
    QFile none(p.file("none.exe"));
    none.open(QIODevice::WriteOnly);
    none.write("no version here");
    none.close();
    QFile broken(p.file("broken.exe"));
    broken.open(QIODevice::WriteOnly);
    broken.write(QByteArray("VS_VERSION_INFO\0", 16) + QByteArray(60, '\0'));
    broken.close();
    EXPECT_TRUE(ReadVersionRecord(p.file("none.exe")).productVersion.isEmpty());
    EXPECT_TRUE(ReadVersionRecord(p.file("broken.exe")).productVersion.isEmpty());
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].text, "不能获取主程序的版本信息");
    EXPECT_EQ(host.messages[1].text, "获取主程序的版本信息时出错");
    EXPECT_EQ(host.messages[1].title, "系统提示");
}

TEST(MainPro, LooksOnlyForTheKindsExecutable) {
    test::TempProgramFolder p;
    test::FakeUserHost host;
    QFile f(p.file("Marlow.exe"));
    f.open(QIODevice::WriteOnly);
    f.close();
    MainPro mp;
    EXPECT_TRUE(mp.IsMainProFileExits(0));
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(mp.IsMainProFileExits(3));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, "在 " + p.path() + " 文件夹中未发现主程序 Wexford.exe");
    EXPECT_EQ(host.last().title, "系统警告");
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    EXPECT_FALSE(mp.IsMainProFileExits(9));
    EXPECT_EQ(host.last().text, "在 " + p.path() + " 文件夹中未发现主程序 ");
}

TEST(WorkgroupFilePath, ChoosesOnceAndCaches) {
    test::TempProgramFolder p;
    gWorkgroupFile.clear();
    EXPECT_EQ(WorkgroupFilePath(), p.path() + "/data/Secured.mdw");
    p.createWorkgroups();
    QFile f(p.file("CCorvid.exe"));
    f.open(QIODevice::WriteOnly);
    f.close();
    EXPECT_EQ(WorkgroupFilePath(), p.path() + "/data/Secured.mdw");  // cached
    gWorkgroupFile.clear();
    EXPECT_EQ(WorkgroupFilePath(), p.path() + "/DataBook/LinkDataSheet.ztw");
    gWorkgroupFile.clear();
}

TEST(ShowErrorMessage, PromptReasonAndSource) {
    test::FakeUserHost host;
    const AppError e(5, "a.b.c", "原因文本");
    ShowErrorMessage("  ", true, e);
    EXPECT_EQ(host.last().text, "程序出现未知错误\r\n\r\n原因:原因文本\r\n错误源:a.b.c");
    EXPECT_EQ(host.last().title, "系统警告");
    ShowErrorMessage("提示", false, e);
    EXPECT_EQ(host.last().text, "提示\r\n\r\n原因:原因文本");
}

// The top-level handlers: what the program did not expect goes to the error report; a full or
// failing disk is told in a message naming where, with its number noted.
TEST(ReportError, AFullOrFailingDiskIsAMessageAndTheRestAReport) {
    test::FakeUserHost host;
    struct Case {
        int32_t number;
        test::RecordedMessage::Kind kind;
        const char* title;
    };
    const Case cases[] = {
        {ErrNo::DiskFull, test::RecordedMessage::Box, "磁盘已满"},
        {ErrNo::DiskIoError, test::RecordedMessage::Box, "磁盘错误"},
        {ErrNo::CommandError, test::RecordedMessage::ErrorReport, ""},
        {ErrNo::FileMissingOrNotDb, test::RecordedMessage::ErrorReport, ""},
    };
    for (const auto& c : cases) {
        host.clear();
        AppError e(c.number, "FileOps", "磁盘已满：文件夹“/srv/a”所在的磁盘没有剩余空间。");
        e.setEngineText("No space left on device");
        ReportError(e, "DataSheet", "UndoDel");
        ASSERT_EQ(host.messages.size(), 1u) << c.number;
        EXPECT_EQ(host.last().kind, c.kind) << c.number;
        EXPECT_EQ(host.last().title, QString::fromUtf8(c.title)) << c.number;
        if (c.kind == test::RecordedMessage::Box) {
            EXPECT_EQ(host.last().text, e.description());
            EXPECT_EQ(host.failures, std::vector<int32_t>{c.number});
        } else {
            EXPECT_EQ(host.last().errorSource, "FileOps.DataSheet.UndoDel");
        }
    }
}
