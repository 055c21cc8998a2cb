// Whole databases of the installation's server as the toolbox and the store handle them, against
// the throwaway cluster.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QUuid>

#include "app/ServerInstallation.h"
#include "databook/dataBookCtler.h"
#include "databook/store/SheetStore.h"
#include "platform/AppError.h"
#include "platform/db/Connection.h"
#include "platform/db/SheetFileCopy.h"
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
        db::copySheetIntoFile(*server().open(name), file);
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

// Removing a database ends the sessions still connected to it first.
TEST_F(DBToolServerTest, RemovingADatabaseEndsItsSessionsFirst) {
    DS_REQUIRE_PG_SERVER();
    server().create(name);
    auto c = server().open(name);
    EXPECT_EQ(server().otherSessions(name), 1);
    SheetStore::of(server().address(name)).remove(server().address(name));
    EXPECT_FALSE(server().exists(name));
    EXPECT_THROW(c->scalar(QStringLiteral("SELECT 1")), AppError);
}

// A new database from a backup of either kind: a damaged dump is refused before anything is
// made; a data-sheet file is loaded through a working copy in the data-sheet folder, as a new
// sheet is. Whichever way it goes, no temporary database and no working copy stay behind.
TEST_F(DBToolServerTest, ABackupOfEitherKindLoadsAsANewDatabaseAndLeavesNothingBehind) {
    DS_REQUIRE_PG_SERVER();
    p.createWorkgroups();
    const QString sheets = dataBookCtler().DBFilesFolder();
    ASSERT_TRUE(QDir().mkpath(sheets));
    const QString target = server().address(other);
    const SheetStore& store = SheetStore::of(target);
    const auto nothingLeft = [&] {
        EXPECT_TRUE(server().databases(ServerTempPrefix(p.path())).isEmpty());
        EXPECT_TRUE(QDir(sheets).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(sheets).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    };

    QFile bad(p.file(QStringLiteral("bad.backup")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("PGDMP-not-really");
    bad.close();
    EXPECT_THROW(store.stage(target, store.tempBeside(target), bad.fileName(), {}), AppError);
    EXPECT_FALSE(server().exists(other));
    nothingLeft();

    const QString file = p.createMinimalDataSheet(p.file(QStringLiteral("备份.zth")));
    db::Connection::openUnchecked(file, false)
        ->execute(QStringLiteral("INSERT INTO s_QryClassConfig (QryClassConfigID, Name) VALUES "
                                 "(1, '库存查询')"));
    {
        auto staged = store.stage(target, store.tempBeside(target), file, {});
        ASSERT_TRUE(staged->place(target));
    }
    EXPECT_EQ(server()
                  .open(other)
                  ->scalar(QStringLiteral("SELECT Name FROM s_QryClassConfig"))
                  .toString(),
              QStringLiteral("库存查询"));
    // The name is taken now: the second load is not placed and goes again.
    {
        auto staged = store.stage(target, store.tempBeside(target), file, {});
        EXPECT_FALSE(staged->place(target));
    }
    nothingLeft();
}

}  // namespace
}  // namespace ds::test
