// The backup register: every backup of the sheets in a period, with its check, drill and second
// copy, as CSV an inspector opens in a spreadsheet program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "platform/Clock.h"
#include "platform/db/Connection.h"
#include "records/BackupRegister.h"
#include "records/RestoreDrill.h"
#include "support/BackupSheets.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

namespace ds::records {
namespace {

class BackupRegisterTest : public ::testing::Test {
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

    // A backup named as the window names them, written at `when`.
    QString backup(const QString& name, const QDateTime& when) {
        const QString sheet = p.file("DataBook/DataSheets/" + name + ".zth");
        QString builder;
        {
            dataBookCtler ctl;
            builder = DBTool::GentBackupFileName(*ctl.OpenDataSheet(sheet));
        }
        Clock::Override at(when);
        DBTool tool;
        return tool.BakupLocalMDBDatabase(
            sheet, backups + "/" + StampedBackupFileName(builder, when, backups));
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString backups, guid, other;
};

TEST_F(BackupRegisterTest, EveryBackupOfThePeriodWithItsCheckDrillAndSecondCopyAsCsv) {
    const QString feb = backup("总店", QDateTime(QDate(2026, 2, 27), QTime(2, 30)));
    const QString m1 = backup("总店", QDateTime(QDate(2026, 3, 1), QTime(2, 30)));
    const QString m2 = backup("总店", QDateTime(QDate(2026, 3, 2), QTime(2, 30)));
    const QString m3 = backup("总店", QDateTime(QDate(2026, 3, 3), QTime(2, 30)));
    backup("分店", QDateTime(QDate(2026, 3, 2), QTime(3, 0)));
    ASSERT_TRUE(DrillBackup(guid, m2).passed());
    // A pruned backup stays in the register; a damaged one fails its drill.
    QFile::remove(m1);
    QFile(m3).resize(5000);
    ASSERT_FALSE(DrillBackup(guid, m3).passed());
    // What the second copy records: the copy, read back equal.
    ASSERT_TRUE(BackupLog::setSecondCopy(m2, true, "/mnt/nas/备份,副本.ztk"));
    // A backup file the record never knew, found in the backup folder.
    const QString unrecorded =
        backups + "/" + QFileInfo(m2).fileName().replace("20260302", "20260310");
    ASSERT_TRUE(QFile::copy(m2, unrecorded));

    const RegisterPeriod march{QDate(2026, 3, 1), QDate(2026, 3, 31)};
    const auto rows = BuildRegister({{guid, "总店", "001"}, {other, "分店", "002"}}, march);
    QStringList seen;
    for (const auto& r : rows)
        seen << r.sheet.code + " " + r.time.toString("MM-dd") + " " + r.kind + " " +
                    (r.fileThere ? "存在" : "已删除") + " " + r.verified + " " + r.drill + " " +
                    r.secondCopy;
    // The cut-short file cannot say whose it is: the history lists it for every sheet, unchecked.
    EXPECT_EQ(seen, (QStringList{
                        "001 03-10 账套文件副本 存在 未校验 未演练 无",
                        "001 03-03 账套文件副本 存在 通过 未通过 无",
                        "001 03-02 账套文件副本 存在 通过 通过 /mnt/nas/备份,副本.ztk（校验通过）",
                        "001 03-01 — 已删除 通过 未演练 无",
                        "002 03-03 账套文件副本 存在 未通过 未演练 无",
                        "002 03-02 账套文件副本 存在 通过 未演练 无",
                    }))
        << seen.join("\n").toStdString();
    EXPECT_TRUE(rows[1].drillResult.startsWith("未通过：文件不完整"))
        << rows[0].drillResult.toStdString();

    // The CSV: byte-order mark, one header line, CRLF, quoted where a comma stands.
    const QByteArray csv = RegisterCsv(rows);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(csv.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 8);  // header, six rows, the empty rest after the last CRLF
    EXPECT_EQ(lines[0],
              "账套代号,账套名称,账套GUID,备份时间,备份文件,大小（字节）,类型,文件状态,"
              "校验,恢复演练,演练时间,演练结果,异地副本");
    EXPECT_EQ(lines[7], "");
    EXPECT_TRUE(lines[3].startsWith("001,总店," + guid + ",2026-03-02 02:30:00," + m2 + "," +
                                    QString::number(QFileInfo(m2).size()) +
                                    ",账套文件副本,存在,通过,通过,"))
        << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(",\"/mnt/nas/备份,副本.ztk（校验通过）\""))
        << lines[3].toStdString();

    // Written whole to a file; an unwritable place is refused by name.
    QString error;
    ASSERT_TRUE(WriteRegisterCsv(rows, p.file("register.csv"), error));
    QFile f(p.file("register.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), csv);
    EXPECT_FALSE(WriteRegisterCsv(rows, p.file("no-such-folder/register.csv"), error));
    EXPECT_TRUE(error.startsWith("无法写入文件“" + p.file("no-such-folder/register.csv") + "”"));

    // Periods open on one side; the February backup only in its own.
    EXPECT_EQ(BuildRegister({{guid, "总店", "001"}}, {QDate(), QDate(2026, 2, 28)}).size(), 1u);
    EXPECT_EQ(BuildRegister({{guid, "总店", "001"}}, {}).size(), 5u);
    EXPECT_EQ((RegisterPeriod{QDate(2026, 3, 1), QDate()}.text()), "2026-03-01 至 至今");
    EXPECT_EQ(RegisterPeriod{}.text(), "全部");
    (void)feb;
}

}  // namespace
}  // namespace ds::records
