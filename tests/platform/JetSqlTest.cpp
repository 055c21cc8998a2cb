#include <gtest/gtest.h>

#include "platform/db/jet/JetSql.h"

using namespace ds::db;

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
