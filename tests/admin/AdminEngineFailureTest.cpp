// What the engine or the disk reports reaches the administrator in Chinese, with the exit status
// its code calls for; a full disk is a message, not an error report.
#include <QDirIterator>

#include "AdminFixture.h"
#include "platform/db/Connection.h"
#include "support/SmallDisk.h"

using namespace ds;
using namespace ds::test;

namespace {

// None of the engine's English sentences reaches the user.
void expectNoEngineEnglish(const QString& err) {
    for (const char* english : {"file is not a database", "malformed", "disk is full",
                                "constraint failed", "Trigger says no", "No space left"})
        EXPECT_FALSE(err.contains(QLatin1String(english))) << english << "\n" << err.toStdString();
}

QStringList filesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QFileInfo(it.next()).fileName();
    files.sort();
    return files;
}

}  // namespace

TEST_F(AdminCliTest, AFileThatIsNoDatabaseIsCalledSoAndExitsDamaged) {
    const QString junk = folder.file(QStringLiteral("junk.zth"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'z'));
    }
    const AdminRun r = run({QStringLiteral("verify"), junk});
    EXPECT_EQ(r.code, 6) << r.err.toStdString();
    EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("不是数据库文件")))
        << r.out.toStdString() << r.err.toStdString();
    expectNoEngineEnglish(r.out + r.err);
}

TEST_F(AdminCliTest, AForeignTriggerThatRefusesIsCalledForeignAndExitsDamaged) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString path = folder.file(QStringLiteral("DataBook/DataSheets/总店.zth"));
    {
        auto c = db::Connection::openUnchecked(path, false);
        c->executeScript(
            QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON System_DataSheet "
                           "BEGIN SELECT RAISE(ABORT, 'Trigger says no'); END"));
    }
    const AdminRun r =
        run({QStringLiteral("edit"), guid, QStringLiteral("--name"), QStringLiteral("总店二")});
    EXPECT_EQ(r.code, 6) << r.err.toStdString();
    // The sheet's file is named (under the name the edit was giving it), not the data book it
    // was attached to while the change was made.
    EXPECT_TRUE(r.err.contains(QStringLiteral("数据文件“") +
                               folder.file(QStringLiteral("DataBook/DataSheets/"))))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("中有不属于账套的触发器"))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("DataBook.ztb"))) << r.err.toStdString();
    expectNoEngineEnglish(r.err);
    EXPECT_EQ(entry(guid).value("name").toString(), QStringLiteral("总店"));
    EXPECT_TRUE(QFileInfo::exists(path));
    // verify does not call such a sheet sound.
    const AdminRun v = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(v.code, 6) << v.out.toStdString();
    EXPECT_TRUE(v.out.contains(QStringLiteral("触发器“refuse”"))) << v.out.toStdString();
}

// The undo of a deletion that meets a full disk said "错误号 61" in an error report; a backup
// into a full folder named the engine's English.
TEST_F(AdminCliTest, AFullDiskIsAMessageNamingTheFolder) {
    SmallDisk disk(512 * 1024);
    if (!disk.ready()) GTEST_SKIP() << "mounting a small disk needs root";
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"),
                                     {QStringLiteral("--folder"), disk.path()});
    const QString backups = disk.file(QStringLiteral("backups"));
    QDir().mkpath(backups);
    ASSERT_EQ(run({QStringLiteral("--yes"), QStringLiteral("delete"), guid}).code, 0);
    ASSERT_EQ(entry(guid).value("state").toString(), QStringLiteral("recycled"));
    disk.fill();
    const QStringList before = filesUnder(disk.path());

    const AdminRun undo = run({QStringLiteral("undo"), guid});
    EXPECT_EQ(undo.code, 1) << undo.err.toStdString();
    EXPECT_TRUE(undo.err.contains(QStringLiteral("【磁盘已满】磁盘已满")))
        << undo.err.toStdString();
    EXPECT_TRUE(undo.err.contains(disk.path())) << undo.err.toStdString();
    EXPECT_FALSE(undo.err.contains(QStringLiteral("错误报告"))) << undo.err.toStdString();
    expectNoEngineEnglish(undo.err);
    EXPECT_EQ(entry(guid).value("state").toString(), QStringLiteral("recycled"));
    EXPECT_EQ(filesUnder(disk.path()), before);  // nothing half-made left on the disk

    // A sheet elsewhere, backed up into the full folder.
    const QString other = createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    const AdminRun backup = run({QStringLiteral("backup"), other, QStringLiteral("--to"), backups});
    EXPECT_EQ(backup.code, 1) << backup.err.toStdString();
    EXPECT_TRUE(backup.err.contains(QStringLiteral("磁盘已满"))) << backup.err.toStdString();
    EXPECT_TRUE(backup.err.contains(backups)) << backup.err.toStdString();
    EXPECT_FALSE(backup.err.contains(QStringLiteral("错误报告"))) << backup.err.toStdString();
    expectNoEngineEnglish(backup.err);
    EXPECT_EQ(filesUnder(disk.path()), before);
}
