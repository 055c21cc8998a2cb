// The generated PostgreSQL schema loads into the test cluster and keeps what is written.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "platform/db/Connection.h"
#include "platform/db/pg/PgSchema.h"
#include "support/PgTestServer.h"

using namespace ds;
using namespace ds::db;
using ds::test::PgTestDatabase;

namespace {

QString schemaFile(const char* name) {
    QFile f(QStringLiteral(DS_SOURCE_DIR "/schema/") + QString::fromLatin1(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

QStringList lowered(QStringList l) {
    for (auto& s : l) s = s.toLower();
    l.sort();
    return l;
}

// Loads the scripts into a server database and into an SQLite file, the same way.
void loadBoth(Connection& server, Connection& file, std::initializer_list<const char*> scripts) {
    for (const char* s : scripts) {
        server.executeScript(schemaFile(s));
        file.executeScript(schemaFile(s));
    }
}

}  // namespace

TEST(PgSchema, DataSheetAndDataBookLoadWithTheSameTablesColumnsAndRows) {
    DS_REQUIRE_PG_SERVER();
    QTemporaryDir tmp;
    for (const auto& scripts :
         {std::initializer_list<const char*>{"databook.sql", "datasheet.sql"},
          std::initializer_list<const char*>{"databook.sql", "databook_only.sql"},
          std::initializer_list<const char*>{"client_link.sql"}}) {
        PgTestDatabase d;
        auto server = d.open();
        auto file = Connection::openUnchecked(tmp.filePath(d.name() + ".zth"), true);
        loadBoth(*server, *file, scripts);
        // Running a script again changes nothing, as on SQLite (IF NOT EXISTS, OR IGNORE).
        loadBoth(*server, *file, scripts);
        ASSERT_EQ(server->tables(), lowered(file->tables()));
        for (const QString& t : file->tables()) {
            const auto fc = file->columns(t);
            const auto sc = server->columns(t);
            ASSERT_EQ(sc.size(), fc.size()) << t.toStdString();
            for (std::size_t i = 0; i < fc.size(); ++i) {
                EXPECT_EQ(sc[i].name, fc[i].name.toLower()) << t.toStdString();
                EXPECT_EQ(sc[i].primaryKey, fc[i].primaryKey) << t.toStdString();
                EXPECT_EQ(sc[i].autoIncrement, fc[i].autoIncrement) << t.toStdString();
            }
            const QString count = QStringLiteral("SELECT COUNT(*) FROM [") + t + QLatin1Char(']');
            EXPECT_EQ(server->scalar(count).toInt(), file->scalar(count).toInt())
                << t.toStdString();
        }
    }
}

TEST(PgSchema, ARegistrationRowRoundTrips) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    c->executeScript(schemaFile("databook.sql"));
    c->executeScript(schemaFile("datasheet.sql"));
    const QString guid = QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
    const QDateTime created(QDate(2024, 2, 29), QTime(23, 59, 58));
    c->execute(QStringLiteral("INSERT INTO System_DataSheet (DataSheetID, DateCreated, [GUID]) "
                              "VALUES (?,?,?)"),
               {7, created, guid});
    EXPECT_EQ(
        c->execute(
            QStringLiteral("UPDATE System_DataSheet SET Name=?, Code=?, Path=?, Remark=?, "
                           "IsPublic=?, BackupType=? WHERE [GUID]=?"),
            {QStringLiteral("华东总店"), QStringLiteral("001"),
             QStringLiteral("postgresql://db:5432/华东"), QVariant(), false, 2, guid.toLower()}),
        1);
    const auto r = c->queryOne(QStringLiteral("SELECT * FROM System_DataSheet WHERE [GUID]=?"),
                               {guid.toLower()});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->integer("DataSheetID"), 7);
    EXPECT_EQ(r->text("GUID"), guid);
    EXPECT_EQ(r->text("Name"), QStringLiteral("华东总店"));
    EXPECT_EQ(r->text("DateCreated"), QStringLiteral("2024-02-29 23:59:58"));
    EXPECT_TRUE(r->isNull("Remark"));
    EXPECT_EQ(r->integer("IsPublic"), 0);
    EXPECT_EQ(r->integer("IsRecycler"), 0);  // the default
    EXPECT_EQ(r->integer("BackupType"), 2);
    EXPECT_EQ(c->query(QStringLiteral("SELECT * FROM System_DataSheet WHERE IsRecycler=FALSE AND "
                                      "DateCreated > #2/28/2024#"))
                  .size(),
              1u);

    // Keys the engine numbers continue after keys written explicitly, as SQLite's row ids do.
    c->execute("INSERT INTO productCategory (categoryID, categoryName) VALUES (?, ?)", {41, "A"});
    c->execute("INSERT INTO productCategory (categoryName) VALUES (?)", {"B"});
    EXPECT_EQ(c->scalar("SELECT categoryID FROM productCategory WHERE categoryName='b'").toInt(),
              42);
    // Codes are unique without regard to case.
    c->execute("INSERT INTO productDes (productCode, productName) VALUES (?, ?)", {"AB-1", "x"});
    try {
        c->execute("INSERT INTO productDes (productCode, productName) VALUES (?, ?)",
                   {"ab-1", "y"});
        ADD_FAILURE() << "duplicate code accepted";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), ErrNo::DuplicateValue);
    }
}

// Statements of the program in the Jet dialect, run on the generated schema.
TEST(PgSchema, TheProgramsStatementsRunOnTheServer) {
    DS_REQUIRE_PG_SERVER();
    PgTestDatabase d;
    auto c = d.open();
    c->executeScript(schemaFile("databook.sql"));
    c->executeScript(schemaFile("datasheet.sql"));
    c->execute(
        "INSERT INTO stockProduct (stockProductID, productDesID, exp, storeID, lot, price, "
        "stockQuantity) VALUES (1, 5, NULL, 1, NULL, 2.5, 3), (2, 5, ?, 1, 'L1', 3.5, 4)",
        {QDateTime(QDate(2026, 1, 31), QTime(0, 0))});
    const auto stock = c->query(
        "SELECT stockProductID, IIf(stockProduct.exp Is Null,CDate(0),stockProduct.exp) AS exp1, "
        "IIF(stockProduct.lot Is Null,'',stockProduct.lot) AS lot1, "
        "ISNULL(stockProduct.exp,'1899-12-30 00:00:00.000') AS exp2 "
        "FROM stockProduct WHERE storeID<>-1 AND stockProductID>0 ORDER BY stockProductID");
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].text("exp1"), "1899-12-30 00:00:00");
    EXPECT_EQ(stock[0].text("lot1"), "");
    EXPECT_EQ(stock[0].text("exp2"), "1899-12-30 00:00:00");
    EXPECT_EQ(stock[1].text("exp1"), "2026-01-31 00:00:00");

    c->execute(
        "INSERT INTO productEnterRecordDet (productEnterRecordID, productDesID) VALUES "
        "(1, 5), (1, 6)");
    c->execute(
        "UPDATE MAX_ID SET maxID=(SELECT IIF(ISNULL(MAX(productEnterRecordDetID)),0,"
        "MAX(productEnterRecordDetID)) FROM productEnterRecordDet) "
        "WHERE tableName='productEnterRecordDet'");
    EXPECT_EQ(c->scalar("SELECT maxID FROM MAX_ID WHERE tableName='PRODUCTENTERRECORDDET'").toInt(),
              2);
    c->execute(
        "UPDATE productEnterRecordDet SET itemNo = numbered.n FROM (SELECT "
        "productEnterRecordDetID AS id, ROW_NUMBER() OVER (ORDER BY "
        "productEnterRecordDetID) AS n FROM productEnterRecordDet WHERE "
        "productEnterRecordID=?) AS numbered WHERE "
        "productEnterRecordDet.productEnterRecordDetID = numbered.id",
        {1});
    EXPECT_EQ(c->scalar("SELECT SUM(itemNo) FROM productEnterRecordDet").toInt(), 3);

    // The table import's own statement: numeric category names become category keys.
    c->execute(
        "INSERT INTO productDes (productCode, productName, categoryID, categoryName) "
        "VALUES ('a', 'x', 0, '12'), ('b', 'y', 0, 'Gloves'), ('c', 'z', 0, ' 7 ')");
    c->execute(
        "UPDATE productDes SET categoryID=categoryName WHERE categoryID<>"
        "CINT(categoryName) AND TRIM(categoryName)<>'' AND "
        "TRIM(categoryName) NOT GLOB '*[^0-9]*'");
    EXPECT_EQ(c->scalar("SELECT SUM(categoryID) FROM productDes").toInt(), 19);

    c->execute(
        "INSERT INTO System_DataSheet (DataSheetID, [GUID], Path) VALUES (1, 'g1', "
        "'/Data/A.zth'), (2, 'g2', '/data/a.zth')");
    EXPECT_EQ(
        c->query("SELECT * FROM System_DataSheet WHERE Path=? COLLATE BINARY", {"/data/a.zth"})
            .size(),
        1u);
    EXPECT_EQ(c->execute("UPDATE System_DataSheet SET IsRecycler = TRUE,RecyclerFileName=? WHERE "
                         "DataSheetID=?",
                         {"/r/A.zth", 1}),
              1);
    EXPECT_EQ(c->scalar("SELECT TOP 1 DataSheetID FROM System_DataSheet WHERE IsRecycler=TRUE "
                        "AND LCASE(RecyclerFileName)='/r/a.zth'")
                  .toInt(),
              1);
    EXPECT_EQ(c->execute("DELETE * FROM System_DataSheet WHERE IsRecycler=?", {true}), 1);

    // Jet rounds half to even; text that is no number is 0; day serials become dates.
    const auto r = c->queryOne(
        "SELECT CINT(2.5) AS a, CINT(3.5) AS b, CINT(-2.5) AS c, "
        "CINT('12abc') AS d, CINT('abc') AS e, CDATE(2.5) AS f, "
        "CDATE('2024-01-02 03:04:05') AS g");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->integer("a"), 2);
    EXPECT_EQ(r->integer("b"), 4);
    EXPECT_EQ(r->integer("c"), -2);
    EXPECT_EQ(r->integer("d"), 12);
    EXPECT_EQ(r->integer("e"), 0);
    EXPECT_EQ(r->text("f"), "1900-01-01 12:00:00");
    EXPECT_EQ(r->text("g"), "2024-01-02 03:04:05");
}
