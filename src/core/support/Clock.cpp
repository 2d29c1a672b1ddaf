#include "support/Clock.h"

#include "support/DateTime.h"

#include <ctime>

namespace vxo {

LocalTime SystemClock::now() const {
    using namespace std::chrono;
    const auto tp = system_clock::now();
    const std::time_t t = system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalTime lt;
    lt.year = tm.tm_year + 1900;
    lt.month = tm.tm_mon + 1;
    lt.day = tm.tm_mday;
    lt.hour = tm.tm_hour;
    lt.minute = tm.tm_min;
    lt.second = tm.tm_sec;
    lt.millisecond = static_cast<int>(duration_cast<milliseconds>(tp.time_since_epoch()).count() % 1000);
    return lt;
}

void FixedClock::advanceSeconds(int s) {
    long total = m_time.secondsSinceMidnight() + s;
    int days = 0;
    while (total >= 86400) {
        total -= 86400;
        ++days;
    }
    while (total < 0) {
        total += 86400;
        --days;
    }
    m_time.hour = static_cast<int>(total / 3600);
    m_time.minute = static_cast<int>(total / 60 % 60);
    m_time.second = static_cast<int>(total % 60);
    if (days != 0) {
        const CalendarDate d = dateOfDayNumber(dayNumber(m_time.year, m_time.month, m_time.day) + days);
        m_time.year = d.year;
        m_time.month = d.month;
        m_time.day = d.day;
    }
}

void FixedClock::advanceMilliseconds(int ms) {
    const int total = m_time.millisecond + ms;
    int seconds = total / 1000;
    int rest = total % 1000;
    if (rest < 0) {
        rest += 1000;
        --seconds;
    }
    m_time.millisecond = rest;
    advanceSeconds(seconds);
}

} // namespace vxo
