// The life cycle of a data sheet on a database server, through datasheet-admin against the
// throwaway PostgreSQL cluster: a server installation (installation.ini [Server]) keeps its new
// sheets as databases there.
#include <QDeadlineTimer>
#include <QFile>
#include <QSet>
#include <QThread>
#include <QUuid>

#include "AdminFixture.h"
#include "app/InstallationMode.h"
#include "app/ServerInstallation.h"
#include "databook/store/SheetStore.h"
#include "dbtools/BackupHistory.h"
#include "support/PgTestServer.h"

namespace ds::test {
namespace {

class AdminServerTest : public AdminCliTest {
  protected:
    void SetUp() override {
        AdminCliTest::SetUp();
        if (!PgTestServer::unavailable().isEmpty()) return;  // the test body skips or fails
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(folder.path(), s);
        suffix = QUuid::createUuid().toString(QUuid::Id128).left(8);
    }
    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        // Every database this test's names or temporary names made goes.
        try {
            const db::PgServer server = this->server();
            for (const QString& prefix : {QStringLiteral("总店"), QStringLiteral("分店"),
                                          QStringLiteral("恢复"), QStringLiteral("导入")})
                for (const QString& d : server.databases(prefix))
                    if (d.endsWith(suffix)) server.drop(d);
            for (const QString& d : recycled) server.drop(d);
        } catch (const AppError&) {
        }
    }

    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    QString name(const QString& stem) const { return stem + suffix; }
    QString databaseOf(const QJsonObject& e) const {
        return db::ServerAddress::parse(e.value(QStringLiteral("path")).toString())->database;
    }
    qint64 rows(const QString& database, const QString& table) const {
        auto c = server().open(database);
        return c->scalar(QStringLiteral("SELECT COUNT(*) FROM [") + table + QLatin1Char(']'))
            .toLongLong();
    }

    QString suffix;
    QStringList recycled;
};

TEST_F(AdminServerTest, BlankSheetLivesThroughEditRecyclerUndoAndPermanentDelete) {
    DS_REQUIRE_PG_SERVER();
    const QString guid = createBlank(name(QStringLiteral("总店")), QStringLiteral("701"));
    ASSERT_FALSE(guid.isEmpty());
    QJsonObject e = entry(guid);
    const QString address = e.value(QStringLiteral("path")).toString();
    EXPECT_EQ(address, server().address(name(QStringLiteral("总店"))));
    EXPECT_TRUE(server().exists(name(QStringLiteral("总店"))));
    EXPECT_EQ(e.value(QStringLiteral("state")).toString(), QStringLiteral("listed"));
    // The sheet's own record is in its database, the registration names it.
    {
        auto c = server().open(name(QStringLiteral("总店")));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT [GUID] FROM System_DataSheet")).toString(),
                  guid);
    }
    EXPECT_TRUE(e.value(QStringLiteral("server")).toBool());
    EXPECT_TRUE(e.value(QStringLiteral("fileExists")).toBool());
    EXPECT_GT(e.value(QStringLiteral("sizeBytes")).toDouble(), 0);

    AdminRun r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("正常"))) << r.out.toStdString();
    r = run({QStringLiteral("repair"), guid});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // Rename: ALTER DATABASE ... RENAME, registration and own record follow.
    r = run({QStringLiteral("edit"), guid, QStringLiteral("--name"), name(QStringLiteral("分店"))});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(server().exists(name(QStringLiteral("总店"))));
    ASSERT_TRUE(server().exists(name(QStringLiteral("分店"))));
    e = entry(guid);
    EXPECT_EQ(e.value(QStringLiteral("path")).toString(),
              server().address(name(QStringLiteral("分店"))));
    {
        auto c = server().open(name(QStringLiteral("分店")));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT Name FROM System_DataSheet")).toString(),
                  name(QStringLiteral("分店")));
    }

    // In use (another session connected): the recycler refuses as for a locked file.
    {
        auto other = server().open(name(QStringLiteral("分店")));
        r = run(
            {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
        EXPECT_EQ(r.code, 5) << r.err.toStdString();
        EXPECT_TRUE(server().exists(name(QStringLiteral("分店"))));
    }
    // A live server sheet is not dropped: only out of the recycler.
    r = run(
        {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--permanent")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(server().exists(name(QStringLiteral("分店"))));

    r = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_FALSE(server().exists(name(QStringLiteral("分店"))));
    e = entry(guid);
    EXPECT_EQ(e.value(QStringLiteral("state")).toString(), QStringLiteral("recycled"));
    // Renamed aside, refusing connections; the registration names it there.
    const auto aside = db::ServerAddress::parse(e.value(QStringLiteral("path")).toString());
    ASSERT_TRUE(aside);
    recycled << aside->database;
    EXPECT_TRUE(aside->database.startsWith(QStringLiteral("dsrecycle_")));
    EXPECT_TRUE(server().exists(aside->database));
    EXPECT_FALSE(server().allowsConnections(aside->database));
    // It is not opened to be verified.
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 5) << r.out.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("无法验证"))) << r.out.toStdString();

    r = run({QStringLiteral("undo"), guid});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(server().exists(name(QStringLiteral("分店"))));
    EXPECT_TRUE(server().allowsConnections(name(QStringLiteral("分店"))));
    EXPECT_EQ(entry(guid).value(QStringLiteral("state")).toString(), QStringLiteral("listed"));

    r = run({QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--recycle")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString again =
        db::ServerAddress::parse(entry(guid).value(QStringLiteral("path")).toString())->database;
    recycled << again;
    r = run(
        {QStringLiteral("--yes"), QStringLiteral("delete"), guid, QStringLiteral("--permanent")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(entry(guid).isEmpty());
    EXPECT_FALSE(server().exists(again));
}

TEST_F(AdminServerTest, BackupRestoreAndExportRoundTrip) {
    DS_REQUIRE_PG_SERVER();
    const AdminRun made =
        run({QStringLiteral("create"), QStringLiteral("--sample"), QStringLiteral("--name"),
             name(QStringLiteral("总店")), QStringLiteral("--code"), QStringLiteral("711"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")});
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString guid = made.out.trimmed();
    const qint64 products = rows(name(QStringLiteral("总店")), QStringLiteral("productDes"));
    EXPECT_GT(products, 0);

    // pg_dump backup, read back by pg_restore --list.
    AdminRun r = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString dump = r.out.trimmed();
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(5), QByteArray("PGDMP"));
    f.close();
    // Read as every backup is: verify and the history's check accept it.
    r = run({QStringLiteral("verify"), dump});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("正常\t") + dump)) << r.out.toStdString();
    EXPECT_EQ(BackupHistory::VerifyBackup(dump, guid), QString());

    // Export into an ordinary data-sheet file.
    r = run({QStringLiteral("backup"), guid, QStringLiteral("--export"), QStringLiteral("--to"),
             backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString exported = r.out.trimmed();
    {
        auto c = db::Connection::openUnchecked(exported, false, true);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toLongLong(),
                  products);
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT [GUID] FROM System_DataSheet")).toString(),
                  guid);
    }
    r = run({QStringLiteral("verify"), exported});
    EXPECT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();

    // Restored over the sheet itself: the data go back, the registration stays, the data
    // replaced are kept as a safety copy (a pg_dump backup of their own).
    {
        auto c = server().open(name(QStringLiteral("总店")));
        c->execute(QStringLiteral("DELETE FROM productDes"));
    }
    r = run({QStringLiteral("--yes"), QStringLiteral("restore"), dump, QStringLiteral("--over"),
             guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows(name(QStringLiteral("总店")), QStringLiteral("productDes")), products);
    EXPECT_EQ(entry(guid).value(QStringLiteral("path")).toString(),
              server().address(name(QStringLiteral("总店"))));
    const QString safety = r.out.trimmed();
    EXPECT_TRUE(QFileInfo(safety).isFile()) << safety.toStdString();
    // The safety copy restores the data it kept.
    r = run({QStringLiteral("--yes"), QStringLiteral("restore"), safety, QStringLiteral("--over"),
             guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows(name(QStringLiteral("总店")), QStringLiteral("productDes")), 0);
    r = run({QStringLiteral("--yes"), QStringLiteral("restore"), exported, QStringLiteral("--over"),
             guid, QStringLiteral("--to"), backupFolder()});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows(name(QStringLiteral("总店")), QStringLiteral("productDes")), products);
    r = run({QStringLiteral("backup"), guid, QStringLiteral("--to"), backupFolder(),
             QStringLiteral("--verify")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();

    // Restore both kinds into new server sheets.
    for (const auto& [file, stem, code] :
         {std::tuple{dump, QStringLiteral("恢复"), QStringLiteral("712")},
          std::tuple{exported, QStringLiteral("导入"), QStringLiteral("713")}}) {
        r = run({QStringLiteral("restore"), file, QStringLiteral("--name"), name(stem),
                 QStringLiteral("--code"), code});
        ASSERT_EQ(r.code, 0) << file.toStdString() << r.err.toStdString();
        const QString restored = r.out.trimmed();
        EXPECT_NE(restored, guid);  // the original is still registered
        EXPECT_EQ(entry(restored).value(QStringLiteral("path")).toString(),
                  server().address(name(stem)));
        EXPECT_EQ(rows(name(stem), QStringLiteral("productDes")), products);
        auto c = server().open(name(stem));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT Name FROM System_DataSheet")).toString(),
                  name(stem));
    }
    // Nothing of ours is left under a temporary name. Other tests on the same cluster may be
    // between two steps with a scratch database of their own: a leftover stays without a
    // session, one in use is connected again or gone within moments.
    QSet<QString> idle;
    for (const QString& d : server().databases(QStringLiteral("dstmp_")))
        if (server().otherSessions(d) == 0) idle << d;
    for (QDeadlineTimer until(15000); !idle.isEmpty() && !until.hasExpired();) {
        QThread::msleep(100);
        const QStringList now = server().databases(QStringLiteral("dstmp_"));
        for (auto it = idle.begin(); it != idle.end();)
            it = !now.contains(*it) || server().otherSessions(*it) > 0 ? idle.erase(it) : ++it;
    }
    EXPECT_TRUE(idle.isEmpty()) << QStringList(idle.values()).join(QLatin1Char(' ')).toStdString();
}

TEST_F(AdminServerTest, ImportsFromAFileSheetAndFromAServerSheet) {
    DS_REQUIRE_PG_SERVER();
    // A file sample sheet as the source.
    const AdminRun src =
        run({QStringLiteral("create"), QStringLiteral("--sample"), QStringLiteral("--name"),
             QStringLiteral("文件样本"), QStringLiteral("--code"), QStringLiteral("721"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司"),
             QStringLiteral("--folder"), folder.file(QStringLiteral("DataBook/DataSheets"))});
    ASSERT_EQ(src.code, 0) << src.err.toStdString();
    const QString fileSheet = entry(src.out.trimmed()).value(QStringLiteral("path")).toString();
    ASSERT_FALSE(SheetStore::isServer(fileSheet));
    const QString all = QStringLiteral(
        "products,customers,suppliers,stock,in-price,out-price,"
        "settings,print");
    AdminRun r = run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
                      name(QStringLiteral("总店")), QStringLiteral("--code"), QStringLiteral("722"),
                      QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司"),
                      QStringLiteral("--import-from"), fileSheet, QStringLiteral("--import"), all});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    auto fileConn = db::Connection::openUnchecked(fileSheet, false, true);
    const qint64 products =
        fileConn->scalar(QStringLiteral("SELECT COUNT(*) FROM productDes")).toLongLong();
    EXPECT_EQ(rows(name(QStringLiteral("总店")), QStringLiteral("productDes")), products);
    EXPECT_GT(rows(name(QStringLiteral("总店")), QStringLiteral("productEnterRecord")), 0);

    // The new server sheet as the source of another.
    r = run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
             name(QStringLiteral("分店")), QStringLiteral("--code"), QStringLiteral("723"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司"),
             QStringLiteral("--import-from"), server().address(name(QStringLiteral("总店"))),
             QStringLiteral("--import"), QStringLiteral("products,customers")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(rows(name(QStringLiteral("分店")), QStringLiteral("productDes")), products);
    EXPECT_EQ(rows(name(QStringLiteral("分店")), QStringLiteral("customer")),
              rows(name(QStringLiteral("总店")), QStringLiteral("customer")));
}

TEST_F(AdminServerTest, RefusalsAndTheIntegrityMessage) {
    DS_REQUIRE_PG_SERVER();
    // Longer than the server keeps a database name (63 bytes): refused, nothing made.
    const QString tooLong = QString(22, QChar(u'店'));
    AdminRun r = run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
                      tooLong, QStringLiteral("--code"), QStringLiteral("731"),
                      QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")});
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("账套名称不合法"))) << r.err.toStdString();

    const QString guid = createBlank(name(QStringLiteral("总店")), QStringLiteral("732"));
    // A second sheet of the same name would need the same database: refused.
    r = run({QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
             name(QStringLiteral("总店")), QStringLiteral("--code"), QStringLiteral("733"),
             QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")});
    EXPECT_EQ(r.code, 4) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("已包含一个名为“") + name(QStringLiteral("总店")) +
                               QStringLiteral(".zth”的账套")))
        << r.err.toStdString();
    // A database of that name that is not a sheet is called what it is, for a new sheet and for
    // a rename; it is left as it was.
    const QString foreign = name(QStringLiteral("分店"));
    server().create(foreign);
    const QString says = QStringLiteral(" 上已有一个名为“") + foreign +
                         QStringLiteral("”的数据库，它不是账套\n\n请重新指定账套名称");
    for (const QStringList& args :
         {QStringList{QStringLiteral("create"), QStringLiteral("--blank"), QStringLiteral("--name"),
                      foreign, QStringLiteral("--code"), QStringLiteral("734"),
                      QStringLiteral("--company"), QStringLiteral("华东医疗器械有限公司")},
          QStringList{QStringLiteral("edit"), guid, QStringLiteral("--name"), foreign}}) {
        r = run(args);
        EXPECT_EQ(r.code, 4) << args.first().toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(says)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("已包含一个名为"))) << r.err.toStdString();
    }
    EXPECT_FALSE(server().open(foreign)->tableExists(QStringLiteral("System_DataSheet")));
    EXPECT_EQ(entry(guid).value(QStringLiteral("path")).toString(),
              server().address(name(QStringLiteral("总店"))));

    // A database without its registration row fails the check with the manager's message.
    {
        auto c = server().open(name(QStringLiteral("总店")));
        c->execute(QStringLiteral("DELETE FROM System_DataSheet"));
    }
    r = run({QStringLiteral("verify"), guid});
    EXPECT_EQ(r.code, 6) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("验证账套“") + name(QStringLiteral("总店")) +
                               QStringLiteral("”的完整性失败")))
        << r.err.toStdString();
}

// A client installation links a server sheet from a script as its window does: by the database's
// address, with the installation's own login.
TEST_F(AdminServerTest, AClientLinksAServerSheetByItsAddress) {
    DS_REQUIRE_PG_SERVER();
    createBlank(name(QStringLiteral("总店")), QStringLiteral("741"));
    const QString address = server().address(name(QStringLiteral("总店")));
    WriteInstallationMode(folder.path(), true);
    const QString links = folder.file(QStringLiteral("links"));
    QDir().mkpath(links);

    AdminRun r = run({QStringLiteral("link"), address, QStringLiteral("--folder"), links});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString guid = r.out.trimmed();
    const QJsonObject e = entry(guid);
    EXPECT_EQ(e.value(QStringLiteral("serverPath")).toString(), address);
    EXPECT_TRUE(QFileInfo(e.value(QStringLiteral("path")).toString()).isFile());
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(address)));
    EXPECT_EQ(run({QStringLiteral("verify"), guid}).code, 0);

    // Linked already; a database that is not there; one that is no data sheet.
    EXPECT_EQ(run({QStringLiteral("link"), address, QStringLiteral("--folder"), links}).code, 4);
    EXPECT_EQ(run({QStringLiteral("link"), server().address(name(QStringLiteral("分店"))),
                   QStringLiteral("--folder"), links})
                  .code,
              3);
    server().create(name(QStringLiteral("导入")));
    server()
        .open(name(QStringLiteral("导入")))
        ->execute(QStringLiteral("CREATE TABLE t (x integer)"));
    r = run({QStringLiteral("link"), server().address(name(QStringLiteral("导入"))),
             QStringLiteral("--folder"), links});
    EXPECT_EQ(r.code, 6) << r.err.toStdString();
}

}  // namespace
}  // namespace ds::test
