#pragma once

#include "support/Clock.h"

#include <cstdint>
#include <mutex>

namespace vxo {

// Identifies channels and effects; 0 means none.
using GuidKey = std::uint64_t;

// Makes keys from the local date and time: day number << 44 | seconds << 24 | counter.
// The counter restarts when the second changes. Local time can repeat (the clock set back,
// daylight saving ending), so a key is never issued at or below the last one: when the clock
// gives nothing larger, the next key is last + 1.
class KeyGenerator {
public:
    explicit KeyGenerator(const Clock& clock) : m_clock(clock) {}

    GuidKey next();
    GuidKey lastIssued() const;
    // Keys read from a file may come from another run in this very second: later keys go past them.
    void reserveThrough(GuidKey key);

    static GuidKey compose(int dayNumber, int secondsSinceMidnight, std::uint32_t counter);

private:
    const Clock& m_clock;
    mutable std::mutex m_mutex; // keys are made by the UI and by importers on worker threads
    int m_day = -1;
    int m_second = -1;
    std::uint32_t m_counter = 0;
    GuidKey m_last = 0;
};

} // namespace vxo
