// The record of backups in the data book and the history built from it and from the files in
// the backup folders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "platform/db/Connection.h"
#include "support/BackupSheets.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

class BackupHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        p.createDataBook();
        backups = p.file("backups");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        guid = test::RegisterBlankSheet(p.file("DataBook/DataSheets/总店.zth"), "总店", "001");
        other = test::RegisterBlankSheet(p.file("DataBook/DataSheets/分店.zth"), "分店", "002");
    }

    QString backupOf(const QString& name, const QString& folder, const QDateTime& when) {
        const QString sheet = p.file("DataBook/DataSheets/" + name + ".zth");
        QString builder;
        {
            dataBookCtler ctl;
            builder = DBTool::GentBackupFileName(*ctl.OpenDataSheet(sheet));
        }
        DBTool tool;
        const QString written = tool.BakupLocalMDBDatabase(
            sheet, folder + "/" + StampedBackupFileName(builder, when, folder));
        // Recorded as if it had been written at that moment.
        BackupLog::record(name == "总店" ? guid : other, written, when, QFileInfo(written).size(),
                          true);
        return written;
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString backups, guid, other;
};

TEST_F(BackupHistoryTest, EveryBackupIsRecordedOncePerFileAndTheNewestComesFirst) {
    const QString a = backupOf("总店", backups, QDateTime(QDate(2026, 3, 1), QTime(2, 30)));
    const QString b = backupOf("总店", backups, QDateTime(QDate(2026, 3, 2), QTime(2, 30)));
    backupOf("分店", backups, QDateTime(QDate(2026, 3, 2), QTime(2, 30)));
    // Writing a file again replaces its row; a later record is the newest.
    const QDateTime later = QDateTime(QDate::currentDate().addDays(1), QTime(1, 0));
    ASSERT_TRUE(BackupLog::record(guid, a, later, 7, false));

    const auto rows = BackupLog::list(guid.toLower());  // GUIDs compare without case
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].path, a);
    EXPECT_EQ(rows[0].time, later);
    EXPECT_EQ(rows[0].size, 7);
    EXPECT_EQ(rows[0].verified, std::optional<bool>(false));
    EXPECT_EQ(rows[1].path, b);
    EXPECT_EQ(rows[1].verified, std::optional<bool>(true));  // checked as it was written
    EXPECT_EQ(rows[1].size, QFileInfo(b).size());
    EXPECT_EQ(BackupLog::newest(guid)->path, a);
    EXPECT_FALSE(BackupLog::newest("NOSUCHGUID").has_value());
}

TEST_F(BackupHistoryTest, ADataBookMadeBeforeTheRecordGetsItsTable) {
    {
        auto c = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        c->executeScript("DROP TABLE backupLog;");
    }
    EXPECT_TRUE(BackupLog::list(guid).empty());
    EXPECT_TRUE(
        BackupLog::record(guid, backups + "/x.ztk", QDateTime::currentDateTime(), 1, std::nullopt));
    ASSERT_EQ(BackupLog::list(guid).size(), 1u);
    EXPECT_FALSE(BackupLog::list(guid)[0].verified.has_value());
}

TEST_F(BackupHistoryTest, HistoryFindsUnrecordedFilesOfTheSheetAndNothingElse) {
    const QString recorded = backupOf("总店", backups, QDateTime(QDate(2026, 3, 1), QTime(2, 30)));
    // Elsewhere, recorded: its folder is searched as well.
    const QString elsewhere = p.file("usb");
    QDir().mkpath(elsewhere);
    const QString far = backupOf("总店", elsewhere, QDateTime(QDate(2026, 2, 1), QTime(9, 0)));
    // Copied in by hand, under the manager's unstamped name and under an older name of the sheet.
    const QString plain = backups + "/岱衡软件数据备份文件_总店_DB3.2.ztk";
    const QString renamed = elsewhere + "/岱衡软件数据备份文件_旧名字_DB3.2_20260101-080000.ztk";
    QFile::copy(recorded, plain);
    QFile::copy(recorded, renamed);
    {
        QFile f(plain);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime(QDate(2026, 1, 15), QTime(12, 0)),
                      QFileDevice::FileModificationTime);
    }
    // Another sheet's backup, a damaged file and a file of another kind.
    backupOf("分店", backups, QDateTime(QDate(2026, 3, 3), QTime(2, 30)));
    const QString damaged = backups + "/岱衡软件数据备份文件_总店_DB3.2_20260304-023000.ztk";
    {
        QFile f(damaged);
        f.open(QIODevice::WriteOnly);
        f.write("not a database at all");
    }
    QFile::copy(recorded, backups + "/notes.zth");
    QFile::remove(far);  // pruned: its record stays, the history does not show it
    const QString far2 = backupOf("总店", elsewhere, QDateTime(QDate(2026, 2, 2), QTime(9, 0)));

    const auto found = BackupHistory::FindBackups(guid);
    QStringList paths;
    for (const auto& f : found) paths << f.path;
    EXPECT_EQ(paths, (QStringList{damaged, recorded, far2, plain, renamed}))
        << paths.join('\n').toStdString();
    EXPECT_EQ(found[0].verified, std::optional<bool>(false));  // unreadable
    EXPECT_EQ(found[1].verified, std::optional<bool>(true));
    EXPECT_FALSE(found[3].recorded);
    EXPECT_FALSE(found[3].verified.has_value());
    EXPECT_EQ(found[3].time, QDateTime(QDate(2026, 1, 15), QTime(12, 0)));  // last modified
    EXPECT_EQ(found[4].time, QDateTime(QDate(2026, 1, 1), QTime(8, 0)));    // from the name
}

TEST_F(BackupHistoryTest, VerifyingAgainRecordsTheResultForThisSheetOnly) {
    const QString good = backupOf("总店", backups, QDateTime(QDate(2026, 3, 1), QTime(2, 30)));
    const QString copy = backups + "/岱衡软件数据备份文件_总店_DB3.2.ztk";
    QFile::copy(good, copy);
    EXPECT_EQ(BackupHistory::VerifyAndRecord(copy, guid), QString());
    EXPECT_EQ(BackupLog::newest(guid)->verified, std::optional<bool>(true));

    const QString foreign = backupOf("分店", backups, QDateTime(QDate(2026, 3, 1), QTime(2, 30)));
    EXPECT_EQ(BackupHistory::VerifyAndRecord(foreign, guid),
              "这是另一个账套（" + other + "）的备份");
    for (const auto& e : BackupLog::list(guid)) EXPECT_NE(e.path, foreign);

    {
        QFile f(copy);
        f.open(QIODevice::ReadWrite);
        f.seek(3 * 4096);  // inside the tables' pages
        f.write(QByteArray(4096 * 4, '\x5a'));
    }
    EXPECT_TRUE(BackupHistory::VerifyAndRecord(copy, guid).startsWith("未通过完整性检查"));
    for (const auto& e : BackupLog::list(guid)) {
        if (e.path == copy) {
            EXPECT_EQ(e.verified, std::optional<bool>(false));
        }
    }
    EXPECT_EQ(BackupHistory::VerifyBackup(backups + "/gone.ztk"), "备份文件不存在");
}

}  // namespace
