// The second copy of every new backup: copied, read back, optionally encrypted, its own
// retention, read again through the backup reader, and a destination that is gone.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "databook/dataBookCtler.h"
#include "dbtools/BackupFileName.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupReader.h"
#include "dbtools/DBTool.h"
#include "dbtools/EncryptedBackup.h"
#include "dbtools/RestoreOver.h"
#include "dbtools/SecondCopy.h"
#include "platform/Settings.h"
#include "platform/db/Connection.h"
#include "platform/fs/FileOps.h"
#include "support/BackupSheets.h"
#include "support/FakeUserHost.h"
#include "support/TempProgramFolder.h"

using namespace ds;
using test::Marker;
using test::SetMarker;

namespace {

const QByteArray kPassphrase = "马 battery 订书钉 7";

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

class SecondCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        p.createWorkgroups();
        p.createDataBook();
        backups = p.file("backups");
        nas = p.file("nas");
        QDir().mkpath(backups);
        QDir().mkpath(nas);
        sheet = p.file("DataBook/DataSheets/总店.zth");
        guid = test::RegisterBlankSheet(sheet, "总店", "001");
        SetMarker(sheet, "backed-up");
        passFile = p.file("口令.txt");
        writeAll(passFile, kPassphrase + "\n");
    }
    void TearDown() override { BackupReader::SetPassphraseSource({}); }

    void configure(bool encrypt, int keep = 14) {
        SecondCopyConfig c;
        c.folder = nas;
        c.keep = keep;
        c.encrypt = encrypt;
        c.passphraseFile = passFile;
        c.Save();
    }

    // A backup as the command line makes it: stamped with `when`, then its second copy.
    QString backup(DBTool& tool, const QDateTime& when = QDateTime::currentDateTime()) {
        QString builder;
        {
            dataBookCtler ctl;
            builder = DBTool::GentBackupFileName(*ctl.OpenDataSheet(sheet));
        }
        return tool.BakupToNewFile(
            sheet, [&](int n) { return backups + "/" + StampedBackupFileName(builder, when, n); });
    }

    void givePassphrase(const QByteArray& passphrase) {
        BackupReader::SetPassphraseSource([passphrase](const QString&) { return passphrase; });
    }

    test::TempProgramFolder p;
    test::FakeUserHost host;
    QString backups, nas, sheet, guid, passFile;
};

TEST_F(SecondCopyTest, EveryNewBackupIsCopiedCheckedAndRecordedWithAndWithoutEncryption) {
    for (const bool encrypt : {false, true}) {
        SCOPED_TRACE(encrypt ? "encrypted" : "plain");
        configure(encrypt);
        DBTool tool;
        const QString written = backup(tool);
        ASSERT_FALSE(written.isEmpty()) << host.texts().join('\n').toStdString();
        const SecondCopyResult& second = tool.LastSecondCopy();
        ASSERT_EQ(second.state, SecondCopyResult::State::Done) << second.reason.toStdString();
        EXPECT_EQ(second.path, nas + "/" + QFileInfo(written).fileName());
        const auto entry = BackupLog::newest(guid);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->path, written);
        EXPECT_EQ(entry->secondCopyOk, std::optional<bool>(true));
        EXPECT_EQ(entry->secondCopy, second.path);

        const QByteArray copy = readAll(second.path);
        if (!encrypt) {
            EXPECT_EQ(copy, readAll(written));
        } else {
            EXPECT_TRUE(copy.startsWith("DSENCBAK"));
            EXPECT_FALSE(copy.contains("SQLite format 3"));
            EXPECT_FALSE(copy.contains("backed-up"));
            // Read back through the one reader, with the passphrase: the backup's data.
            givePassphrase(kPassphrase);
            const auto reader = BackupReader::open(second.path);
            EXPECT_EQ(reader->kind(), BackupReader::Kind::Encrypted);
            EXPECT_EQ(reader->ownGuid(), guid);
            EXPECT_EQ(readAll(reader->sheetFile()), readAll(written));
        }
        // Nothing half-made beside the copy; the passphrase is in no file of ours.
        EXPECT_EQ(test::FolderEntries(nas), QStringList{QFileInfo(written).fileName()});
        EXPECT_FALSE(readAll(Settings::filePath()).contains(kPassphrase));
        EXPECT_FALSE(readAll(p.file("DataBook/DataBook.ztb")).contains(kPassphrase));
        QFile::remove(second.path);
    }
}

TEST_F(SecondCopyTest, TheSecondFolderKeepsItsOwnNumberOfGenerations) {
    configure(false, 2);
    DBTool tool;
    // A copy cut short earlier (the disk pulled out mid-copy) left its temporary file.
    const QString leftover = FileOps::siblingTempPath(nas + "/岱衡软件数据备份文件_总店.ztk");
    writeAll(leftover, "half a copy");
    QStringList written;
    for (int day = 1; day <= 3; ++day)
        written << backup(tool, QDateTime(QDate(2026, 3, day), QTime(2, 30)));
    // A file of another kind in the second folder is never touched.
    writeAll(nas + "/notes.txt", "mine");
    backup(tool, QDateTime(QDate(2026, 3, 4), QTime(2, 30)));
    EXPECT_EQ(test::FolderEntries(backups).size(), 4);  // the first folder keeps all
    const QStringList kept = test::FolderEntries(nas);
    ASSERT_EQ(kept.size(), 3) << kept.join('\n').toStdString();
    EXPECT_TRUE(kept.contains("notes.txt"));
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(kept.filter("20260304-023000").size() == 1);
    EXPECT_TRUE(kept.filter("20260303-023000").size() == 1);
    EXPECT_EQ(tool.LastSecondCopy().pruned.size(), 1);
}

// Each damage of an encrypted copy, and each wrong passphrase, is refused by name, by the reader
// that restore, verify and the drill all use, leaving no working copy behind.
TEST_F(SecondCopyTest, AWrongPassphraseOrAChangedByteIsRefusedByName) {
    configure(true);
    DBTool tool;
    backup(tool);
    const QString enc = tool.LastSecondCopy().path;
    const QByteArray good = readAll(enc);
    ASSERT_GT(good.size(), EncryptedBackup::kHeaderSize + 2 * EncryptedBackup::kChunkSize);

    const auto flipped = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    struct Case {
        const char* name;
        QByteArray file;
        QByteArray passphrase;
        int32_t number;
        QString reason;
    };
    const QString changed = "文件已被改动或损坏";
    const std::vector<Case> cases = {
        {"wrong passphrase", good, "马 battery 订书钉 8", ErrNo::AuthFailed, "口令不正确"},
        {"no passphrase", good, QByteArray(), ErrNo::AuthFailed, "没有提供口令"},
        {"salt byte", flipped(30), kPassphrase, ErrNo::FileMissingOrNotDb, changed},
        {"key check byte", flipped(60), kPassphrase, ErrNo::FileMissingOrNotDb, changed},
        {"first chunk", flipped(EncryptedBackup::kHeaderSize + 10), kPassphrase,
         ErrNo::FileMissingOrNotDb, changed},
        {"middle", flipped(good.size() / 2), kPassphrase, ErrNo::FileMissingOrNotDb, changed},
        {"last byte", flipped(good.size() - 1), kPassphrase, ErrNo::FileMissingOrNotDb, changed},
        {"cut short", good.left(good.size() - 100), kPassphrase, ErrNo::FileMissingOrNotDb,
         changed},
        {"cut at a chunk",
         good.left(EncryptedBackup::kHeaderSize + EncryptedBackup::kChunkSize + 17), kPassphrase,
         ErrNo::FileMissingOrNotDb, changed},
        {"byte added", good + "x", kPassphrase, ErrNo::FileMissingOrNotDb, changed},
    };
    const QStringList sheetsBefore = test::FolderEntries(p.file("DataBook/DataSheets"));
    const QString damagedFile = p.file("damaged.ztk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeAll(damagedFile, c.file);
        givePassphrase(c.passphrase);
        try {
            BackupReader::open(damagedFile);
            ADD_FAILURE() << "accepted";
        } catch (const BackupReader::Refusal& e) {
            EXPECT_EQ(e.number(), c.number) << e.description().toStdString();
            EXPECT_TRUE(e.reason().startsWith(c.reason)) << e.reason().toStdString();
            EXPECT_TRUE(e.description().contains("“" + damagedFile + "”"));
        }
        EXPECT_EQ(test::FolderEntries(p.file("DataBook/DataSheets")), sheetsBefore);
    }
    // The intact copy still reads with the right passphrase.
    givePassphrase(kPassphrase);
    EXPECT_EQ(BackupHistory::VerifyBackup(enc, guid), QString());
    givePassphrase("nope");
    EXPECT_EQ(BackupHistory::VerifyBackup(enc, guid), "口令不正确");
}

TEST_F(SecondCopyTest, AnEncryptedCopyIsRestoredOverTheSheetThroughTheReader) {
    configure(true);
    DBTool tool;
    backup(tool);
    const QString enc = tool.LastSecondCopy().path;
    SetMarker(sheet, "later");
    givePassphrase(kPassphrase);
    host.clear();
    const RestoreOverResult r = RestoreOverDataSheet(enc, guid);
    ASSERT_EQ(r.status, RestoreOverStatus::Done) << host.texts().join('\n').toStdString();
    EXPECT_EQ(Marker(sheet), "backed-up");
    EXPECT_EQ(Marker(r.safetyCopy), "later");

    // With a wrong passphrase nothing changes and the user reads why.
    SetMarker(sheet, "kept");
    givePassphrase("wrong");
    host.clear();
    EXPECT_NE(RestoreOverDataSheet(enc, guid).status, RestoreOverStatus::Done);
    EXPECT_EQ(Marker(sheet), "kept");
    EXPECT_TRUE(host.texts().join('\n').contains("口令不正确"));
}

// A destination that is gone fails the copy clearly, never the backup; the record says so.
TEST_F(SecondCopyTest, ADestinationThatIsGoneFailsTheCopyNotTheBackup) {
    struct Case {
        const char* name;
        std::function<void(SecondCopyConfig&)> spoil;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"folder removed", [&](SecondCopyConfig&) { QDir(nas).removeRecursively(); },
         "第二备份位置“" + nas + "”不存在或无法访问"},
        // An unmounted USB disk leaves its empty mount point on another file system.
        {"disk unmounted", [](SecondCopyConfig& c) { c.mountRoot = "/media/usb-盘"; },
         "第二备份位置“" + nas + "”所在的磁盘“/media/usb-盘”未挂载"},
        {"passphrase file gone",
         [&](SecondCopyConfig& c) {
             c.encrypt = true;
             QFile::remove(passFile);
         },
         "口令文件“" + passFile + "”不存在。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(nas);
        writeAll(passFile, kPassphrase + "\n");
        configure(false);
        SecondCopyConfig config = SecondCopyConfig::Load();
        c.spoil(config);
        Settings::set("BackupSchedule", "SecondMountRoot", config.mountRoot);
        Settings::set("BackupSchedule", "SecondEncrypt", config.encrypt ? "1" : "0");
        host.clear();

        DBTool tool;
        const QString written = tool.BackupDataSheet(sheet, "总店", backups);
        ASSERT_FALSE(written.isEmpty()) << host.texts().join('\n').toStdString();
        EXPECT_EQ(Marker(written), "backed-up");
        const SecondCopyResult& second = tool.LastSecondCopy();
        EXPECT_EQ(second.state, SecondCopyResult::State::Failed);
        EXPECT_TRUE(second.reason.startsWith(c.reason)) << second.reason.toStdString();
        const auto entry = BackupLog::newest(guid);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->path, written);
        EXPECT_EQ(entry->verified, std::optional<bool>(true));
        EXPECT_EQ(entry->secondCopyOk, std::optional<bool>(false));
        EXPECT_EQ(entry->secondCopy, second.reason);
        // The window says both: the backup is there, its copy is not.
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].icon, MsgIcon::Exclamation);
        EXPECT_EQ(host.messages[0].text, "账套“总店”已备份到文件：\r\n\r\n" + written +
                                             "\r\n\r\n复制到第二备份位置失败：" + second.reason);
        EXPECT_TRUE(!QFileInfo(nas).isDir() || test::FolderEntries(nas).isEmpty());
    }
}

TEST_F(SecondCopyTest, ADataBookMadeBeforeTheSecondCopyGainsItsField) {
    {
        auto book = db::Connection::openUnchecked(p.file("DataBook/DataBook.ztb"), false);
        book->executeScript(
            "DROP TABLE backupLog;"
            "CREATE TABLE backupLog (BackupLogID INTEGER PRIMARY KEY, DataSheetGUID TEXT NOT NULL"
            " COLLATE NOCASE, BackupPath TEXT NOT NULL UNIQUE, BackupTime DATETIME NOT NULL,"
            " BackupSize INTEGER NOT NULL DEFAULT 0, Verified BOOLEAN);"
            "INSERT INTO backupLog (DataSheetGUID, BackupPath, BackupTime) VALUES"
            " ('" +
            guid + "', '/old.ztk', '2026-01-01 00:00:00');");
    }
    configure(false);
    DBTool tool;
    const QString written = backup(tool);
    const auto entries = BackupLog::list(guid);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].path, written);
    EXPECT_EQ(entries[0].secondCopyOk, std::optional<bool>(true));
    EXPECT_EQ(entries[1].path, "/old.ztk");
    EXPECT_FALSE(entries[1].secondCopyOk.has_value());  // made before: no second copy known
}

}  // namespace
