#include "support/DateTime.h"

#include <cstdio>

namespace vxo {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

int dayNumber(int year, int month, int day) {
    if (year < 1940)
        year += 100;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month))
        return 0;
    long y = year;
    long m = month + 1;
    if (month <= 2) {
        y = year - 1;
        m = month + 13;
    }
    return static_cast<int>(36525 * y / 100 + 306 * m / 10 + day - 621049);
}

int dayNumber(const LocalTime& t) {
    return dayNumber(t.year, t.month, t.day);
}

CalendarDate dateOfDayNumber(int n) {
    if (n <= 0)
        return {};
    // 1 January of the year n falls in is found by stepping from an estimate.
    int year = static_cast<int>(1940 + (n - dayNumber(1940, 1, 1)) / 365.2425);
    while (year > 1940 && dayNumber(year, 1, 1) > n)
        --year;
    while (dayNumber(year + 1, 1, 1) <= n)
        ++year;
    int rest = n - dayNumber(year, 1, 1);
    int month = 1;
    while (rest >= daysInMonth(year, month)) {
        rest -= daysInMonth(year, month);
        ++month;
    }
    return {year, month, rest + 1};
}

int weekday(int n) {
    return ((n % 7) + 7) % 7;
}

namespace {

bool blankTime(int s) {
    return s <= 0 || s > 86399;
}

int clockHour(int s) {
    const int h = s / 3600;
    return h > 12 ? h - 12 : h;
}

char meridiem(int s) {
    return s < 12 * 3600 ? 'A' : 'P';
}

} // namespace

std::string timeText(int s) {
    if (blankTime(s))
        return " ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d %cM", clockHour(s), s / 60 % 60, meridiem(s));
    return buf;
}

std::string timeTextWithSeconds(int s) {
    if (blankTime(s))
        return " ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %cM", clockHour(s), s / 60 % 60, s % 60, meridiem(s));
    return buf;
}

std::string dateText(const CalendarDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month % 100, d.day % 100, d.year % 100);
    return buf;
}

std::string dateTextOfDayNumber(int n) {
    return dateText(dateOfDayNumber(n));
}

} // namespace vxo
