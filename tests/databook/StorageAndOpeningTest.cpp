// Folder tree, path rules, the three opens and the probes, and repair by compaction.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "databook/ops/FileModule.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/fs/InUseLock.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

}  // namespace

TEST(PathRules, NormaliseAndJoin) {
    struct Case {
        QString in;
        QString out;
    };
    for (const auto& c : {Case{"a//b///c", "a/b/c"}, Case{"\\\\server\\share", "/server/share"},
                          Case{"a\\b/c", "a/b/c"}, Case{"", ""}})
        EXPECT_EQ(NormalizeSlashes(c.in), c.out) << c.in.toStdString();
    EXPECT_EQ(PathJoin("C", "x.zth"), "");
    EXPECT_EQ(PathJoin("/", "x.zth"), "");
    EXPECT_EQ(PathJoin("/data/", "x.zth"), "/data/x.zth");
    EXPECT_EQ(PathJoin(" /data//sheets ", "x.zth"), "/data/sheets/x.zth");
}

TEST(StorageLayout, FoldersAreMadeOnDemandAndStaleSettingFallsBack) {
    test::TempProgramFolder p;
    dataBookCtler ctl;
    const QString root = QFileInfo(p.path()).canonicalFilePath() + "/DataBook";
    EXPECT_EQ(ctl.DataSaveRootFolder(), root);
    EXPECT_EQ(ctl.DataRecyclerFolder(), root + "/Recycler");
    EXPECT_EQ(ctl.DBTemplateFilesFolder(), root + "/DataSheetTmpls");
    EXPECT_EQ(ctl.DBFilesFolder(), root + "/DataSheets");
    EXPECT_TRUE(QFileInfo(root + "/DataSheets").isDir());

    QDir().mkpath(p.file("mine"));
    ctl.SaveDBFileFolder("  " + p.file("mine") + " ");
    EXPECT_EQ(ctl.DBFilesFolder(), p.file("mine"));
    ctl.SaveDBFileFolder(p.file("not-there"));  // ignored
    QDir(p.file("mine")).removeRecursively();
    QDir(root + "/DataSheets").removeRecursively();
    EXPECT_EQ(ctl.DBFilesFolder(), root + "/DataSheets");
    EXPECT_TRUE(QFileInfo(root + "/DataSheets").isDir());
    EXPECT_EQ(Settings::get("DataCfg", "DataSheetDftPath"), p.file("mine"));  // stale value stays

    EXPECT_EQ(ctl.DBBlankTmplFilePath(), "");
    EXPECT_FALSE(ctl.IsDBBlankTmplExits());
    EXPECT_EQ(ctl.DBBlankTmplFileDefaultPath(), root + "/DataSheetTmpls/blank.ztt");
    writeFile(ctl.DBBlankTmplFileDefaultPath(), "x");
    EXPECT_EQ(ctl.DBBlankTmplFilePath(), root + "/DataSheetTmpls/blank.ztt");
}

TEST(OpeningDatabases, ProbesAcceptValidFilesAndExplainBrokenOnes) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    test::FakeUserHost host;
    dataBookCtler ctl;
    const QString good = p.createMinimalDataSheet(p.file("good.zth"));
    EXPECT_TRUE(ctl.IsEftDataSheetFile(good));  // empty s_QryClassConfig is fine
    EXPECT_TRUE(host.messages.empty());

    writeFile(p.file("random.zth"), QByteArray(8192, '\x5a'));
    writeFile(p.file("truncated.zth"), readAll(good).left(100));
    {
        auto c = db::Connection::openUnchecked(p.file("noprobe.zth"), true);
        c->executeScript("CREATE TABLE other (x INTEGER)");
        c->execute(QStringLiteral("PRAGMA application_id = %1").arg(WorkgroupId::DataSheet));
    }
    const QString notDb = "指定的数据文件不存在或者数据文件被破坏！系统无法启动";
    struct Case {
        QString file;
        QString reason;
    };
    for (const auto& c : {Case{"random.zth", notDb}, Case{"truncated.zth", notDb},
                          Case{"noprobe.zth", "找不到输入表或查询“s_QryClassConfig”。"}}) {
        host.clear();
        EXPECT_FALSE(ctl.IsEftDataSheetFile(p.file(c.file)));
        ASSERT_EQ(host.messages.size(), 1u) << c.file.toStdString();
        EXPECT_EQ(host.last().text,
                  "验证账套:" + p.file(c.file) + " 有效性时出错。\r\n\r\n" + c.reason);
        EXPECT_EQ(host.last().title, "错误");
        EXPECT_EQ(host.last().icon, MsgIcon::Critical);
    }
    host.clear();
    EXPECT_FALSE(ctl.IsEftDataSheetFile(p.file("missing.zth")));
    EXPECT_TRUE(host.messages.empty());
}

TEST(OpeningDatabases, ADataBookReplacedByAnotherFileIsNamed) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    test::FakeUserHost host;
    p.createDataBook();
    dataBookCtler ctl;
    ASSERT_NE(ctl.OpenDataBook(), nullptr);
    writeFile(ctl.DataBookFullPath(), "这不是账套库，只是一段文字。\n");
    try {
        ctl.OpenDataBook();
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), OpenError::MissingOrDamaged);
        EXPECT_EQ(e.description(),
                  "指定的数据文件不存在或者数据文件被破坏！系统无法启动\r\n\r\n账套库文件：" +
                      ctl.DataBookFullPath());
        EXPECT_TRUE(e.source().endsWith(".dataBookCtler.OpenDataBook"));
    }
}

TEST(OpeningDatabases, CredentialsAndWorkgroupFiles) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    test::FakeUserHost host;
    dataBookCtler ctl;
    const QString good = p.createMinimalDataSheet(p.file("good.zth"));
    p.createDataBook();

    EXPECT_NE(ctl.OpenDataSheet(good), nullptr);
    EXPECT_NE(ctl.OpenDataBook(), nullptr);
    try {  // the data book's account does not open a data sheet
        Settings::set("Security", "DataSheetPassword", "wrong");
        ctl.OpenDataSheet(good);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNoBase + 4);
        EXPECT_EQ(e.description(), "没有权限");
        EXPECT_TRUE(e.source().endsWith(".dataBookCtler.OpenDataSheet"));
    }
    Settings::remove("Security", "DataSheetPassword");

    QFile::remove(p.file("DataBook/DataBook.ztw"));
    EXPECT_EQ(ctl.OpenDataBook(), nullptr);
    const QString wg = ctl.DataSaveRootFolder() + "/DataBook.ztw";
    EXPECT_EQ(host.last().text, wg + " 系统文件 " + wg + " 丢失，无法打开指定账套文件 " + p.path() +
                                    "/DataBook/DataBook.ztb");
    EXPECT_EQ(host.last().title, "系统文件丢失");

    EXPECT_EQ(ctl.OpenDataSheet(p.file("nothing.zth")), nullptr);
    EXPECT_EQ(host.last().text, "指定的账套文件 " + p.file("nothing.zth") + " 不存在");
    EXPECT_EQ(host.last().title, "文件丢失");
    EXPECT_EQ(host.last().icon, MsgIcon::Exclamation);

    EXPECT_EQ(
        ctl.GetOLEDBProviderStr("/d/x.zth"),
        "Provider=Microsoft.Jet.OLEDB.4.0;User ID=rorovozedi;Password=370958;Data Source=/d/x.zth;"
        "Persist Security Info=TRUE;Jet OLEDB:System database=" +
            ctl.DataSaveRootFolder() + "/DataSheet.ztw;");
}

TEST(RepairDataSheet, CompactsInPlaceAndNeverLosesTheOriginal) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    test::FakeUserHost host;
    dataBookCtler ctl;
    const QString f = p.createMinimalDataSheet(p.file("sheet.zth"));
    {
        auto c = db::Connection::openUnchecked(f, false);
        c->executeScript(
            "CREATE TABLE big (id INTEGER PRIMARY KEY, pad TEXT);"
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i < 2000)"
            " INSERT INTO big (pad) SELECT hex(randomblob(200)) FROM n;"
            "DELETE FROM big WHERE id % 2 = 0;");
    }
    const qint64 before = QFileInfo(f).size();
    ASSERT_TRUE(ctl.FixDataSheet(f));
    EXPECT_LT(QFileInfo(f).size(), before);
    EXPECT_EQ(ctl.OpenDataSheet(f)->scalar("SELECT count(*) FROM big").toInt(), 1000);
    EXPECT_EQ(QDir(p.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0);
    EXPECT_EQ(host.busyDepth, 0);

    // In use: the in-use message, and the file is untouched.
    const QByteArray bytes = readAll(f);
    {
        InUseLock held;
        ASSERT_TRUE(held.acquire(f, false));
        EXPECT_FALSE(ctl.FixDataSheet(f));
    }
    EXPECT_EQ(
        host.last().text,
        "无法修复 “" + f + "”: 文件正在使用中。\r\n\r\n关闭使用这个文件的岱衡程序，重新试一次。");
    EXPECT_EQ(host.last().title, "无法完成修复");
    EXPECT_EQ(readAll(f), bytes);

    // Not a database: the failure message, the file untouched, no temporary left behind.
    writeFile(p.file("junk.zth"), QByteArray(5000, 'j'));
    EXPECT_FALSE(ctl.FixDataSheet(p.file("junk.zth")));
    EXPECT_TRUE(host.last().text.startsWith("修复失败\r\n\r\n"));
    EXPECT_EQ(host.last().title, "错误");
    EXPECT_EQ(readAll(p.file("junk.zth")), QByteArray(5000, 'j'));
    EXPECT_EQ(QDir(p.path()).entryList(QDir::Files | QDir::Hidden).filter(".tmp").size(), 0);
}

TEST(FixVersionFormat, TwoDigitParts) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const auto& c : {Case{"1", "01"}, Case{"10.2", "10.02"}, Case{"", ""},
                          Case{"3.1.12", "03.01.12"}, Case{"123.4", "123.04"}})
        EXPECT_EQ(dataBookCtler::FixVersionFormat(c.in), c.out) << c.in;
}
