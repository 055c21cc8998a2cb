#include <gtest/gtest.h>

#include "platform/db/JetSql.h"

using namespace ds::db;

TEST(JetSql, TranslatesDialectOutsideLiterals) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"SELECT TOP 1 QryClassConfigID FROM s_QryClassConfig ",
         "SELECT QryClassConfigID FROM s_QryClassConfig LIMIT 1"},
        {"SELECT TOP 1 * FROM System_DataSheet  ORDER BY DataSheetID",
         "SELECT * FROM System_DataSheet  ORDER BY DataSheetID LIMIT 1"},
        {"DELETE *  FROM [customer]", "DELETE FROM [customer]"},
        {"SELECT * FROM t WHERE d > #3/4/2025 14:5:9#",
         "SELECT * FROM t WHERE d > '2025-03-04 14:05:09'"},
        {"SELECT * FROM t WHERE d = #12/31/1999#",
         "SELECT * FROM t WHERE d = '1999-12-31 00:00:00'"},
        {"SELECT IIF(ISNULL(x),0,x) FROM t", "SELECT IIF(JetIsNull(x),0,x) FROM t"},
        {"SELECT 'DELETE * FROM #1/2/2000# IsNull(' FROM t",
         "SELECT 'DELETE * FROM #1/2/2000# IsNull(' FROM t"},
        {"SELECT 'it''s' , TOP FROM t", "SELECT 'it''s' , TOP FROM t"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translateJet(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(JetSql, DaySerials) {
    EXPECT_DOUBLE_EQ(*storedDateToSerial("1899-12-30 00:00:00"), 0.0);
    EXPECT_DOUBLE_EQ(*storedDateToSerial("1900-01-01 12:00:00"), 2.5);
    EXPECT_EQ(serialToDateTime(2.5), QDateTime(QDate(1900, 1, 1), QTime(12, 0)));
    EXPECT_FALSE(storedDateToSerial("abc").has_value());
}

TEST(JetSql, StoredDatesAreReadAndWrittenByPosition) {
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"2024-02-29 08:05:09", true},    {"0999-01-01 00:00:00", true},
                          {"2023-02-29 08:05:09", false},   {"2024-13-01 00:00:00", false},
                          {"2024-01-01 24:00:00", false},   {"2024-01-01T00:00:00", false},
                          {"2024-1-01 00:00:00", false},    {"2024-01-01 00:00", false},
                          {"２０24-01-01 00:00:00", false}, {"", false}};
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const auto parsed = storedDateToDateTime(text);
        ASSERT_EQ(parsed.has_value(), c.valid) << c.text;
        if (!c.valid) continue;
        EXPECT_EQ(*parsed, QDateTime::fromString(text, "yyyy-MM-dd HH:mm:ss")) << c.text;
        EXPECT_EQ(toStoredDate(*parsed), text);
    }
    EXPECT_EQ(toStoredDate(QDateTime()), "");
}
