/*
 * Posts error texts into a fixed set of slots that threads claim without a lock. A slot moves from
 * Free to Filling by compare-exchange and is marked Busy once its text is copied, then stays Busy
 * until free hands it back. text reads a slot only while it is Busy.
 */
#include "output/OutputEvents.h"

#include <algorithm>
#include <cstring>

namespace vxo {

int ErrorSlots::post(std::string_view text) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = m_slots[static_cast<std::size_t>(i)];
        int expected = Free;
        if (!s.state.compare_exchange_strong(expected, Filling, std::memory_order_acq_rel))
            continue;
        const std::size_t n = std::min(text.size(), kTextSize - 1);
        std::memcpy(s.text.data(), text.data(), n);
        s.text[n] = '\0';
        s.state.store(Busy, std::memory_order_release);
        m_events.errorPosted(i, std::string(s.text.data(), n));
        return i;
    }
    // All slots taken: the text is dropped.
    return -1;
}

void ErrorSlots::free(int slot) {
    if (slot >= 0 && slot < kSlots)
        m_slots[static_cast<std::size_t>(slot)].state.store(Free, std::memory_order_release);
}

std::string ErrorSlots::text(int slot) const {
    if (slot < 0 || slot >= kSlots)
        return {};
    const Slot& s = m_slots[static_cast<std::size_t>(slot)];
    if (s.state.load(std::memory_order_acquire) != Busy)
        return {};
    return s.text.data();
}

} // namespace vxo
