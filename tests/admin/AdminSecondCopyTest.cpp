// The command line's backups and their second copy: made by every backup (the schedule's too),
// a failed copy recorded without failing the run, and encrypted copies verified and restored
// with --passphrase-file.
#include <QDir>
#include <QFile>
#include <QUuid>

#include "admin/AdminFixture.h"
#include "app/ServerInstallation.h"
#include "dbtools/BackupLog.h"
#include "dbtools/BackupSchedule.h"
#include "dbtools/SecondCopy.h"
#include "platform/Settings.h"
#include "support/PgTestServer.h"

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
    EXPECT_EQ(refused.code, 9);  // as verify says it: the passphrase, not a failure of ours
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

namespace {

// A server installation: its backups are pg_dump files, and their encrypted second copies are
// restored through the same reader.
class SecondCopyServerCli : public SecondCopyCli {
  protected:
    void SetUp() override {
        SecondCopyCli::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(folder.path(), s);
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    }
    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        try {
            for (const QString& d : server().databases(QString()))
                if (d.endsWith(suffix)) server().drop(d);
        } catch (const AppError&) {
        }
    }
    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    qint64 products(const QString& database) const {
        return server()
            .open(database)
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes"))
            .toLongLong();
    }
    QString suffix;
};

}  // namespace

TEST_F(SecondCopyServerCli, AnEncryptedCopyOfADumpIsRestoredWithItsPassphrase) {
    DS_REQUIRE_PG_SERVER();
    const QString sheet = QStringLiteral("总店") + suffix;
    const AdminRun made =
        run({QStringLiteral("create"), QStringLiteral("--sample"), QStringLiteral("--name"), sheet,
             QStringLiteral("--code"), QStringLiteral("811"), QStringLiteral("--company"),
             QStringLiteral("华东医疗器械有限公司")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString guid = made.out.trimmed();
    const qint64 rows = products(sheet);
    ASSERT_GT(rows, 0);
    configure(true);
    AdminRun r = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString enc = nas + QLatin1Char('/') + QFileInfo(r.out.trimmed()).fileName();
    ASSERT_TRUE(r.err.contains(QStringLiteral("已复制到第二备份位置：") + enc))
        << r.err.toStdString();

    const QStringList pass{QStringLiteral("--passphrase-file"), passFile};
    r = run(pass + QStringList{QStringLiteral("verify"), enc});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    {
        auto c = server().open(sheet);
        c->execute(QStringLiteral("DELETE FROM productDes"));
    }
    r = run(pass + QStringList{QStringLiteral("--yes"), QStringLiteral("restore"), enc,
                               QStringLiteral("--over"), guid, QStringLiteral("--to"),
                               backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(products(sheet), rows);
    const QString copy = QStringLiteral("恢复") + suffix;
    r = run(pass + QStringList{QStringLiteral("restore"), enc, QStringLiteral("--name"), copy,
                               QStringLiteral("--code"), QStringLiteral("812")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(products(copy), rows);
}
