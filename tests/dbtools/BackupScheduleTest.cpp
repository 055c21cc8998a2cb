// When the backup schedule runs next, as the options window tells the user.
#include <gtest/gtest.h>

#include "dbtools/BackupSchedule.h"

using namespace ds;

namespace {

TEST(BackupScheduleTest, NextRunIsTheFirstScheduledMinuteAfterNow) {
    using F = BackupScheduleConfig::Frequency;
    // 2026-03-04 is a Wednesday.
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 0, 30));
    struct Case {
        F frequency;
        QTime at;
        int weekDay;
        QDateTime want;
    } cases[] = {
        {F::Daily, QTime(23, 5), 1, QDateTime(QDate(2026, 3, 4), QTime(23, 5))},
        {F::Daily, QTime(2, 30), 1, QDateTime(QDate(2026, 3, 5), QTime(2, 30))},
        {F::Daily, QTime(10, 0), 1, QDateTime(QDate(2026, 3, 5), QTime(10, 0))},  // just gone
        {F::Weekly, QTime(11, 0), 3, QDateTime(QDate(2026, 3, 4), QTime(11, 0))},
        {F::Weekly, QTime(9, 0), 3, QDateTime(QDate(2026, 3, 11), QTime(9, 0))},
        {F::Weekly, QTime(3, 15), 1, QDateTime(QDate(2026, 3, 9), QTime(3, 15))},
        {F::Weekly, QTime(3, 15), 7, QDateTime(QDate(2026, 3, 8), QTime(3, 15))},
        {F::Off, QTime(3, 15), 1, QDateTime()},
    };
    for (const Case& c : cases) {
        BackupScheduleConfig config;
        config.frequency = c.frequency;
        config.time = c.at;
        config.weekDay = c.weekDay;
        EXPECT_EQ(config.NextRun(now), c.want)
            << c.at.toString().toStdString() << " day " << c.weekDay;
    }
}

}  // namespace
