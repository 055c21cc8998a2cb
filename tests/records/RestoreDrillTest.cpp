// Restore drills: the newest backup of a sheet restored into a scratch place, opened as a data
// sheet and its rows counted against the backup's own; the outcome kept in the backup record.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "dbtools/ZstdFile.h"
#include "platform/Clock.h"
#include "platform/ErrorCodes.h"
#include "platform/db/Connection.h"
#include "records/RestoreDrill.h"
#include "support/BackupSheets.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

namespace ds::records {
namespace {

class RestoreDrillTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        p.createDataBook();
        backups = p.file("backups");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        sheet = p.file("DataBook/DataSheets/总店.zth");
        guid = test::RegisterBlankSheet(sheet, "总店", "001");
        other = test::RegisterBlankSheet(p.file("DataBook/DataSheets/分店.zth"), "分店", "002");
        test::SetMarker(sheet, "第一代");
    }

    // A backup of the sheet written as the window writes it, at `when`.
    QString backup(const QString& path, const QDateTime& when) {
        Clock::Override at(when);
        DBTool tool;
        return tool.BakupLocalMDBDatabase(path, backups + "/" + QFileInfo(path).baseName() + "_" +
                                                    when.toString("yyyyMMddHHmmss") + ".ztk");
    }

    QStringList sheetFolder() { return test::FolderEntries(p.file("DataBook/DataSheets")); }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString backups, sheet, guid, other;
    const QDateTime t0 = QDateTime(QDate(2026, 3, 1), QTime(2, 30));
};

void overwrite(const QString& file, qint64 at, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(at);
    f.write(bytes);
}

TEST_F(RestoreDrillTest, SoundAndDamagedBackups) {
    struct Case {
        const char* name;
        std::function<void(const QString& backupFile)> spoil;
        bool passes;
        int32_t error;
        QString reason;  // the start of it
    };
    const std::vector<Case> cases = {
        {"plain copy", [](const QString&) {}, true, 0, {}},
        {"compressed archive",
         [](const QString& f) {
             const QString packed = f + ".zst";
             ZstdFile::compress(f, packed, 3);
             QFile::remove(f);
             QFile::rename(packed, f);
         },
         true,
         0,
         {}},
        {"cut short", [](const QString& f) { QFile(f).resize(QFileInfo(f).size() / 2 + 100); },
         false, ErrNo::FileMissingOrNotDb, "文件不完整"},
        {"a page overwritten",
         [](const QString& f) { overwrite(f, 4096 * 3, QByteArray(4096, '\x5a')); }, false,
         ErrNo::FileMissingOrNotDb, "未通过完整性检查"},
        {"a table dropped",
         [](const QString& f) {
             auto c = db::Connection::openUnchecked(f, false);
             c->executeScript("DROP TABLE s_QryClassConfig;");
         },
         false, ErrNo::FileMissingOrNotDb, ""},
        {"another sheet's backup",
         [this](const QString& f) {
             QFile::remove(f);
             QFile::copy(p.file("DataBook/DataSheets/分店.zth"), f);
         },
         false, ErrNo::FileMissingOrNotDb, "这是另一个账套"},
        {"removed", [](const QString& f) { QFile::remove(f); }, false, ErrNo::FileNotFound,
         "备份文件不存在"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = backup(sheet, t0.addDays(n++));
        ASSERT_FALSE(file.isEmpty());
        c.spoil(file);
        const QStringList before = sheetFolder();

        const DrillResult r = DrillBackup(guid, file);
        EXPECT_EQ(r.passed(), c.passes) << r.summary().toStdString();
        EXPECT_EQ(r.error, c.error);
        EXPECT_TRUE(r.reason.startsWith(c.reason)) << r.reason.toStdString();
        if (c.passes) {
            // Every table of the template, counted on both sides; the marker row among them.
            EXPECT_GT(r.tables.size(), 20u);
            for (const auto& t : r.tables)
                EXPECT_EQ(t.restored, t.inBackup) << t.name.toStdString();
            EXPECT_TRUE(r.summary().startsWith("通过：")) << r.summary().toStdString();
        } else {
            EXPECT_EQ(r.summary(), "未通过：" + r.reason);
        }
        // Nothing of the scratch place is left behind.
        EXPECT_EQ(sheetFolder(), before);
        // The outcome is in the record of that backup.
        bool found = false;
        for (const auto& e : BackupLog::list(guid)) {
            if (e.path != QFileInfo(file).absoluteFilePath()) continue;
            found = true;
            EXPECT_EQ(e.drillOk, c.passes);
            EXPECT_EQ(e.drillResult, r.summary());
            EXPECT_EQ(e.drillTime, r.when);
        }
        EXPECT_TRUE(found);
    }
}

TEST_F(RestoreDrillTest, TheNewestBackupIsDrilledAndTheListKnowsWhichSheetsAreOverdue) {
    EXPECT_EQ(DrillSheet(guid).outcome, DrillResult::Outcome::NoBackup);
    EXPECT_EQ(DrillSheet(guid).reason, "没有可演练的备份");
    EXPECT_TRUE(BackupLog::SheetsWithBackups().isEmpty());

    const QDateTime now = QDateTime::currentDateTime();
    backup(sheet, now.addDays(-20));
    const QString newest = backup(sheet, now.addDays(-2));
    backup(p.file("DataBook/DataSheets/分店.zth"), now.addDays(-1));

    // A stray file named like a backup, newer but unreadable, is no sheet's to drill.
    {
        QFile stray(backups + "/岱衡软件数据备份文件_未知_" + now.toString("yyyyMMdd-HHmmss") +
                    dataBookCtler::BackupDataSheetFileExt());
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("not a data sheet");
        stray.close();
        ASSERT_EQ(BackupHistory::FindBackups(guid).front().path, stray.fileName());  // listed
    }
    const DrillResult r = DrillSheet(guid);
    EXPECT_TRUE(r.passed()) << r.summary().toStdString();
    EXPECT_EQ(r.backupPath, newest);
    const auto drilled = BackupLog::LatestDrilledBySheet();
    ASSERT_EQ(drilled.size(), 1);  // the other sheet was backed up, never drilled
    EXPECT_EQ(drilled.value(guid.toUpper()).date(), now.addDays(-2).date());
    EXPECT_EQ(BackupLog::SheetsWithBackups(), (QSet<QString>{guid.toUpper(), other.toUpper()}));

    // The age is that of the backup, against the option (default 7 days).
    EXPECT_EQ(DrillMaxAgeDays(), 7);
    EXPECT_FALSE(DrillOverdue(drilled.value(guid.toUpper()), now));
    EXPECT_TRUE(DrillOverdue(drilled.value(guid.toUpper()), now.addDays(6)));
    EXPECT_TRUE(DrillOverdue(QDateTime(), now));
    SetDrillMaxAgeDays(30);
    EXPECT_FALSE(DrillOverdue(drilled.value(guid.toUpper()), now.addDays(6)));

    // A later drill that fails takes the sheet's proof away.
    QFile(newest).resize(1000);
    EXPECT_FALSE(DrillSheet(guid).passed());
    EXPECT_FALSE(BackupLog::LatestDrilledBySheet().contains(guid.toUpper()));
}

TEST(RestoreDrillRows, ARestoreThatLostOrGainedRowsFails) {
    const TableRows backup = {{"productDes", 120}, {"SystemSet", 40}, {"stockProduct", 0}};
    struct Case {
        const char* name;
        TableRows restored;
        QString reason;  // empty: passes
    };
    const std::vector<Case> cases = {
        {"every row back", {{"stockProduct", 0}, {"systemset", 40}, {"productDes", 120}}, {}},
        {"an extra table is no loss",
         {{"productDes", 120}, {"SystemSet", 40}, {"stockProduct", 0}, {"extra", 3}},
         {}},
        {"rows lost",
         {{"productDes", 119}, {"SystemSet", 40}, {"stockProduct", 0}},
         "行数不符：表 productDes 备份中 120 行，恢复后 119 行"},
        {"rows gained and a table missing",
         {{"productDes", 120}, {"SystemSet", 41}},
         "行数不符：表 SystemSet 备份中 40 行，恢复后 41 行；表 stockProduct "
         "在恢复出的账套中不存在"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DrillResult r = CompareRows(DrillResult{}, backup, c.restored);
        EXPECT_EQ(r.passed(), c.reason.isEmpty());
        EXPECT_EQ(r.reason, c.reason);
        ASSERT_EQ(r.tables.size(), 3u);
        if (r.passed()) EXPECT_EQ(r.summary(), "通过：3 个表，共 160 行");
    }
    EXPECT_EQ(CompareRows(DrillResult{}, {}, {}).reason, "行数不符：备份中没有任何表");
}

}  // namespace
}  // namespace ds::records
