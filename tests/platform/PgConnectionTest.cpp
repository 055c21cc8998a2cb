// The libpq back end against the throwaway test cluster (scripts/pg-test-cluster).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "support/PgTestServer.h"

using namespace ds;
using namespace ds::db;
using ds::test::PgTestDatabase;
using ds::test::PgTestServer;

namespace {

int32_t openError(const QString& address, const ServerLogin& login, QString* text = nullptr) {
    try {
        Connection::openServer(address, login);
    } catch (const AppError& e) {
        if (text) *text = e.description();
        return e.number();
    }
    return 0;
}

const char* kTable =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE, "
    "path TEXT, d DATETIME, n REAL, flag BOOLEAN NOT NULL DEFAULT 0, data BLOB);"
    "CREATE UNIQUE INDEX t_name ON t (name);";

}  // namespace

TEST(PgConnection, UnreachableServersAndBadAddressesGive3044) {
    const int closedPort = 1;  // tcpmux: nobody listens there
    const ServerLogin login{QStringLiteral("nobody"), {}};
    QString text;
    for (const QString& address :
         {ServerAddress{QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("x")}.toString(),
          QStringLiteral("postgresql://no-such-host.invalid:5432/x")}) {
        EXPECT_EQ(openError(address, login, &text), ErrNo::PathNotValid) << address.toStdString();
        EXPECT_TRUE(text.startsWith(QStringLiteral("不能连接到服务器。"))) << text.toStdString();
    }
    // An address carrying a password is refused before anything is sent anywhere.
    EXPECT_EQ(openError(QStringLiteral("postgresql://u:secret@127.0.0.1:5432/x"), login, &text),
              ErrNo::PathNotValid);
    EXPECT_FALSE(text.contains(QStringLiteral("不能连接")));
}

TEST(PgConnection, RefusedLoginAndMissingDatabase) {
    DS_REQUIRE_PG_SERVER();
    QString text;
    // A role that does not exist, and a role with no password in the password file.
    EXPECT_EQ(
        openError(PgTestServer::address("postgres"), {QStringLiteral("ds_nobody"), {}}, &text),
        ErrNo::AuthFailed);
    EXPECT_TRUE(text.startsWith(QStringLiteral("没有权限"))) << text.toStdString();
    {
        PgTestDatabase d;
        // Roles are made by the cluster's administrator; the tests' own login may not.
        auto c = db::Connection::openServer(d.address(), PgTestServer::adminLogin());
        c->execute(QStringLiteral("CREATE ROLE ds_nopass_%1 LOGIN PASSWORD 'x-unknown'")
                       .arg(QString(d.name()).remove(QStringLiteral("ds_test_"))));
        EXPECT_EQ(
            openError(d.address(), {QStringLiteral("ds_nopass_%1")
                                        .arg(QString(d.name()).remove(QStringLiteral("ds_test_"))),
                                    {}}),
            ErrNo::AuthFailed);
        c->execute(QStringLiteral("DROP ROLE ds_nopass_%1")
                       .arg(QString(d.name()).remove(QStringLiteral("ds_test_"))));
    }
    EXPECT_EQ(openError(PgTestServer::address("ds_no_such_database"), PgTestServer::login()),
              ErrNo::FileMissingOrNotDb);
    // A wrong password in libpq's password file.
    QTemporaryDir tmp;
    QFile pass(tmp.filePath("pgpass"));
    ASSERT_TRUE(pass.open(QIODevice::WriteOnly));
    pass.write("*:*:*:*:not-the-password\n");
    pass.close();
    pass.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray saved = qgetenv("PGPASSFILE");
    qputenv("PGPASSFILE", QFile::encodeName(pass.fileName()));
    EXPECT_EQ(openError(PgTestServer::address("postgres"), PgTestServer::login(), &text),
              ErrNo::AuthFailed);
    qputenv("PGPASSFILE", saved);
    EXPECT_TRUE(text.startsWith(QStringLiteral("没有权限"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("not-the-password")));
}

TEST(PgConnection, BoundValuesRowsWithNullsAndCounts) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    EXPECT_TRUE(c->isServer());
    EXPECT_EQ(c->kind(), Connection::Kind::PostgreSQL);
    EXPECT_EQ(c->path(), d.address());
    c->executeScript(QString::fromLatin1(kTable));
    const QString evil = QStringLiteral("O'Brien\"; DROP TABLE t; -- ?");
    const QByteArray bytes("\0\x01\xff'", 4);
    EXPECT_EQ(c->execute("INSERT INTO t (name, path, d, n, flag, data) VALUES (?, ?, ?, ?, ?, ?)",
                         {evil, "/Data/A.zth", QDateTime(QDate(2025, 3, 4), QTime(14, 5, 9)), 2.5,
                          true, bytes}),
              1);
    EXPECT_EQ(c->execute("INSERT INTO t (name) VALUES (?)", {"张三"}), 1);
    EXPECT_EQ(c->lastInsertRowId(), 2);

    auto r = c->queryOne("SELECT * FROM t WHERE id = ?", {1});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->text("NAME"), evil);
    EXPECT_EQ(r->text("d"), "2025-03-04 14:05:09");  // the stored date form of the SQLite engine
    EXPECT_EQ(r->value("n").typeId(), QMetaType::Double);
    EXPECT_DOUBLE_EQ(r->number("n"), 2.5);
    EXPECT_EQ(r->value("id").typeId(), QMetaType::LongLong);
    EXPECT_TRUE(r->boolean("flag"));
    EXPECT_EQ(r->value("data").toByteArray(), bytes);
    auto empty = c->queryOne("SELECT * FROM t WHERE name = ?", {"张三"});
    ASSERT_TRUE(empty.has_value());
    for (const char* col : {"path", "d", "n", "data"}) EXPECT_TRUE(empty->isNull(col)) << col;
    EXPECT_FALSE(empty->boolean("flag"));
    EXPECT_EQ(empty->text("path"), QString());

    // Names compare without case, paths exactly when asked to.
    EXPECT_EQ(c->scalar("SELECT count(*) FROM t WHERE name = ?", {evil.toUpper()}).toInt(), 1);
    EXPECT_EQ(
        c->scalar("SELECT count(*) FROM t WHERE path = ? COLLATE BINARY", {"/data/a.zth"}).toInt(),
        0);
    EXPECT_EQ(c->execute("UPDATE t SET n = n + 1 WHERE id > ?", {0}), 2);
    EXPECT_EQ(c->execute("DELETE * FROM t WHERE id = ?", {99}), 0);

    // A statement is prepared once and run again with other values.
    Statement s = c->prepare("SELECT name FROM t WHERE id = ? ORDER BY id");
    EXPECT_EQ(s.columnCount(), 1);
    EXPECT_EQ(s.columnName(0), "name");
    for (int id : {1, 2}) {
        s.bind(1, id);
        ASSERT_TRUE(s.next());
        EXPECT_EQ(s.value(0).toString(), id == 1 ? evil : QStringLiteral("张三"));
        EXPECT_FALSE(s.next());
        s.reset();
    }
}

TEST(PgConnection, ErrorsMapOntoTheProgramsNumbers) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    c->executeScript(QString::fromLatin1(kTable));
    c->execute("INSERT INTO t (name) VALUES (?)", {"a"});
    struct Case {
        const char* sql;
        int32_t number;
    };
    const Case cases[] = {
        {"INSERT INTO t (name) VALUES ('A')", ErrNo::DuplicateValue},  // citext: 'A' = 'a'
        {"INSERT INTO t (id, name) VALUES (1, 'b')", ErrNo::DuplicateValue},
        {"SELECT * FROM missing", ErrNo::TableNotFound},
        {"SELECT nocolumn FROM t", ErrNo::CommandError},
        {"INSERT INTO t (path) VALUES ('x')", ErrNo::CommandError},  // NOT NULL
    };
    for (const auto& k : cases) {
        try {
            c->execute(QString::fromLatin1(k.sql));
            ADD_FAILURE() << "no error: " << k.sql;
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), k.number) << k.sql << " " << e.description().toStdString();
            EXPECT_EQ(e.source(), "PostgreSQL");
            ASSERT_EQ(c->errors().size(), 1u);
        }
    }
    try {
        c->execute("INSERT INTO t (name) VALUES ('A')");
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith(QStringLiteral("索引或主关键字中出现重复值")));
    }
    EXPECT_EQ(c->columns("t").size(), 7u);
    try {
        c->columns("missing");
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::ItemNotFound);
    }
}

TEST(PgConnection, TransactionsSurviveAFailedStatementAndRollBack) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    c->executeScript(QString::fromLatin1(kTable));
    {
        Transaction tx(*c);
        EXPECT_TRUE(c->inTransaction());
        c->execute("INSERT INTO t (name) VALUES (?)", {"kept"});
        // As on the file engine, a failing statement does not end the transaction.
        EXPECT_THROW(c->execute("INSERT INTO t (name) VALUES (?)", {"KEPT"}), AppError);
        c->execute("INSERT INTO t (name) VALUES (?)", {"also kept"});
        EXPECT_THROW(c->beginTrans(), AppError);
        tx.commit();
    }
    EXPECT_FALSE(c->inTransaction());
    {
        Transaction tx(*c);
        c->execute("DELETE FROM t");
        EXPECT_EQ(c->scalar("SELECT count(*) FROM t").toInt(), 0);
    }  // not committed
    EXPECT_EQ(c->scalar("SELECT count(*) FROM t").toInt(), 2);
    c->beginTrans();
    c->execute("INSERT INTO t (name) VALUES (?)", {"third"});
    EXPECT_THROW(c->close(), AppError);  // not inside a transaction
    c->rollbackTrans();
    EXPECT_EQ(c->scalar("SELECT count(*) FROM t").toInt(), 2);
    c->close();
    EXPECT_FALSE(c->isOpen());
    EXPECT_THROW(c->query("SELECT 1"), AppError);
}

TEST(PgConnection, Catalogue) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    c->executeScript(
        QString::fromLatin1(kTable) +
        QStringLiteral("CREATE TABLE pair (a INTEGER NOT NULL, b TEXT, PRIMARY KEY "
                       "(a, b)); CREATE TABLE [Order] (orderID INTEGER PRIMARY KEY);"));
    c->createView("OpenNames", "SELECT TOP 1 name FROM t WHERE flag = TRUE");
    EXPECT_EQ(c->tables(), QStringList({"order", "pair", "t"}));
    EXPECT_EQ(c->views(), QStringList({"opennames"}));
    EXPECT_TRUE(c->tableExists("T"));
    EXPECT_TRUE(c->tableExists("[order]"));
    EXPECT_FALSE(c->tableExists("OpenNames"));
    EXPECT_TRUE(c->viewExists("OPENNAMES"));
    EXPECT_FALSE(c->hasLinkCatalogue());
    const auto cols = c->columns("T");
    ASSERT_EQ(cols.size(), 7u);
    EXPECT_EQ(cols[0].name, "id");
    EXPECT_TRUE(cols[0].primaryKey);
    EXPECT_TRUE(cols[0].autoIncrement);
    EXPECT_TRUE(cols[1].notNull);
    EXPECT_EQ(cols[1].type, "citext");
    EXPECT_FALSE(cols[2].primaryKey);
    EXPECT_EQ(cols[3].type, "timestamp(0) without time zone");
    EXPECT_EQ(c->primaryKeyColumns("pair"), QStringList({"a", "b"}));
    EXPECT_FALSE(c->columns("pair")[0].autoIncrement);
    EXPECT_EQ(c->columns("OpenNames").size(), 1u);
    EXPECT_THROW(c->attach("/tmp/x.zth", "x"), AppError);
}
