// The table digest that checks a migrated data sheet: it must tell any changed, missing or extra
// row apart whatever the order, and read the same for the same data on a file and on a server.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "platform/db/TableDigest.h"
#include "platform/db/pg/PgServer.h"
#include "support/PgTestServer.h"

using namespace ds;
using namespace ds::db;
using ds::test::PgTestDatabase;

namespace {

const char* kTable =
    "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT COLLATE NOCASE, d DATETIME, n REAL, "
    "flag BOOLEAN, data BLOB)";

// Values whose text differs between the engines unless both are read alike.
const QVariantList kRows[] = {
    {1, QStringLiteral("总店"), QStringLiteral("2026-01-31 08:15:00"), 0.1, 1,
     QByteArray("\x00\x01", 2)},
    {2, QStringLiteral("制表符\t换行\n反斜杠\\"), QStringLiteral("1899-12-30 00:00:00"), 12.0, 0,
     QVariant()},
    {3, QVariant(), QVariant(), 1e20, QVariant(), QByteArray()},
    {4, QStringLiteral(""), QStringLiteral("2027-06-01 23:59:59"), -0.000123456789012345, -1,
     QByteArray("\xff", 1)},
    {5, QStringLiteral("Ünïcødé 𝄞"), QStringLiteral("2026-02-28 00:00:00"), 123456789.125, 1,
     QVariant()},
};

void fill(Connection& c, const std::vector<int>& order) {
    c.executeScript(QString::fromLatin1(kTable));
    for (const int i : order)
        c.execute(QStringLiteral("INSERT INTO t (id, name, d, n, flag, data) VALUES (?,?,?,?,?,?)"),
                  kRows[i]);
}

TableDigest digestOf(Connection& c) {
    return digestTable(c, QStringLiteral("t"),
                       {QStringLiteral("d"), QStringLiteral("data"), QStringLiteral("flag"),
                        QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("name")});
}

class TableDigestTest : public ::testing::Test {
  protected:
    std::unique_ptr<Connection> file(const QString& name, const std::vector<int>& order) {
        auto c = Connection::openUnchecked(dir.filePath(name), true);
        fill(*c, order);
        return c;
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(TableDigestTest, OrderDoesNotMatterAnyChangedRowDoes) {
    auto a = file(QStringLiteral("a.db"), {0, 1, 2, 3, 4});
    const TableDigest base = digestOf(*a);
    EXPECT_EQ(base.rows, 5);
    EXPECT_EQ(digestOf(*file(QStringLiteral("b.db"), {4, 2, 0, 3, 1})), base);

    struct Change {
        const char* what;
        const char* sql;
    };
    for (const Change& ch : {
             Change{"a real by its last digit", "UPDATE t SET n = 0.10000000000000002 WHERE id=1"},
             Change{"NULL for an empty text", "UPDATE t SET name = NULL WHERE id=4"},
             Change{"an empty text for NULL", "UPDATE t SET name = '' WHERE id=3"},
             Change{"a second", "UPDATE t SET d = '2026-01-31 08:15:01' WHERE id=1"},
             Change{"a byte", "UPDATE t SET data = x'0002' WHERE id=1"},
             Change{"two values swapped between rows",
                    "UPDATE t SET flag = CASE id WHEN 1 THEN 0 ELSE 1 END WHERE id IN (1,2)"},
             Change{"a row twice",
                    "INSERT INTO t SELECT 6, name, d, n, flag, data FROM t WHERE id=5"},
         }) {
        auto c = file(QString::fromLatin1(ch.what) + QStringLiteral(".db"), {0, 1, 2, 3, 4});
        c->executeScript(QString::fromLatin1(ch.sql));
        EXPECT_NE(digestOf(*c), base) << ch.what;
    }
}

TEST_F(TableDigestTest, DatesReadAsTheServerKeepsThem) {
    for (const auto& [stored, canonical] :
         {std::pair{"2026-01-31", "2026-01-31 00:00:00"},
          std::pair{"2026-01-31T08:15:00", "2026-01-31 08:15:00"},
          std::pair{"2026-01-31 08:15:00.6", "2026-01-31 08:15:01"},
          std::pair{"2026-12-31 23:59:59.5", "2027-01-01 00:00:00"},
          std::pair{"2026-01-31 08:15:00.4", "2026-01-31 08:15:00"},
          std::pair{"not a date", "not a date"}})
        EXPECT_EQ(canonicalFileValue(QString::fromUtf8(stored), true), QByteArray(canonical))
            << stored;
    // Outside a date column a text stays as it is.
    EXPECT_EQ(canonicalFileValue(QStringLiteral("2026-01-31"), false), QByteArray("2026-01-31"));
    // A whole number reads the same as an integer and as a real.
    EXPECT_EQ(canonicalFileValue(12.0, false), canonicalFileValue(qlonglong(12), false));
}

TEST_F(TableDigestTest, FileAndServerCopiesReadAlikeAndDifferencesShow) {
    DS_REQUIRE_PG_SERVER();
    auto f = file(QStringLiteral("f.db"), {0, 1, 2, 3, 4});
    PgTestDatabase d;
    auto s = d.open();
    s->executeScript(QString::fromLatin1(kTable));
    EXPECT_EQ(copyTableRows(*f, *s, QStringLiteral("t")), 5);
    EXPECT_EQ(sharedColumnNames(*f, *s, QStringLiteral("t")),
              QStringList({QStringLiteral("d"), QStringLiteral("data"), QStringLiteral("flag"),
                           QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("name")}));
    const TableDigest onFile = digestOf(*f);
    EXPECT_EQ(digestOf(*s), onFile)
        << digestOf(*s).checksum().toStdString() << " / " << onFile.checksum().toStdString();
    // And back into another file.
    auto back = Connection::openUnchecked(dir.filePath(QStringLiteral("back.db")), true);
    back->executeScript(QString::fromLatin1(kTable));
    EXPECT_EQ(copyTableRows(*s, *back, QStringLiteral("t")), 5);
    EXPECT_EQ(digestOf(*back), onFile);

    s->execute(QStringLiteral("UPDATE t SET n = 0.30000000000000004 WHERE id=1"));
    EXPECT_NE(digestOf(*s), onFile);
}

// The digest a copy takes of the rows on their way is the one a separate read of the source
// gives, both ways between a file and a server; a target without one of the source's columns is
// refused before any row is copied (the digest could not cover it).
TEST_F(TableDigestTest, CopyDigestsWhatTheSourceHolds) {
    DS_REQUIRE_PG_SERVER();
    auto f = file(QStringLiteral("f.db"), {4, 2, 0, 3, 1});
    const TableDigest onFile = digestOf(*f);
    PgTestDatabase d;
    auto s = d.open();
    s->executeScript(QString::fromLatin1(kTable));
    EXPECT_EQ(copyTableRowsDigested(*f, *s, QStringLiteral("t")), onFile);
    EXPECT_EQ(digestOf(*s), onFile);

    auto back = Connection::openUnchecked(dir.filePath(QStringLiteral("back.db")), true);
    back->executeScript(QString::fromLatin1(kTable));
    EXPECT_EQ(copyTableRowsDigested(*s, *back, QStringLiteral("t")), onFile);
    EXPECT_EQ(digestOf(*back), onFile);

    auto narrow = Connection::openUnchecked(dir.filePath(QStringLiteral("narrow.db")), true);
    narrow->executeScript(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)"));
    EXPECT_THROW(copyTableRowsDigested(*f, *narrow, QStringLiteral("t")), AppError);
    EXPECT_EQ(narrow->scalar(QStringLiteral("SELECT COUNT(*) FROM t")).toInt(), 0);
}
