#pragma once

#include "support/Clock.h"

#include <string>

namespace vxo {

struct CalendarDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool operator==(const CalendarDate&) const = default;
};

// Serial day number of a date; 0 for a month outside 1..12 or a day past the month's end.
// Years before 1940 are read as 100 years later (two-digit clock years).
int dayNumber(int year, int month, int day);
int dayNumber(const LocalTime& t);

// The date a day number stands for (the inverse of dayNumber for years from 1940 on).
CalendarDate dateOfDayNumber(int dayNumber);

// 0 = Sunday .. 6 = Saturday.
int weekday(int dayNumber);

bool isLeapYear(int year);
int daysInMonth(int year, int month);

// "7:05 PM" style; a single blank at 0 seconds or above 86,399.
std::string timeText(int secondsSinceMidnight);
// "7:05:00 PM" style; a single blank at 0 seconds or above 86,399.
std::string timeTextWithSeconds(int secondsSinceMidnight);
// "12/09/12": month/day/two-digit year.
std::string dateText(const CalendarDate& d);
std::string dateTextOfDayNumber(int dayNumber);

} // namespace vxo
