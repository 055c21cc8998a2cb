// The clock tests set instead of waiting for time to pass.
#include <gtest/gtest.h>

#include "platform/Clock.h"

namespace ds {
namespace {

TEST(Clock, AnOverrideStandsStillUntilMovedAndTheSystemClockComesBackAfterIt) {
    const QDateTime at(QDate(2026, 2, 28), QTime(23, 59, 30));
    {
        Clock::Override clock(at);
        EXPECT_EQ(Clock::now(), at);
        EXPECT_EQ(Clock::now().timeSpec(), Qt::LocalTime);
        EXPECT_EQ(Clock::nowUtc(), at);  // the same moment
        EXPECT_EQ(Clock::nowUtc().timeSpec(), Qt::UTC);
        EXPECT_EQ(Clock::now(), Clock::now());
        clock.advance(45);
        EXPECT_EQ(Clock::now().toString("yyyy-MM-dd HH:mm:ss"), "2026-03-01 00:00:15");
        clock.set(at.addDays(-1));
        EXPECT_EQ(Clock::now(), at.addDays(-1));
    }
    EXPECT_LE(qAbs(Clock::nowUtc().secsTo(QDateTime::currentDateTimeUtc())), 5);
    EXPECT_LE(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())), 5);
}

}  // namespace
}  // namespace ds
