// The record of backups in the data book, and the progress a backup reports.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupLog.h"
#include "dbtools/DBTool.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

class BackupLogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        QDir().mkpath(p.file("backups"));
        sheet = p.file("DataBook/DataSheets/总店.zth");
        QDir().mkpath(p.file("DataBook/DataSheets"));
        p.createMinimalDataSheet(sheet);
        auto c = db::Connection::openUnchecked(sheet, false);
        c->executeScript(
            "CREATE TABLE System_DataSheet (DataSheetID INTEGER PRIMARY KEY, GUID TEXT, Name TEXT);"
            "INSERT INTO System_DataSheet (GUID, Name) VALUES ('ABCDEF0123456789ABCDEF0123456789',"
            " '总店');"
            "CREATE TABLE softwareInfo (version TEXT, proVersion TEXT);"
            "INSERT INTO softwareInfo VALUES ('3.2', '');"
            "CREATE TABLE filler (x BLOB); INSERT INTO filler VALUES (zeroblob(3000000));");
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString sheet;
    const QString guid = QStringLiteral("ABCDEF0123456789ABCDEF0123456789");
};

TEST_F(BackupLogTest, EveryWrittenBackupIsRecordedInTheDataBook) {
    p.createDataBook();
    DBTool tool;
    const QString first = tool.BakupLocalMDBDatabase(sheet, p.file("backups/a.ztk"));
    const QString second = tool.BakupLocalMDBDatabase(sheet, p.file("backups/b.ztk"));
    ASSERT_FALSE(second.isEmpty()) << host.texts().join("\n").toStdString();

    const auto entries = BackupLog::ForSheet(guid.toLower());  // case ignored
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, second);  // newest first
    EXPECT_EQ(entries[1].path, first);
    for (const auto& e : entries) {
        EXPECT_EQ(e.sheetGuid, guid);
        EXPECT_EQ(e.verified, std::optional<bool>(true));
        EXPECT_EQ(e.size, QFileInfo(e.path).size());
        EXPECT_LE(qAbs(e.time.secsTo(QDateTime::currentDateTime())), 60);
    }
    const auto latest = BackupLog::LatestBySheet();
    ASSERT_EQ(latest.size(), 1);
    EXPECT_EQ(latest.value(guid), entries[0].time);
}

TEST_F(BackupLogTest, FailedBackupOrMissingDataBookLeavesNoRecord) {
    DBTool tool;
    // No data book: the backup is written, only not recorded.
    EXPECT_FALSE(tool.BakupLocalMDBDatabase(sheet, p.file("backups/a.ztk")).isEmpty());
    EXPECT_TRUE(BackupLog::LatestBySheet().isEmpty());

    p.createDataBook();
    EXPECT_THROW(tool.BakupLocalMDBDatabase(sheet, p.file("no-such-folder/a.ztk")), AppError);
    EXPECT_TRUE(BackupLog::ForSheet(guid).empty());
    EXPECT_EQ(host.progressDepth, 0);  // progress ended on the failure too
}

TEST_F(BackupLogTest, BackupReportsItsPagesAsProgress) {
    p.createDataBook();
    DBTool tool;
    ASSERT_FALSE(tool.BakupLocalMDBDatabase(sheet, p.file("backups/a.ztk")).isEmpty());
    ASSERT_EQ(host.progress.size(), 1u);
    const auto& r = host.progress.front();
    EXPECT_EQ(r.caption, QStringLiteral("正在备份账套..."));
    // The pages copied, up to all of them; then a busy bar while the copy is checked.
    std::vector<std::pair<qint64, qint64>> pages;
    for (const auto& st : r.steps)
        if (st.second > 0) pages.push_back(st);
    ASSERT_FALSE(pages.empty());
    EXPECT_TRUE(std::is_sorted(pages.begin(), pages.end()));
    EXPECT_GT(pages.back().second, 500);  // pages of a 3 MB file
    EXPECT_EQ(pages.back().first, pages.back().second);
    EXPECT_EQ(r.steps.back(), std::make_pair(qint64(0), qint64(0)));
    EXPECT_EQ(r.texts.last(), QStringLiteral("正在检查备份副本..."));
    EXPECT_TRUE(r.ended);
    EXPECT_EQ(host.progressDepth, 0);
}

}  // namespace
