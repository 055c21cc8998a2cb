// drill and backup-report as a script runs them, and the alert a failed scheduled run leaves.
#include <QFile>
#include <QSettings>

#include "AdminFixture.h"

namespace ds::test {
namespace {

using AdminRecordsTest = AdminCliTest;

TEST_F(AdminRecordsTest, DrillsAfterABackupOnTheirOwnAndTheRegisterOfThem) {
    const QString shop = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    const AdminRun b = run({"backup", shop, "--to", backupFolder(), "--drill"});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    const QStringList written = b.out.trimmed().split('\n');
    ASSERT_EQ(written.size(), 2) << b.out.toStdString();  // the backup's path, then its drill
    const QString file = written[0];
    EXPECT_TRUE(written[1].startsWith("总店\t通过：")) << written[1].toStdString();
    EXPECT_TRUE(written[1].endsWith("\t" + file));

    // 分店 has no backup to drill: not found, and the others are drilled all the same.
    const AdminRun all = run({"drill", "--all"});
    EXPECT_EQ(all.code, 3);
    EXPECT_TRUE(all.out.contains("分店\t没有可演练的备份\n")) << all.out.toStdString();
    EXPECT_TRUE(all.out.contains("总店\t通过：")) << all.out.toStdString();

    // A damaged backup fails its drill as a damaged file.
    QFile(file).resize(QFileInfo(file).size() / 2 + 10);
    const AdminRun damaged = run({"drill", shop});
    EXPECT_EQ(damaged.code, 6);
    EXPECT_TRUE(damaged.out.startsWith("总店\t未通过：文件不完整")) << damaged.out.toStdString();
    EXPECT_EQ(run({"drill"}).code, 2);
    EXPECT_EQ(run({"drill", "NOSUCHGUID"}).code, 3);

    // The register on standard output, into a CSV file and into a PDF.
    const AdminRun csv = run({"backup-report", "--since", "2000-01-01"});
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    const QStringList lines = csv.out.split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("001,总店," + shop + ",")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",账套文件副本,存在,通过,未通过,")) << lines[1].toStdString();
    ASSERT_EQ(run({"backup-report", shop, "--csv", folder.file("register.csv")}).code, 0);
    QFile f(folder.file("register.csv"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));  // as on standard output
    EXPECT_EQ(QString::fromUtf8(bytes), csv.out);
    EXPECT_EQ(run({"backup-report", "--until", "2000-01-01"}).out.count("\r\n"), 1);

    const AdminRun pdf = run({"backup-report", "--all", "--pdf", folder.file("register.pdf")});
    ASSERT_EQ(pdf.code, 0) << pdf.err.toStdString();
    QFile p(folder.file("register.pdf"));
    ASSERT_TRUE(p.open(QIODevice::ReadOnly));
    EXPECT_TRUE(p.read(5) == "%PDF-");
    EXPECT_GT(p.size(), 2000);

    // Dates and destinations refused by name.
    EXPECT_EQ(run({"backup-report", "--since", "3月1日"}).code, 2);
    EXPECT_EQ(run({"backup-report", "--since", "2026-03-02", "--until", "2026-03-01"}).code, 2);
    const AdminRun nowhere = run({"backup-report", "--csv", folder.file("gone/r.csv")});
    EXPECT_EQ(nowhere.code, 3);
    EXPECT_TRUE(nowhere.err.contains("无法写入文件“" + folder.file("gone/r.csv") + "”"));
}

TEST_F(AdminRecordsTest, AFailedScheduledRunLeavesAnAlertForTheListWindow) {
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    ASSERT_EQ(run({"backup", "--all", "--to", backupFolder(), "--scheduled", "--drill"}).code, 0);
    EXPECT_FALSE(QSettings(settings, QSettings::IniFormat).contains("RunAlerts/Pending"));

    const AdminRun r =
        run({"backup", "--all", "--to", folder.file("no-such-folder"), "--scheduled"});
    EXPECT_EQ(r.code, 3);
    const QString pending =
        QSettings(settings, QSettings::IniFormat).value("RunAlerts/Pending").toString();
    EXPECT_TRUE(pending.contains("\"what\":\"自动备份\"")) << pending.toStdString();
    EXPECT_TRUE(pending.contains("已备份 0 个账套；未找到账套、文件或文件夹"))
        << pending.toStdString();
}

}  // namespace
}  // namespace ds::test
