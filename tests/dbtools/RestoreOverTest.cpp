// Restoring a backup over the data sheet it was made of.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupRetention.h"
#include "dbtools/DBTool.h"
#include "dbtools/RestoreOver.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"
#include "platform/fs/InUseLock.h"
#include "support/BackupSheets.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;
using test::Marker;
using test::SetMarker;

namespace {

class RestoreOverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        p.createDataBook();
        backups = p.file("backups");
        QDir().mkpath(backups);
        DBTool::SaveBackupDefaultPath(backups);
        sheet = p.file("DataBook/DataSheets/总店.zth");
        guid = test::RegisterBlankSheet(sheet, "总店", "001");
        SetMarker(sheet, "yesterday");
        backup = DBTool().BakupLocalMDBDatabase(sheet, backups + "/yesterday.ztk");
        SetMarker(sheet, "today");
        registration = test::BookRegistration(guid);
        host.clear();
    }

    QStringList backupFiles() { return test::FolderEntries(backups); }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString backups, sheet, guid, backup, registration;
};

TEST_F(RestoreOverTest, TheBackupsDataReplaceTheSheetsBehindAVerifiedSafetyCopy) {
    // Renamed and re-coded after the backup: the registration stays as it is now.
    {
        auto book = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        book->execute("UPDATE System_DataSheet SET Name='总店新', Code='009' WHERE GUID=?", {guid});
        auto own = db::Connection::openUnchecked(sheet, false);
        own->execute("UPDATE System_DataSheet SET Name='总店新', Code='009'");
    }
    registration = test::BookRegistration(guid);
    const auto permissionsBefore = QFile::permissions(sheet);
    const QString oldFile = FileOps::fileId(sheet);

    const RestoreOverResult r = RestoreOverDataSheet(backup, guid);
    ASSERT_EQ(r.status, RestoreOverStatus::Done) << host.texts().join('\n').toStdString();
    EXPECT_EQ(Marker(sheet), "yesterday");
    EXPECT_EQ(test::BookRegistration(guid), registration);
    EXPECT_EQ(test::OwnRegistration(sheet), registration);  // the file says the same
    EXPECT_EQ(QFile::permissions(sheet), permissionsBefore);
    EXPECT_EQ(BackupHistory::VerifyBackup(sheet, guid), QString());

    // The replaced data are in the backup folder, verified and recorded.
    ASSERT_TRUE(r.safetyCopy.startsWith(backups + "/岱衡软件数据备份文件_总店新_"));
    EXPECT_EQ(Marker(r.safetyCopy), "today");
    EXPECT_EQ(BackupLog::newest(guid)->path, r.safetyCopy);
    EXPECT_EQ(BackupLog::newest(guid)->verified, std::optional<bool>(true));
    EXPECT_EQ(test::FolderEntries(p.file("DataBook/DataSheets")), QStringList{"总店.zth"});
    // Not a second copy: the replaced file itself, under a name that says what it is, counted
    // among the sheet's generations.
    EXPECT_EQ(FileOps::fileId(r.safetyCopy), oldFile);
    EXPECT_NE(FileOps::fileId(sheet), oldFile);
    EXPECT_TRUE(BackupHistory::IsSafetyCopy(r.safetyCopy));
    const QString name = QFileInfo(r.safetyCopy).fileName();
    const QString builder = name.section("_恢复前_", 0, 0) + ".ztk";
    EXPECT_TRUE(IsStampedBackupOf(name, builder)) << name.toStdString();
    QStringList labelled;
    for (const BackupFile& b : BackupHistory::FindBackups(guid))
        if (b.safetyCopy) labelled << b.path;
    EXPECT_EQ(labelled, QStringList{r.safetyCopy});

    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(host.messages[0].text,
              "用备份文件“yesterday.ztk”替换账套“总店新”的全部数据吗？\r\n\r\n"
              "替换之前，当前的数据会先备份到“" +
                  backups + "”并经过校验。");
    EXPECT_EQ(host.messages[1].text,
              "账套“总店新”已恢复为备份文件“yesterday.ztk”中的数据。"
              "\r\n\r\n恢复前的数据已保存到：\r\n" +
                  r.safetyCopy);
}

// A backup folder on another file system cannot take a second name of the sheet's file: the
// replaced data are copied there, checked and recorded.
TEST_F(RestoreOverTest, OnAnotherFileSystemTheSafetyCopyIsACheckedCopy) {
    QTemporaryDir elsewhere(QStringLiteral("/dev/shm/restore-over-XXXXXX"));
    if (!elsewhere.isValid() || FileOps::sameFileSystem(sheet, elsewhere.path()))
        GTEST_SKIP() << "no second file system here";
    const QString oldFile = FileOps::fileId(sheet);
    const RestoreOverResult r = RestoreOverDataSheet(backup, guid, elsewhere.path());
    ASSERT_EQ(r.status, RestoreOverStatus::Done) << host.texts().join('\n').toStdString();
    EXPECT_EQ(Marker(sheet), "yesterday");
    ASSERT_TRUE(r.safetyCopy.startsWith(elsewhere.path() + "/"));
    EXPECT_NE(FileOps::fileId(r.safetyCopy), oldFile);
    EXPECT_EQ(Marker(r.safetyCopy), "today");
    EXPECT_TRUE(BackupHistory::IsSafetyCopy(r.safetyCopy));
    EXPECT_EQ(BackupLog::newest(guid)->path, r.safetyCopy);
    EXPECT_EQ(BackupLog::newest(guid)->verified, std::optional<bool>(true));
    EXPECT_EQ(test::FolderEntries(p.file("DataBook/DataSheets")), QStringList{"总店.zth"});
}

TEST_F(RestoreOverTest, RefusalsChangeNothing) {
    const QString otherGuid =
        test::RegisterBlankSheet(p.file("DataBook/DataSheets/分店.zth"), "分店", "002");
    const QString foreign =
        DBTool().BakupLocalMDBDatabase(p.file("DataBook/DataSheets/分店.zth"), backups + "/f.ztk");
    const QString damaged = backups + "/damaged.ztk";
    QFile::copy(backup, damaged);
    {
        QFile f(damaged);
        f.open(QIODevice::ReadWrite);
        f.seek(3 * 4096);
        f.write(QByteArray(4096 * 4, '\x5a'));
    }
    const QStringList filesBefore = backupFiles();
    struct Case {
        const char* what;
        QString file, guid;
        std::function<void()> arrange;
        RestoreOverStatus want;
        QString message;  // start of the last message
    } cases[] = {
        {"another sheet's backup",
         foreign,
         guid,
         {},
         RestoreOverStatus::Refused,
         "备份文件“" + foreign + "”不是账套“总店”的备份"},
        {"a damaged backup",
         damaged,
         guid,
         {},
         RestoreOverStatus::Damaged,
         "备份文件“" + damaged + "”已损坏"},
        {"no such backup",
         backups + "/none.ztk",
         guid,
         {},
         RestoreOverStatus::NotFound,
         "指定的备份文件 "},
        {"no such sheet",
         backup,
         "0123",
         {},
         RestoreOverStatus::NotFound,
         "账套库中没有标识为“0123”的账套。"},
        {"the sheet's own file",
         sheet,
         guid,
         {},
         RestoreOverStatus::Refused,
         "备份文件就是账套“总店”的文件本身。"},
        {"the user says No", backup, guid, [this] { host.boxAnswers.push_back(MsgAnswer::No); },
         RestoreOverStatus::Declined, "用备份文件"},
    };
    for (auto& c : cases) {
        host.clear();
        if (c.arrange) c.arrange();
        EXPECT_EQ(RestoreOverDataSheet(c.file, c.guid).status, c.want) << c.what;
        ASSERT_FALSE(host.messages.empty()) << c.what;
        EXPECT_TRUE(host.last().text.startsWith(c.message))
            << c.what << ": " << host.last().text.toStdString();
        EXPECT_EQ(Marker(sheet), "today") << c.what;
        EXPECT_EQ(backupFiles(), filesBefore) << c.what;
    }
    EXPECT_EQ(test::BookRegistration(guid), registration);
    Q_UNUSED(otherGuid);
}

TEST_F(RestoreOverTest, ASheetInUseOrInTheRecyclerIsLeftAlone) {
    {
        InUseLock user;  // the main program has the sheet open
        ASSERT_TRUE(user.acquire(sheet, false));
        EXPECT_EQ(RestoreOverDataSheet(backup, guid).status, RestoreOverStatus::InUse);
        EXPECT_EQ(host.last().text, "账套“总店”正在使用中，请先关闭使用它的程序，再恢复。");
    }
    auto book = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
    book->execute("UPDATE System_DataSheet SET IsRecycler=1 WHERE GUID=?", {guid});
    EXPECT_EQ(RestoreOverDataSheet(backup, guid).status, RestoreOverStatus::Refused);
    EXPECT_EQ(host.last().text, "账套“总店”在回收站中，请先撤消删除，再恢复到原账套。");
    EXPECT_EQ(Marker(sheet), "today");
    EXPECT_EQ(backupFiles(), QStringList{"yesterday.ztk"});
}

TEST_F(RestoreOverTest, AMissingFileIsRebuiltAndLeftoversOfACutShortRunGo) {
    QFile::remove(sheet);
    const QString leftover = p.file("DataBook/DataSheets/.总店.zth.0123456789ab.tmp");
    const QString notOurs = p.file("DataBook/DataSheets/.分店.zth.0123456789ab.tmp");
    for (const QString& f : {leftover, notOurs}) {
        QFile file(f);
        file.open(QIODevice::WriteOnly);
    }
    const RestoreOverResult r = RestoreOverDataSheet(backup, guid);
    ASSERT_EQ(r.status, RestoreOverStatus::Done) << host.texts().join('\n').toStdString();
    EXPECT_TRUE(r.safetyCopy.isEmpty());
    EXPECT_EQ(Marker(sheet), "yesterday");
    EXPECT_EQ(host.messages[0].text.section("\r\n\r\n", 1),
              "账套的文件已不存在，将用备份重新建立。");
    EXPECT_EQ(test::FolderEntries(p.file("DataBook/DataSheets")),
              (QStringList{".分店.zth.0123456789ab.tmp", "总店.zth"}));
    EXPECT_EQ(backupFiles(), QStringList{"yesterday.ztk"});
}

}  // namespace
