#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "platform/Settings.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;

namespace {

const QString kPrefix = "岱衡软件数据备份文件_";

class BackupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        QDir().mkpath(p.file("sheets"));
        QDir().mkpath(p.file("backups"));
        sheet = makeSheet(p.file("sheets/总店.zth"), " 总店 ", "3.2", "");
    }

    QString makeSheet(const QString& path, const QString& name, const QString& dbVersion,
                      const QString& proVersion, bool softwareRow = true) {
        p.createMinimalDataSheet(path);
        auto c = db::Connection::openUnchecked(path, false);
        c->executeScript(
            "CREATE TABLE System_DataSheet (DataSheetID INTEGER PRIMARY KEY, Name TEXT);"
            "CREATE TABLE softwareInfo (version TEXT, proVersion TEXT);"
            "CREATE TABLE bills (id INTEGER PRIMARY KEY, memo TEXT);");
        c->execute("INSERT INTO System_DataSheet (Name) VALUES (?)", {name});
        if (softwareRow)
            c->execute("INSERT INTO softwareInfo (version, proVersion) VALUES (?, ?)",
                       {dbVersion, proVersion});
        return path;
    }

    std::unique_ptr<db::Connection> open(const QString& path) {
        return dataBookCtler().OpenDataSheet(path);
    }
    int bills(const QString& path) {
        return open(path)->scalar("SELECT count(*) FROM bills").toInt();
    }
    static QByteArray bytes(const QString& path) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QStringList backupFolderEntries() {
        return QDir(p.file("backups")).entryList(QDir::Files | QDir::Hidden);
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString sheet;
};

}  // namespace

TEST_F(BackupTest, GentBackupFileNameFromNameAndVersions) {
    struct Case {
        QString name, dbVersion, proVersion;
        bool softwareRow;
        QString want;
    } cases[] = {
        {" 总店 ", "3.2", "", true, kPrefix + "总店_DB3.2.ztk"},
        {"总店", " 3.2 ", " 6.1 ", true, kPrefix + "总店_V6.1_DB3.2.ztk"},
        {"总店", "", "", false, kPrefix + "总店_DB.ztk"},
        {"../../etc/a\\b", "1", "", true,
         kPrefix + ".._.._etc_a_b_DB1.ztk"},  // stays one file name
    };
    int i = 0;
    for (const auto& c : cases) {
        const QString f = makeSheet(p.file(QString("sheets/n%1.zth").arg(i++)), c.name, c.dbVersion,
                                    c.proVersion, c.softwareRow);
        EXPECT_EQ(DBTool::GentBackupFileName(*open(f)), c.want);
    }

    const QString bare = p.createMinimalDataSheet(p.file("sheets/bare.zth"));
    try {
        DBTool::GentBackupFileName(*open(bare));
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith("获取备份文件名出错\r\n"));
        EXPECT_TRUE(e.source().endsWith(".DBTool.GentBackupFileName"));
    }
}

TEST_F(BackupTest, BackupWhileAnotherConnectionWritesHoldsEveryCommittedRow) {
    {
        // Big enough for the page copy to take several steps.
        auto c = open(sheet);
        db::Transaction t(*c);
        for (int i = 0; i < 6000; ++i)
            c->execute("INSERT INTO bills (memo) VALUES (?)", {QString(400, QChar('x'))});
        t.commit();
    }
    auto writer = open(sheet);
    DBTool tool;
    QStringList events;
    int steps = 0;
    tool.PreparingBackupData = [&] { events << "prepare"; };
    tool.CompletedBackupData = [&] { events << "done"; };
    tool.BackuppingData = [&] {
        if (steps++ < 3)  // each write makes the copy start again from a consistent state
            for (int i = 0; i < 10; ++i)
                writer->execute("INSERT INTO bills (memo) VALUES (?)", {QString("w%1").arg(i)});
    };
    const QString target = p.file("backups/b.ztk");
    EXPECT_EQ(tool.BakupLocalMDBDatabase(sheet, target), target);
    EXPECT_GT(steps, 4);
    EXPECT_EQ(events, QStringList({"prepare", "done"}));
    EXPECT_TRUE(dataBookCtler().IsEftDataSheetFile(target));
    EXPECT_EQ(bills(target), 6030);
    EXPECT_EQ(bills(target), bills(sheet));
    EXPECT_TRUE(DBTool::CheckRestoreFile(target));
    EXPECT_EQ(backupFolderEntries(), QStringList({"b.ztk"}));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(BackupTest, ExistingBackupIsKeptOnNoAndReplacedOnYes) {
    const QString target = p.file("backups/b.ztk");
    DBTool tool;
    ASSERT_EQ(tool.BakupLocalSQLDatabase(sheet, target), target);
    EXPECT_TRUE(host.messages.empty());  // nothing to ask about yet
    const QByteArray before = bytes(target);
    open(sheet)->execute("INSERT INTO bills (memo) VALUES ('new')");

    host.boxAnswers = {MsgAnswer::No};
    EXPECT_EQ(tool.BakupLocalSQLDatabase(sheet, target), "");
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.last().text, "是否将最新数据同步到已有备份文件中？");
    EXPECT_EQ(host.last().title, "系统提示");
    EXPECT_EQ(host.last().icon, MsgIcon::Question);
    EXPECT_EQ(host.last().buttons, MsgButtons::YesNo);
    EXPECT_EQ(bytes(target), before);

    host.boxAnswers = {MsgAnswer::Yes};
    EXPECT_EQ(tool.BakupLocalSQLDatabase(sheet, target), target);
    EXPECT_EQ(bills(target), 1);
    EXPECT_EQ(backupFolderEntries(), QStringList({"b.ztk"}));
}

TEST_F(BackupTest, FailedBackupLeavesTheOldFileAndNoLeftovers) {
    const QString target = p.file("backups/b.ztk");
    DBTool tool;
    tool.BakupLocalMDBDatabase(sheet, target);
    const QByteArray before = bytes(target);

    QFile junk(p.file("sheets/junk.zth"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(8192, 'j'));
    junk.close();
    try {
        tool.BakupLocalMDBDatabase(junk.fileName(), target);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_TRUE(e.source().endsWith(".DBTool.BakupLocalMDBDatabase"))
            << e.source().toStdString();
    }
    EXPECT_EQ(bytes(target), before);
    EXPECT_EQ(backupFolderEntries(), QStringList({"b.ztk"}));
    EXPECT_EQ(host.busyDepth, 0);
}

TEST_F(BackupTest, BackupCommandAsksForAFolderAndNeverReplacesAnEarlierBackup) {
    DBTool tool;
    host.folderAnswers = {""};  // cancelled: nothing written, nothing remembered
    EXPECT_EQ(tool.BackupDataSheet(sheet, "总店"), "");
    EXPECT_EQ(DBTool::BackupDefaultPath(), "");

    host.folderAnswers = {p.file("backups")};
    const QString first = tool.BackupDataSheet(sheet, "总店");
    // Stamped with the moment it was made.
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith(kPrefix + "总店_DB3.2_"))
        << first.toStdString();
    EXPECT_EQ(QFileInfo(first).absolutePath(), p.file("backups"));
    EXPECT_EQ(DBTool::BackupDefaultPath(), p.file("backups"));
    EXPECT_EQ(Settings::get("dbCfg", "BackupDeftPath"), p.file("backups"));
    EXPECT_EQ(host.last().text, "账套“总店”已备份到文件：\r\n\r\n" + first);
    EXPECT_EQ(host.last().icon, MsgIcon::Information);
    EXPECT_EQ(host.busyDepth, 0);

    // Second time: the dialog opens at the remembered folder; a second file, the first untouched.
    const QByteArray before = bytes(first);
    open(sheet)->execute("INSERT INTO bills (memo) VALUES ('new')");
    host.clear();
    host.folderAnswers = {p.file("backups")};
    const QString second = tool.BackupDataSheet(sheet, "总店");
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_EQ(host.messages.front().kind, test::RecordedMessage::Folder);
    EXPECT_EQ(host.messages.front().text, p.file("backups"));
    EXPECT_EQ(bytes(first), before);
    EXPECT_EQ(bills(second), bills(first) + 1);

    // A data sheet that is not one: a clear failure message.
    host.clear();
    const QString bare = p.createMinimalDataSheet(p.file("sheets/bare.zth"));
    EXPECT_EQ(tool.BackupDataSheet(bare, "空白", p.file("backups")), "");
    EXPECT_TRUE(
        host.last().text.startsWith("备份账套“空白”失败。\r\n\r\n原因：获取备份文件名出错"));
    EXPECT_EQ(host.last().icon, MsgIcon::Critical);
}

TEST_F(BackupTest, CheckRestoreFileRefusesDamagedAndForeignFiles) {
    const QString target = p.file("backups/b.ztk");
    {
        auto c = open(sheet);
        db::Transaction t(*c);
        for (int i = 0; i < 500; ++i)
            c->execute("INSERT INTO bills (memo) VALUES (?)", {QString(400, QChar('x'))});
        t.commit();
    }
    DBTool().BakupLocalMDBDatabase(sheet, target);
    ASSERT_TRUE(DBTool::CheckRestoreFile(target));

    QFile f(target);
    f.open(QIODevice::ReadWrite);
    f.seek(3 * 4096);  // inside the table's pages
    f.write(QByteArray(4096 * 4, '\x5a'));
    f.close();
    EXPECT_FALSE(DBTool::CheckRestoreFile(target));
    EXPECT_TRUE(host.last().text.startsWith("备份文件“" + target + "”已损坏，无法用于恢复。"));

    const QString foreign = p.file("backups/foreign.ztk");
    db::Connection::openUnchecked(foreign, true)
        ->executeScript("CREATE TABLE s_QryClassConfig (QryClassConfigID INTEGER)");
    EXPECT_FALSE(DBTool::CheckRestoreFile(foreign));  // not of this workgroup
    EXPECT_FALSE(DBTool::CheckRestoreFile(p.file("backups/none.ztk")));
    EXPECT_EQ(host.last().title, "文件丢失");
}

// An export of a file sheet is the same checked copy a backup is, never over an earlier file: a
// name taken goes to the next candidate, and nothing of the copy is left beside it.
TEST_F(BackupTest, ExportOfAFileSheetIsACheckedCopyAtTheFirstFreeName) {
    open(sheet)->execute("INSERT INTO bills (memo) VALUES ('x')");
    const auto candidate = [&](int n) { return p.file(QString("backups/导出%1.ztk").arg(n)); };
    QFile taken(candidate(1));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("an earlier file");
    taken.close();
    const QString written = DBTool().ExportSheet(sheet, candidate);
    EXPECT_EQ(written, QFileInfo(candidate(2)).absoluteFilePath());
    EXPECT_EQ(bytes(candidate(1)), QByteArray("an earlier file"));
    EXPECT_TRUE(dataBookCtler().IsEftDataSheetFile(written));
    EXPECT_EQ(bills(written), 1);
    EXPECT_EQ(backupFolderEntries(), QStringList({"导出1.ztk", "导出2.ztk"}));
    EXPECT_THROW(DBTool().ExportSheet(p.file("sheets/无.zth"), candidate), AppError);
    EXPECT_EQ(backupFolderEntries().size(), 2);
}
