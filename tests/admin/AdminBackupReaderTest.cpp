// Every kind of backup read one way by every consumer, and hostile backup files refused (or
// normalised where nothing is lost) with the data book and every other sheet untouched.
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include "admin/AdminFixture.h"
#include "dbtools/BackupHistory.h"
#include "dbtools/ZstdFile.h"
#include "platform/db/Connection.h"
#include "platform/db/sqlite/SqliteFileHeader.h"
#include "platform/fs/FileOps.h"

using namespace ds;
using namespace ds::test;

namespace {

QByteArray digest(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return h.result().toHex();
}

class BackupReaderCli : public AdminCliTest {
  protected:
    QString sheets() { return folder.file(QStringLiteral("DataBook/DataSheets")); }
    // The data book, the workgroups and every data sheet, with their contents.
    QString state() {
        QStringList out;
        for (const QString& dir : {sheets(), folder.file(QStringLiteral("DataBook"))})
            for (const QFileInfo& fi : QDir(dir).entryInfoList(
                     {QStringLiteral("*.zth"), QStringLiteral("*.ztb"), QStringLiteral("*.ztw")},
                     QDir::Files | QDir::Hidden, QDir::Name))
                out << fi.fileName() + QLatin1Char(' ') +
                           QString::fromLatin1(digest(fi.filePath()));
        return out.join(QLatin1Char('\n'));
    }
    // Working copies the reader left in the data-sheet folder.
    QStringList leftovers() {
        QStringList out;
        for (const QString& name : QDir(sheets()).entryList(QDir::Files | QDir::Hidden))
            if (FileOps::isProgramTempName(name)) out << name;
        return out;
    }
};

}  // namespace

TEST_F(BackupReaderCli, EveryKindOfBackupGoesThroughEveryConsumer) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    const QString backups = backupFolder();
    struct Kind {
        const char* label;
        QStringList make;
    } kinds[] = {
        {"plain copy", {QStringLiteral("backup"), guid, QStringLiteral("--to"), backups}},
        {"archive", {QStringLiteral("archive"), guid, QStringLiteral("--to"), backups}},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.label);
        const AdminRun made = run(k.make);
        ASSERT_EQ(made.code, 0) << made.err.toStdString();
        const QString file = made.out.trimmed();

        const AdminRun v = run({QStringLiteral("verify"), file});
        EXPECT_EQ(v.code, 0) << v.out.toStdString() << v.err.toStdString();
        EXPECT_TRUE(v.out.startsWith(QStringLiteral("正常\t") + file)) << v.out.toStdString();

        // The backup history's check ("校验").
        EXPECT_EQ(BackupHistory::VerifyBackup(file, guid), QString());

        const AdminRun over =
            run({QStringLiteral("--yes"), QStringLiteral("restore"), file, QStringLiteral("--over"),
                 guid, QStringLiteral("--to"), backups});
        EXPECT_EQ(over.code, 0) << over.err.toStdString();

        ASSERT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--permanent"),
                       QStringLiteral("--yes")})
                      .code,
                  0);
        const AdminRun asNew = run({QStringLiteral("--yes"), QStringLiteral("restore"), file});
        EXPECT_EQ(asNew.code, 0) << asNew.err.toStdString();
        EXPECT_EQ(asNew.out.trimmed(), guid);
        EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

TEST_F(BackupReaderCli, HostileBackupsAreRefusedOrNormalisedAndNothingElseChanges) {
    const QString guid = createBlank(QStringLiteral("总店"), QStringLiteral("001"));
    createBlank(QStringLiteral("分店"), QStringLiteral("002"));
    const QString backups = backupFolder();
    const AdminRun b = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backups});
    ASSERT_EQ(b.code, 0) << b.err.toStdString();
    const QString good = b.out.trimmed();
    ASSERT_EQ(run({QStringLiteral("delete"), guid, QStringLiteral("--permanent"),
                   QStringLiteral("--yes")})
                  .code,
              0);

    // A bomb: 64 MB of zeros (a sparse file) in a tiny archive.
    const QString zeros = folder.file(QStringLiteral("zeros"));
    {
        QFile f(zeros);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(64LL << 20));
    }
    const QString bomb = backups + QStringLiteral("/bomb.ztk");
    ZstdFile::compress(zeros, bomb, 3);
    QFile::remove(zeros);

    const auto sql = [](const char* script) {
        return [script](const QString& path) {
            db::Connection::openUnchecked(path, false)->executeScript(QString::fromUtf8(script));
        };
    };
    struct Case {
        const char* label;
        std::function<void(const QString&)> craft;
        const char* reason;
    } cases[] = {
        {"trigger on the registration",
         sql("CREATE TRIGGER wipe AFTER UPDATE ON System_DataSheet "
             "BEGIN DELETE FROM CompanyInfo; END;"),
         "触发器“wipe”"},
        {"view", sql("CREATE VIEW peek AS SELECT * FROM CompanyInfo;"), "视图“peek”"},
        {"extra table", sql("CREATE TABLE extra (x);"), "没有的表“extra”"},
        {"other column type",
         sql("PRAGMA writable_schema=ON;"
             "UPDATE sqlite_schema SET sql=replace(sql, 'Creator            TEXT', "
             "'Creator            INTEGER') WHERE name='System_DataSheet';"),
         "列“Creator”与账套模板不同"},
        {"blob GUID", sql("UPDATE System_DataSheet SET GUID=CAST(GUID AS BLOB);"), "“GUID”"},
        {"text ID", sql("UPDATE System_DataSheet SET BackupType='x';"), "“BackupType”"},
        {"invalid UTF-8 name", sql("UPDATE System_DataSheet SET Name=CAST(X'E6B5FF41' AS TEXT);"),
         "“Name”"},
        {"missing column", sql("ALTER TABLE System_DataSheet DROP COLUMN OpenMonth;"),
         "缺少列“OpenMonth”"},
        {"truncated",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.resize(f.size() / 2 / 4096 * 4096));
         },
         "不完整"},
        {"zstd bomb", nullptr, "不是账套文件"},
    };
    const QString before = state();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString file = bomb;
        if (c.craft) {
            file = backups + QStringLiteral("/crafted.ztk");
            QFile::remove(file);
            ASSERT_TRUE(QFile::copy(good, file));
            QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::WriteOwner);
            c.craft(file);
        }
        QElapsedTimer clock;
        clock.start();
        const AdminRun r =
            run({QStringLiteral("--yes"), QStringLiteral("restore"), file, QStringLiteral("--name"),
                 QStringLiteral("新店"), QStringLiteral("--code"), QStringLiteral("009")});
        EXPECT_EQ(r.code, 6) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.reason))) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("错误号"))) << r.err.toStdString();
        const AdminRun v = run({QStringLiteral("verify"), file});
        EXPECT_EQ(v.code, 6) << v.out.toStdString() << v.err.toStdString();
        EXPECT_TRUE(v.out.startsWith(QStringLiteral("损坏\t") + file)) << v.out.toStdString();
        EXPECT_EQ(state(), before) << "the data book and every sheet byte for byte";
        if (!c.craft) EXPECT_LT(clock.elapsed(), 20000);  // stopped at the first bytes
    }

    // Write-ahead-log mode with no log beside it: nothing is lost by the ordinary journal.
    const QString wal = backups + QStringLiteral("/wal.ztk");
    ASSERT_TRUE(QFile::copy(good, wal));
    QFile::setPermissions(wal, QFile::permissions(wal) | QFileDevice::WriteOwner);
    db::Connection::openUnchecked(wal, false)
        ->executeScript(
            QStringLiteral("PRAGMA journal_mode=WAL; UPDATE CompanyInfo SET Tel='123';"));
    ASSERT_TRUE(db::readFileHeader(wal).wal);
    ASSERT_FALSE(QFileInfo::exists(wal + QStringLiteral("-wal")));
    const AdminRun r = run({QStringLiteral("--yes"), QStringLiteral("restore"), wal});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("预写日志（WAL）"))) << r.err.toStdString();
    const QString restored = sheets() + QStringLiteral("/总店.zth");
    EXPECT_FALSE(db::readFileHeader(restored).wal);
    EXPECT_EQ(db::Connection::openUnchecked(restored, false, true)
                  ->scalar(QStringLiteral("SELECT Tel FROM CompanyInfo"))
                  .toString(),
              QStringLiteral("123"));
    for (const char* side : {"-wal", "-shm"})
        EXPECT_FALSE(QFileInfo::exists(restored + QString::fromLatin1(side)));
    EXPECT_EQ(leftovers(), QStringList());
}
