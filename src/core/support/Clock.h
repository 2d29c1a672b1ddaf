#pragma once

#include <chrono>

namespace vxo {

// A broken-down local time, as the wall clock of the show computer reads it.
struct LocalTime {
    int year = 1970;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;

    int secondsSinceMidnight() const { return hour * 3600 + minute * 60 + second; }
};

// Keys, day numbers, backup names and schedules read the time through this, so tests set it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

class SystemClock final : public Clock {
public:
    LocalTime now() const override;
};

// A clock that stands still until told otherwise.
class FixedClock final : public Clock {
public:
    explicit FixedClock(LocalTime t = {}) : m_time(t) {}
    LocalTime now() const override { return m_time; }
    void set(LocalTime t) { m_time = t; }
    void advanceSeconds(int s);
    void advanceMilliseconds(int ms);

private:
    LocalTime m_time;
};

} // namespace vxo
