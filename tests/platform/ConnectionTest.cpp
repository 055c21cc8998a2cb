#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "databook/dataBookCtler.h"
#include "platform/db/Connection.h"
#include "support/TempProgramFolder.h"

using namespace ds;
using namespace ds::db;

namespace {
Credentials sheetCred(const test::TempProgramFolder& p) {
    auto c = SecurityAccounts::DataSheet();
    c.workgroupFile = p.file("DataBook/DataSheet.ztw");
    return c;
}
}  // namespace

TEST(Connection, OpensWithWorkgroupAndRunsJetStatements) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    const QString f = p.createMinimalDataSheet(p.file("a.zth"));
    auto c = Connection::open(f, sheetCred(p));
    c->executeScript(
        "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, d DATETIME, n REAL)");
    EXPECT_EQ(c->execute("INSERT INTO t (name, d, n) VALUES (?, ?, ?)",
                         {"O'Brien; DROP TABLE t", QVariant(), 2.5}),
              1);
    EXPECT_EQ(c->execute("INSERT INTO t (name, d, n) VALUES (?, ?, ?)",
                         {"b", "1899-12-30 00:00:00", 3.5}),
              1);
    EXPECT_EQ(c->execute("INSERT INTO t (name, d, n) VALUES (?, ?, ?)",
                         {"C", "2024-02-01 08:00:00", 4.5}),
              1);
    EXPECT_EQ(c->scalar("SELECT name FROM t WHERE id = 1").toString(), "O'Brien; DROP TABLE t");
    EXPECT_EQ(c->query("SELECT id FROM t WHERE CDATE(IIF(ISNULL(d),0,d))=0").size(), 2u);
    EXPECT_EQ(c->query("SELECT TOP 1 id FROM t ORDER BY id DESC").front().integer("id"), 3);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM t WHERE Lcase(name)='c'").toInt(), 1);
    EXPECT_EQ(c->scalar("SELECT CINT(n) FROM t WHERE id = 1").toInt(), 2);  // half to even
    EXPECT_EQ(c->scalar("SELECT CINT(n) FROM t WHERE id = 2").toInt(), 4);
    EXPECT_EQ(c->scalar("SELECT count(*) FROM t WHERE name = 'c'").toInt(), 1);  // no case
    EXPECT_TRUE(c->queryOne("SELECT d FROM t WHERE id = 1")->isNull("d"));
    EXPECT_EQ(c->queryOne("SELECT d FROM t WHERE id = 1")->text("d"), "");
    EXPECT_EQ(c->execute("DELETE * FROM t WHERE id > 2"), 1);

    const auto cols = c->columns("t");
    ASSERT_EQ(cols.size(), 4u);
    EXPECT_EQ(cols[0].name, "id");
    EXPECT_TRUE(cols[0].autoIncrement);
    EXPECT_FALSE(cols[1].autoIncrement);
    try {
        c->columns("missing");
        FAIL();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::ItemNotFound);
    }
}

TEST(Connection, CrossDatabaseInsertReturnsRowCount) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    const QString src = p.createMinimalDataSheet(p.file("src.zth"));
    const QString dst = p.createMinimalDataSheet(p.file("it's dst.zth"));
    {
        auto c = Connection::openUnchecked(dst, false);
        c->executeScript("CREATE TABLE t (a INTEGER, b TEXT)");
    }
    auto c = Connection::open(src, sheetCred(p));
    c->executeScript(
        "CREATE TABLE t (a INTEGER, b TEXT, extra TEXT); INSERT INTO t VALUES "
        "(1,'x','e'),(2,'y','f');");
    EXPECT_EQ(c->insertInto(dst, "t", "[a], [b]", "SELECT a, b FROM t WHERE a >= ?", {1}), 2);
    auto d = Connection::open(dst, sheetCred(p));
    EXPECT_EQ(d->scalar("SELECT count(*) FROM t").toInt(), 2);
}

// Inside a caller's transaction the file it attached takes the insert: the whole run commits
// or rolls back as one.
TEST(Connection, CrossDatabaseInsertJoinsTheCallersAttachment) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    const QString src = p.createMinimalDataSheet(p.file("src.zth"));
    const QString dst = p.createMinimalDataSheet(p.file("dst.zth"));
    Connection::openUnchecked(dst, false)->executeScript("CREATE TABLE t (a INTEGER)");
    auto c = Connection::open(src, sheetCred(p));
    c->executeScript("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1),(2),(3);");
    const auto insert = [&] { return c->insertInto(dst, "t", "[a]", "SELECT a FROM t"); };
    {
        Attachment attached(*c, dst, "jetext");
        EXPECT_EQ(c->attachedFile("jetext"), QFileInfo(dst).absoluteFilePath());
        Transaction tx(*c);
        EXPECT_EQ(insert(), 3);
        EXPECT_EQ(insert(), 3);
        EXPECT_EQ(c->scalar("SELECT COUNT(*) FROM jetext.t").toInt(), 6);
    }  // rolled back, then detached
    EXPECT_EQ(c->attachedFile("jetext"), "");
    EXPECT_EQ(Connection::openUnchecked(dst, false)->scalar("SELECT COUNT(*) FROM t").toInt(), 0);
    EXPECT_EQ(insert(), 3);  // attached for the statement alone
    EXPECT_EQ(c->attachedFile("jetext"), "");
    EXPECT_EQ(Connection::openUnchecked(dst, false)->scalar("SELECT COUNT(*) FROM t").toInt(), 3);
}

TEST(Connection, MapsFailuresOntoErrorNumbers) {
    test::TempProgramFolder p;
    p.createWorkgroups();
    QFile junk(p.file("junk.zth"));
    junk.open(QIODevice::WriteOnly);
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QString good = p.createMinimalDataSheet(p.file("good.zth"));
    auto wrongPw = sheetCred(p);
    wrongPw.password = "nope";
    auto bookCred = SecurityAccounts::DataBook();
    bookCred.workgroupFile = p.file("DataBook/DataBook.ztw");
    struct Case {
        QString path;
        Credentials cred;
        int32_t number;
    };
    const Case cases[] = {
        {p.file("junk.zth"), sheetCred(p), ErrNo::FileMissingOrNotDb},
        {p.file("missing.zth"), sheetCred(p), ErrNo::FileMissingOrNotDb},
        {p.file("nofolder/x.zth"), sheetCred(p), ErrNo::PathNotValid},
        {good, wrongPw, ErrNo::AuthFailed},
        {good, bookCred, ErrNo::AuthFailed},  // a data book account on a data sheet
    };
    for (const auto& c : cases) {
        try {
            Connection::open(c.path, c.cred);
            ADD_FAILURE() << c.path.toStdString();
        } catch (const AppError& e) {
            EXPECT_EQ(e.number(), c.number) << c.path.toStdString();
        }
    }
}
