#include "support/DateTime.h"
#include "support/Clock.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(DayNumber, KnownDatesAndInvalidOnes) {
    struct Case {
        int y, m, d, expected;
    };
    const Case cases[] = {
        {2012, 12, 9, 114240}, // the documented example
        {2012, 3, 1, 113957},  // March after a leap February
        {2012, 2, 29, 113956}, // leap day exists in 2012
        {2013, 2, 29, 0},      // ...but not in 2013
        {2000, 2, 29, 109573}, // 2000 is a leap year (400 rule)
        {2100, 2, 29, 0},      // 2100 is not
        {2012, 13, 1, 0},      {2012, 0, 1, 0}, {2012, 4, 31, 0}, {2012, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dayNumber(c.y, c.m, c.d), c.expected) << c.y << "-" << c.m << "-" << c.d;
}

TEST(DayNumber, YearsBefore1940AreReadAsACenturyLater) {
    EXPECT_EQ(dayNumber(1912, 12, 9), dayNumber(2012, 12, 9));
    EXPECT_EQ(dayNumber(1939, 6, 1), dayNumber(2039, 6, 1));
    EXPECT_NE(dayNumber(1940, 6, 1), dayNumber(2040, 6, 1));
}

TEST(DayNumber, ConsecutiveDaysAndInverse) {
    int previous = dayNumber(1999, 12, 31);
    for (int y = 2000; y <= 2030; ++y)
        for (int m = 1; m <= 12; ++m)
            for (int d = 1; d <= daysInMonth(y, m); ++d) {
                const int n = dayNumber(y, m, d);
                ASSERT_EQ(n, previous + 1) << y << "-" << m << "-" << d;
                ASSERT_EQ(dateOfDayNumber(n), (CalendarDate{y, m, d}));
                previous = n;
            }
}

TEST(DayNumber, WeekdayZeroIsSunday) {
    EXPECT_EQ(weekday(dayNumber(2012, 12, 9)), 0); // a Sunday
    EXPECT_EQ(weekday(dayNumber(2026, 12, 13)), 0);
    EXPECT_EQ(weekday(dayNumber(2026, 12, 19)), 6);
}

TEST(TimeText, HoursMinutesAndBlankEnds) {
    struct Case {
        int seconds;
        const char* minutes;
        const char* withSeconds;
    };
    const Case cases[] = {
        {0, " ", " "},
        {1, "0:00 AM", "0:00:01 AM"},
        {30 * 60, "0:30 AM", "0:30:00 AM"},
        {11 * 3600 + 59 * 60 + 59, "11:59 AM", "11:59:59 AM"},
        {12 * 3600, "12:00 PM", "12:00:00 PM"},
        {19 * 3600 + 5 * 60, "7:05 PM", "7:05:00 PM"},
        {86399, "11:59 PM", "11:59:59 PM"},
        {86400, " ", " "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timeText(c.seconds), c.minutes) << c.seconds;
        EXPECT_EQ(timeTextWithSeconds(c.seconds), c.withSeconds) << c.seconds;
    }
}

TEST(DateText, MonthDayTwoDigitYear) {
    EXPECT_EQ(dateText({2012, 12, 9}), "12/09/12");
    EXPECT_EQ(dateText({2005, 1, 2}), "01/02/05");
    EXPECT_EQ(dateTextOfDayNumber(114240), "12/09/12");
}

TEST(FixedClock, AdvancesAcrossMidnight) {
    FixedClock clock({2012, 12, 31, 23, 59, 59});
    clock.advanceSeconds(2);
    const LocalTime t = clock.now();
    EXPECT_EQ(t.year, 2013);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.secondsSinceMidnight(), 1);
}

} // namespace
} // namespace vxo
