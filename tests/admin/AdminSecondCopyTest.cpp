// The command line's backups and their second copy: made by every backup (the schedule's too),
// a failed copy recorded without failing the run, and encrypted copies verified and restored
// with --passphrase-file.
#include <QDir>
#include <QFile>

#include "admin/AdminFixture.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/SecondCopy.h"
#include "platform/Settings.h"

using namespace ds;
using namespace ds::test;

namespace {

class SecondCopyCli : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        nas = folder.file(QStringLiteral("nas"));
        QDir().mkpath(nas);
        passFile = folder.file(QStringLiteral("pass.txt"));
        writeFile(passFile, "correct horse\n");
        wrongFile = folder.file(QStringLiteral("wrong.txt"));
        writeFile(wrongFile, "wrong horse\n");
        Settings::useFile(settings);  // the file the command line reads
    }
    static void writeFile(const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    void configure(bool encrypt) {
        SecondCopyConfig c;
        c.folder = nas;
        c.keep = 3;
        c.encrypt = encrypt;
        c.passphraseFile = passFile;
        c.Save();
    }
    QString nas, passFile, wrongFile;
};

}  // namespace

TEST_F(SecondCopyCli, AnEncryptedCopyIsVerifiedAndRestoredOnlyWithItsPassphrase) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    configure(true);
    const AdminRun made = run({QStringLiteral("backup"), guid, QStringLiteral("--to"),
                               backupFolder(), QStringLiteral("--verify")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString enc = nas + QLatin1Char('/') + QFileInfo(made.out.trimmed()).fileName();
    EXPECT_TRUE(made.err.contains(QStringLiteral("已复制到第二备份位置：") + enc))
        << made.err.toStdString();

    struct Case {
        const char* name;
        QStringList passphrase;
        int code;
        QString line;
    };
    const Case cases[] = {
        {"no passphrase", {}, 9, QStringLiteral("无法验证\t") + enc},
        {"wrong passphrase",
         {QStringLiteral("--passphrase-file"), wrongFile},
         9,
         QStringLiteral("无法验证\t") + enc + QStringLiteral("\t") + enc + "\t口令不正确"},
        {"right passphrase",
         {QStringLiteral("--passphrase-file"), passFile},
         0,
         QStringLiteral("正常\t") + enc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AdminRun v = run(c.passphrase + QStringList{QStringLiteral("verify"), enc});
        EXPECT_EQ(v.code, c.code) << v.out.toStdString() << v.err.toStdString();
        EXPECT_TRUE(v.out.startsWith(c.line)) << v.out.toStdString();
    }
    const AdminRun refused =
        run({QStringLiteral("--yes"), QStringLiteral("--passphrase-file"), wrongFile,
             QStringLiteral("restore"), enc, QStringLiteral("--over"), guid});
    EXPECT_NE(refused.code, 0);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("口令不正确"))) << refused.err.toStdString();
    const AdminRun over =
        run({QStringLiteral("--yes"), QStringLiteral("--passphrase-file"), passFile,
             QStringLiteral("restore"), enc, QStringLiteral("--over"), guid});
    EXPECT_EQ(over.code, 0) << over.err.toStdString();
}

TEST_F(SecondCopyCli, AScheduledRunWhoseSecondFolderIsGoneSucceedsAndSaysSo) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    configure(false);
    QDir(nas).removeRecursively();  // the USB disk was taken away
    const AdminRun r = run({QStringLiteral("backup"), QStringLiteral("--all"),
                            QStringLiteral("--to"), backupFolder(), QStringLiteral("--keep"),
                            QStringLiteral("5"), QStringLiteral("--scheduled")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString written = r.out.trimmed();
    EXPECT_TRUE(QFileInfo(written).isFile());
    EXPECT_TRUE(r.err.contains(QStringLiteral("复制到第二备份位置失败：第二备份位置“") + nas +
                               QStringLiteral("”不存在或无法访问")))
        << r.err.toStdString();
    const BackupRunRecord last = BackupRunLog::last();
    EXPECT_EQ(last.status, 0);
    EXPECT_EQ(last.result, QStringLiteral("已备份 1 个账套；复制到第二备份位置失败：总店"));
    const auto entry = BackupLog::newest(guid);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->path, written);
    EXPECT_EQ(entry->secondCopyOk, std::optional<bool>(false));
}
