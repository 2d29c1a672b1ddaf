#include "model/GuidKey.h"

#include "support/DateTime.h"

#include <algorithm>

namespace vxo {

GuidKey KeyGenerator::compose(int day, int seconds, std::uint32_t counter) {
    return (static_cast<GuidKey>(static_cast<std::uint32_t>(day)) << 44) +
           (static_cast<GuidKey>(static_cast<std::uint32_t>(seconds)) << 24) + counter;
}

GuidKey KeyGenerator::next() {
    const LocalTime t = m_clock.now();
    const int day = dayNumber(t);
    const int second = t.secondsSinceMidnight();
    std::lock_guard lock(m_mutex);
    if (day == m_day && second == m_second) {
        ++m_counter;
    } else {
        m_day = day;
        m_second = second;
        m_counter = 0;
    }
    GuidKey key = compose(day, second, m_counter);
    if (key <= m_last)
        key = m_last + 1;
    m_last = key;
    return key;
}

void KeyGenerator::reserveThrough(GuidKey key) {
    std::lock_guard lock(m_mutex);
    m_last = std::max(m_last, key);
}

GuidKey KeyGenerator::lastIssued() const {
    std::lock_guard lock(m_mutex);
    return m_last;
}

} // namespace vxo
