// Backups with retention, restore, repair and verify through the executable, and the retention
// rules themselves.
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "AdminFixture.h"
#include "admin/BackupRetention.h"

namespace ds::test {
namespace {

using admin::IsStampedBackupOf;
using admin::PruneStampedBackups;
using admin::StampedBackupFileName;
using admin::StampedBackups;

const QString kBuilt = QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2.ztk");

void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

TEST(BackupRetention, OnlyTheExactStampedFormMatches) {
    struct Case {
        QString name;
        bool matches;
    } cases[] = {
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500.ztk"), true},
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500-3.ztk"), true},
        {kBuilt, false},  // the manager's own backup, not made by this scheme
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-2315.ztk"), false},
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500.ztk.bak"), false},
        {QStringLiteral("x岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500.ztk"), false},
        {QStringLiteral("岱衡软件数据备份文件_总店二_V6.1.0.0_DB3.2_20261212-231500.ztk"), false},
        {QStringLiteral(
             "岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500_DB3.2_20261212-231500.ztk"),
         false},
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3x2_20261212-231500.ztk"),
         false},  // "." is literal
        {QStringLiteral("岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_20261212-231500-0.ztk"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsStampedBackupOf(c.name, kBuilt), c.matches) << c.name.toStdString();
}

TEST(BackupRetention, SameSecondGetsACounterAndPruningKeepsTheNewest) {
    QTemporaryDir dir;
    const QDateTime t1(QDate(2026, 12, 10), QTime(23, 0, 0));
    const QDateTime t2(QDate(2026, 12, 11), QTime(23, 0, 0));
    QStringList made;
    for (const QDateTime& t : {t1, t2, t2}) {
        const QString name = StampedBackupFileName(kBuilt, t, dir.path());
        touch(dir.filePath(name));
        made << dir.filePath(name);
    }
    EXPECT_TRUE(made[2].endsWith(QStringLiteral("_20261211-230000-2.ztk")));
    touch(dir.filePath(kBuilt));
    touch(dir.filePath(QStringLiteral("readme.txt")));

    EXPECT_EQ(StampedBackups(dir.path(), kBuilt), (QStringList{made[2], made[1], made[0]}));
    QStringList failed;
    EXPECT_EQ(PruneStampedBackups(dir.path(), kBuilt, 2, &failed), QStringList{made[0]});
    EXPECT_TRUE(failed.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(kBuilt)));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("readme.txt"))));
    EXPECT_TRUE(PruneStampedBackups(dir.path(), kBuilt, 0).isEmpty());  // never everything
    EXPECT_EQ(StampedBackups(dir.path(), kBuilt).size(), 2);
}

TEST_F(AdminCliTest, BackupKeepTwoLeavesTwoAndTouchesNothingElse) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString other = createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    const QString dir = backupFolder();
    ASSERT_EQ(run({QStringLiteral("backup"), other, QStringLiteral("--to"), dir}).code, 0);
    const QStringList foreign{
        dir + QStringLiteral("/notes.txt"),
        dir + QStringLiteral("/岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2.ztk"),
        dir + QStringLiteral("/岱衡软件数据备份文件_总店_V6.1.0.0_DB3.2_手工.ztk")};
    for (const QString& f : foreign) touch(f);

    QStringList written;
    for (int i = 0; i < 3; ++i) {
        const AdminRun r = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), dir,
                                QStringLiteral("--keep"), QStringLiteral("2")});
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        written << r.out.trimmed();
        EXPECT_TRUE(QFileInfo(written.last()).isFile());
    }
    EXPECT_FALSE(QFileInfo::exists(written[0]));
    EXPECT_TRUE(QFileInfo::exists(written[1]));
    EXPECT_TRUE(QFileInfo::exists(written[2]));
    for (const QString& f : foreign) EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    const QStringList all = QDir(dir).entryList(QDir::Files);
    EXPECT_EQ(all.size(), 2 + 3 + 1)
        << all.join(' ').toStdString();  // the other sheet's backup stays

    // Each backup is a usable data sheet.
    const AdminRun v = run({QStringLiteral("verify"), written[2]});
    EXPECT_EQ(v.code, 0) << v.err.toStdString();
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("正常\t") + written[2]));
}

TEST_F(AdminCliTest, BackupAllUsesTheDefaultBackupFolderFromSettings) {
    createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    EXPECT_EQ(run({QStringLiteral("backup"), QStringLiteral("--all")}).code, 2);  // no folder known
    const QString dir = backupFolder();
    {
        QFile ini(settings);
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(QStringLiteral("[dbCfg]\nBackupDeftPath=%1\n").arg(dir).toUtf8());
    }
    const AdminRun r = run({QStringLiteral("backup"), QStringLiteral("--all")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.split('\n', Qt::SkipEmptyParts).size(), 2);
    EXPECT_EQ(QDir(dir).entryList(QDir::Files).size(), 2);
}

TEST_F(AdminCliTest, RestoreABackupAfterPermanentDeletion) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun b =
        run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    const QString backup = b.out.trimmed();

    // While the sheet is registered its name is taken.
    const AdminRun clash = run({QStringLiteral("restore"), backup});
    EXPECT_EQ(clash.code, 4);
    EXPECT_TRUE(clash.err.contains(QStringLiteral("已包含一个名为“总店.zth”的账套")))
        << clash.err.toStdString();

    ASSERT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--permanent"),
                   QStringLiteral("--yes")})
                  .code,
              0);
    const AdminRun r = run({QStringLiteral("restore"), backup});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.trimmed(), guid);
    const QJsonObject o = entry(guid);
    EXPECT_EQ(o.value("name").toString(), QStringLiteral("总店"));
    EXPECT_EQ(o.value("code").toString(), QStringLiteral("001"));
    EXPECT_EQ(o.value("path").toString(),
              folder.file(QStringLiteral("DataBook/DataSheets/总店.zth")));
    EXPECT_TRUE(QFileInfo::exists(backup));  // the backup stays as it was
    EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);
}

TEST_F(AdminCliTest, CorruptedCopyIsReportedByVerifyAndRefusedByRestore) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun b =
        run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(b.code, 0);
    const QString bad = folder.file(QStringLiteral("backups/bad.ztk"));
    ASSERT_TRUE(QFile::copy(b.out.trimmed(), bad));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 3 * 4096);
        f.seek(f.size() / 2);
        f.write(QByteArray(8192, '\xA5'));
    }
    const AdminRun v = run({QStringLiteral("verify"), bad});
    EXPECT_EQ(v.code, 6) << v.out.toStdString();
    EXPECT_TRUE(v.out.startsWith(QStringLiteral("损坏\t") + bad)) << v.out.toStdString();

    const AdminRun r = run({QStringLiteral("--yes"), QStringLiteral("restore"), bad});
    EXPECT_EQ(r.code, 6);
    EXPECT_TRUE(r.err.contains(QStringLiteral("已损坏，无法用于恢复"))) << r.err.toStdString();

    // The registered sheets themselves are fine.
    const AdminRun all = run({QStringLiteral("verify"), QStringLiteral("--all")});
    EXPECT_EQ(all.code, 0) << all.out.toStdString();
    EXPECT_TRUE(all.out.startsWith(QStringLiteral("正常\t")));
}

TEST_F(AdminCliTest, RepairByGuidAndByFile) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const AdminRun r = run({QStringLiteral("repair"), guid});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("修复完成")));
    EXPECT_EQ(
        run({QStringLiteral("repair"), folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"))})
            .code,
        0);
    EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);
}

}  // namespace
}  // namespace ds::test
