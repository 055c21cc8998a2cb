// The toolbox's operations on whole databases of the installation's server, against the
// throwaway cluster.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "dbtools/DBTool.h"
#include "dbtools/ServerSheetCopy.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "support/PgTestServer.h"
#include "support/TempProgramFolder.h"

namespace ds::test {
namespace {

class DBToolServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        const ServerSettings s = PgTestServer::installation();
        WriteServerInstallation(p.path(), s);
    }
    void TearDown() override {
        if (!PgTestServer::unavailable().isEmpty()) return;
        for (const QString& d : {name, other}) server().drop(d);
    }
    db::PgServer server() const {
        return db::PgServer(PgTestServer::host(), PgTestServer::port(), PgTestServer::login());
    }
    // A database with one table and `rows` rows.
    void fill(const QString& database, int rows) {
        auto c = server().open(database);
        c->executeScript(QStringLiteral("CREATE TABLE IF NOT EXISTS goods (code TEXT);"));
        c->execute(QStringLiteral("DELETE FROM goods"));
        for (int i = 0; i < rows; ++i)
            c->execute(QStringLiteral("INSERT INTO goods (code) VALUES (?)"), {QString::number(i)});
    }
    qint64 rows(const QString& database) {
        return server()
            .open(database)
            ->scalar(QStringLiteral("SELECT COUNT(*) FROM goods"))
            .toLongLong();
    }

    TempProgramFolder p;
    QString name = QStringLiteral("工具") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    QString other = name + QStringLiteral("_2");
};

// A server sheet exported into a data-sheet file: a column the file's template lacks stops the
// export by name instead of being left out of the copy.
TEST_F(DBToolServerTest, AnExportRefusesToLeaveOutAColumnTheTemplateLacks) {
    DS_REQUIRE_PG_SERVER();
    server().create(name);
    fill(name, 3);
    server().open(name)->executeScript(
        QStringLiteral("ALTER TABLE goods ADD COLUMN batch TEXT; UPDATE goods SET batch='B1';"));
    const QString file = p.file(QStringLiteral("export.zth"));
    {
        auto f = db::Connection::openUnchecked(file, true);
        f->executeScript(QStringLiteral("CREATE TABLE goods (code TEXT);"));
    }
    try {
        ServerSheetCopy::download(server(), name, file);
        FAIL() << "the export left a column out";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().contains(QStringLiteral("goods.batch")))
            << e.description().toStdString();
    }
    EXPECT_EQ(db::Connection::openUnchecked(file, false)
                  ->scalar(QStringLiteral("SELECT COUNT(*) FROM goods"))
                  .toLongLong(),
              0);
}

TEST_F(DBToolServerTest, DetachRefusesConnectionsAttachAllowsThemAgain) {
    DS_REQUIRE_PG_SERVER();
    DBTool t;
    t.CreateNewSqlDatabase(name);
    ASSERT_TRUE(server().exists(name));
    {
        // Someone connected: detaching refuses as for a file in use.
        auto c = server().open(name);
        try {
            t.DetachDB(name);
            FAIL();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), ErrNo::PermissionDenied);
        }
    }
    t.DetachDB(name);
    EXPECT_FALSE(server().allowsConnections(name));
    EXPECT_THROW(server().open(name), AppError);
    t.AttachDB(name, QString());
    EXPECT_TRUE(server().allowsConnections(name));
    EXPECT_NO_THROW(server().open(name));
}

TEST_F(DBToolServerTest, KillEndsOtherSessionsAndDropTakesTheDatabaseWithThem) {
    DS_REQUIRE_PG_SERVER();
    DBTool t;
    t.CreateNewSqlDatabase(name);
    auto c = server().open(name);
    EXPECT_EQ(server().otherSessions(name), 1);
    t.KillAllDBProcess(name);
    EXPECT_EQ(server().otherSessions(name), 0);
    EXPECT_THROW(c->scalar(QStringLiteral("SELECT 1")), AppError);
    auto again = server().open(name);
    t.DropSQLSvrDatabase(name);
    EXPECT_FALSE(server().exists(name));
}

TEST_F(DBToolServerTest, BackupRestoresIntoANewDatabaseOrSwapsOverTheOld) {
    DS_REQUIRE_PG_SERVER();
    DBTool t;
    t.CreateNewSqlDatabase(name);
    fill(name, 3);
    const QString dump = p.file(QStringLiteral("goods.backup"));
    t.BackupSQLDatabase(name, dump);
    QFile f(dump);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(5), QByteArray("PGDMP"));
    f.close();
    // A backup never replaces a file.
    EXPECT_THROW(t.BackupSQLDatabase(name, dump), AppError);

    t.RestoreSQLDatabase(other, dump);
    EXPECT_EQ(rows(other), 3);
    // Restoring "as new" never replaces a database.
    try {
        t.RestoreSQLDatabase(name, dump);
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::FileAlreadyExists);
    }

    fill(name, 7);
    {
        // In use: the direct restore refuses and changes nothing.
        auto c = server().open(name);
        EXPECT_THROW(t.DirectRestoreSQLDataBase(name, dump), AppError);
    }
    EXPECT_EQ(rows(name), 7);
    t.DirectRestoreSQLDataBase(name, dump);
    EXPECT_EQ(rows(name), 3);
    // Nothing of the swap is left under a temporary name.
    EXPECT_TRUE(server().databases(ServerTempPrefix(p.path())).isEmpty());

    // A damaged backup is refused before anything is made.
    QFile bad(p.file(QStringLiteral("bad.backup")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PGDMP-not-really");
    bad.close();
    EXPECT_THROW(t.DirectRestoreSQLDataBase(name, bad.fileName()), AppError);
    EXPECT_EQ(rows(name), 3);
    EXPECT_TRUE(server().databases(ServerTempPrefix(p.path())).isEmpty());

    t.ZipSqlDataBase(name);
    EXPECT_EQ(rows(name), 3);
}

// A data-sheet file as the backup: loaded through a working copy in the data-sheet folder, as a
// new sheet is. Whichever way it goes, no temporary database and no working copy stay behind.
TEST_F(DBToolServerTest, AFileBackupRestoresAsADumpDoesAndLeavesNothingBehind) {
    DS_REQUIRE_PG_SERVER();
    p.createWorkgroups();
    const QString sheets = dataBookCtler().DBFilesFolder();
    ASSERT_TRUE(QDir().mkpath(sheets));
    const QString file = p.createMinimalDataSheet(p.file(QStringLiteral("备份.zth")));
    db::Connection::openUnchecked(file, false)
        ->execute(QStringLiteral("INSERT INTO s_QryClassConfig (QryClassConfigID, Name) VALUES "
                                 "(1, '库存查询')"));
    const auto names = [&](const QString& database) {
        return server()
            .open(database)
            ->scalar(QStringLiteral("SELECT Name FROM s_QryClassConfig"))
            .toString();
    };
    DBTool t;
    t.RestoreSQLDatabase(other, file);
    EXPECT_EQ(names(other), QStringLiteral("库存查询"));
    t.CreateNewSqlDatabase(name);
    fill(name, 2);
    t.DirectRestoreSQLDataBase(name, file);
    EXPECT_EQ(names(name), QStringLiteral("库存查询"));
    EXPECT_FALSE(server().open(name)->tableExists(QStringLiteral("goods")));
    // Refused before anything is loaded: the name is taken.
    EXPECT_THROW(t.RestoreSQLDatabase(name, file), AppError);
    EXPECT_TRUE(server().databases(ServerTempPrefix(p.path())).isEmpty());
    EXPECT_TRUE(QDir(sheets).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(sheets).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

}  // namespace
}  // namespace ds::test
