#include <gtest/gtest.h>

#include "platform/db/jet/JetSql.h"

using namespace ds::db;

// Every statement goes through the one lexer and both emitters; `params` is the number of ?
// placeholders either engine binds.
TEST(JetTranslation, EachEngineGetsExactlyItsRewrites) {
    struct Case {
        const char* jet;
        const char* sqlite;
        const char* pg;
        int params;
    };
    const Case cases[] = {
        {"SELECT TOP 1 QryClassConfigID FROM s_QryClassConfig ",
         "SELECT QryClassConfigID FROM s_QryClassConfig LIMIT 1",
         "SELECT QryClassConfigID FROM s_QryClassConfig LIMIT 1", 0},
        {"SELECT TOP 1 * FROM System_DataSheet  ORDER BY DataSheetID",
         "SELECT * FROM System_DataSheet  ORDER BY DataSheetID LIMIT 1",
         "SELECT * FROM System_DataSheet  ORDER BY DataSheetID LIMIT 1", 0},
        {"SELECT DISTINCT TOP 5 [GUID] FROM System_DataSheet ORDER BY DataSheetID;",
         "SELECT DISTINCT [GUID] FROM System_DataSheet ORDER BY DataSheetID LIMIT 5",
         "SELECT DISTINCT \"guid\" FROM System_DataSheet ORDER BY DataSheetID LIMIT 5", 0},
        // The limit goes after the statement, not into its closing comment.
        {"SELECT TOP 3 a FROM t ORDER BY b DESC -- newest first\n",
         "SELECT a FROM t ORDER BY b DESC LIMIT 3", "SELECT a FROM t ORDER BY b DESC LIMIT 3", 0},
        // Only the statement's own TOP: not one in a subquery, nor a word inside a literal.
        {"SELECT a FROM (SELECT TOP 1 b FROM t)", "SELECT a FROM (SELECT TOP 1 b FROM t)",
         "SELECT a FROM (SELECT TOP 1 b FROM t)", 0},
        {"SELECT 'it''s' , TOP FROM t", "SELECT 'it''s' , TOP FROM t",
         "SELECT 'it''s' , TOP FROM t", 0},
        {"DELETE *  FROM [customer] WHERE Code=?", "DELETE FROM [customer] WHERE Code=?",
         "DELETE FROM \"customer\" WHERE Code=$1", 1},
        {"delete * from t", "DELETE FROM t", "DELETE FROM t", 0},
        {"SELECT * FROM t WHERE d > #3/4/2025 14:5:9# AND e = #12/31/1999#",
         "SELECT * FROM t WHERE d > '2025-03-04 14:05:09' AND e = '1999-12-31 00:00:00'",
         "SELECT * FROM t WHERE d > TIMESTAMP '2025-03-04 14:05:09' AND e = TIMESTAMP "
         "'1999-12-31 00:00:00'",
         0},
        // Not a date literal: a two-digit year, a time without minutes.
        {"SELECT a FROM t WHERE b = #1/2/25# OR c = #1/2/2025 8#",
         "SELECT a FROM t WHERE b = #1/2/25# OR c = #1/2/2025 8#",
         "SELECT a FROM t WHERE b = #1/2/25# OR c = #1/2/2025 8#", 0},
        {"UPDATE MAX_ID SET maxID=(SELECT IIF(ISNULL(MAX(id)),0,MAX(id)) FROM t) WHERE a=? AND b=?",
         "UPDATE MAX_ID SET maxID=(SELECT IIF(JetIsNull(MAX(id)),0,MAX(id)) FROM t) WHERE a=? AND "
         "b=?",
         "UPDATE MAX_ID SET maxID=(SELECT CASE WHEN ((MAX(id)) IS NULL) THEN 0 ELSE MAX(id) END "
         "FROM t) WHERE a=$1 AND b=$2",
         2},
        {"SELECT IsNull (x), isnull FROM t", "SELECT JetIsNull(x), isnull FROM t",
         "SELECT ((x) IS NULL), isnull FROM t", 0},
        {"SELECT IIf(t.exp Is Null,CDate(0),t.exp) AS exp1, IIF(x Is Null,'',x) FROM t",
         "SELECT IIf(t.exp Is Null,CDate(0),t.exp) AS exp1, IIF(x Is Null,'',x) FROM t",
         "SELECT CASE WHEN t.exp Is Null THEN CDate(0) ELSE t.exp END AS exp1, CASE WHEN x Is "
         "Null THEN '' ELSE x END FROM t",
         0},
        // The server's form of the stock views (SQLite has no two-argument IsNull).
        {"SELECT ISNULL(t.exp,'1899-12-30 00:00:00.000') FROM t",
         "SELECT JetIsNull(t.exp,'1899-12-30 00:00:00.000') FROM t",
         "SELECT COALESCE(t.exp, '1899-12-30 00:00:00.000') FROM t", 0},
        {"SELECT ISNULL(?, IIF(?, ?, ?)) FROM t WHERE a=?",
         "SELECT JetIsNull(?, IIF(?, ?, ?)) FROM t WHERE a=?",
         "SELECT COALESCE($1, CASE WHEN $2 THEN $3 ELSE $4 END) FROM t WHERE a=$5", 5},
        {"SELECT IIF(a > IIF(b, 1, 2), 'x,y', (c)) FROM t",
         "SELECT IIF(a > IIF(b, 1, 2), 'x,y', (c)) FROM t",
         "SELECT CASE WHEN a > CASE WHEN b THEN 1 ELSE 2 END THEN 'x,y' ELSE (c) END FROM t", 0},
        {"SELECT count(*) FROM t WHERE Lcase(name)='c' AND UCASE(x)=? AND d<NOW()",
         "SELECT count(*) FROM t WHERE Lcase(name)='c' AND UCASE(x)=? AND d<NOW()",
         "SELECT count(*) FROM t WHERE lower(name)='c' AND upper(x)=$1 AND d<LOCALTIMESTAMP(0)", 1},
        {"UPDATE System_DataSheet SET IsRecycler = TRUE,IsPublic=false WHERE DataSheetID=?",
         "UPDATE System_DataSheet SET IsRecycler = TRUE,IsPublic=false WHERE DataSheetID=?",
         "UPDATE System_DataSheet SET IsRecycler = 1,IsPublic=0 WHERE DataSheetID=$1", 1},
        {"SELECT * FROM System_DataSheet WHERE Path=? COLLATE BINARY",
         "SELECT * FROM System_DataSheet WHERE Path=? COLLATE BINARY",
         "SELECT * FROM System_DataSheet WHERE Path=$1::text", 1},
        {"SELECT 1 FROM t WHERE name = ? COLLATE NOCASE",
         "SELECT 1 FROM t WHERE name = ? COLLATE NOCASE", "SELECT 1 FROM t WHERE name = $1::citext",
         1},
        {"UPDATE productDes SET categoryID=categoryName WHERE categoryID<>CINT(categoryName) AND "
         "TRIM(categoryName) NOT GLOB '*[^0-9]*'",
         "UPDATE productDes SET categoryID=categoryName WHERE categoryID<>CINT(categoryName) AND "
         "TRIM(categoryName) NOT GLOB '*[^0-9]*'",
         "UPDATE productDes SET categoryID=categoryName WHERE categoryID<>CINT(categoryName) AND "
         "TRIM(categoryName) !~ '^.*[^0-9].*$'",
         0},
        {"SELECT a FROM [order] INNER JOIN [Values] ON x=\"KeepCase\"",
         "SELECT a FROM [order] INNER JOIN [Values] ON x=\"KeepCase\"",
         "SELECT a FROM \"order\" INNER JOIN \"values\" ON x=\"KeepCase\"", 0},
        // Nothing inside literals, names or comments changes; a ? there is no parameter.
        {"SELECT 'DELETE * FROM #1/2/2000# IsNull( TRUE ?' FROM t -- TOP ?\nWHERE a=?",
         "SELECT 'DELETE * FROM #1/2/2000# IsNull( TRUE ?' FROM t -- TOP ?\nWHERE a=?",
         "SELECT 'DELETE * FROM #1/2/2000# IsNull( TRUE ?' FROM t -- TOP ?\nWHERE a=$1", 1},
        {"SELECT [IsNull(x) #1/2/2000#] /* IsNull(y) */, \"it's\", IsNull(z) FROM t",
         "SELECT [IsNull(x) #1/2/2000#] /* IsNull(y) */, \"it's\", JetIsNull(z) FROM t",
         "SELECT \"isnull(x) #1/2/2000#\" /* IsNull(y) */, \"it's\", ((z) IS NULL) FROM t", 0},
        {"", "", "", 0},
    };
    for (const auto& c : cases) {
        const QString jet = QString::fromUtf8(c.jet);
        int sqliteParams = -1, pgParams = -1;
        EXPECT_EQ(translateJet(jet, Dialect::SQLite, &sqliteParams), QString::fromUtf8(c.sqlite))
            << c.jet;
        EXPECT_EQ(translateJet(jet), QString::fromUtf8(c.sqlite)) << c.jet;
        EXPECT_EQ(translateJet(jet, Dialect::PostgreSQL, &pgParams), QString::fromUtf8(c.pg))
            << c.jet;
        EXPECT_EQ(sqliteParams, c.params) << c.jet;
        EXPECT_EQ(pgParams, c.params) << c.jet;
    }
}
