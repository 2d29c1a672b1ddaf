#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxo {

// What the output thread tells the rest of the program. Called on the output thread: an
// implementation only queues the news for its own thread (the window reposts to the UI thread).
class OutputEvents {
public:
    virtual ~OutputEvents() = default;
    // A message for the user sits in an error slot; the receiver shows it, then frees the slot.
    virtual void errorPosted(int slot, const std::string& text) = 0;
    virtual void endOfRange() {}
    // Position in frames (start offset included) and cells counted since start timing, while
    // output is not active; the receiver calls OutputEngine::positionShown() when done.
    virtual void playPosition(std::uint64_t /*frames*/, std::uint32_t /*cellCounter*/) {}
};

// Ten slots for messages from worker threads. A poster claims the first free slot by
// compare-and-swap, fills it and posts it; the receiver frees it after showing it. With no
// free slot the message is dropped.
class ErrorSlots {
public:
    static constexpr int kSlots = 10;
    static constexpr std::size_t kTextSize = 200;

    explicit ErrorSlots(OutputEvents& events) : m_events(events) {}
    // The slot used, or -1 when all were busy.
    int post(std::string_view text);
    void free(int slot);
    std::string text(int slot) const;

private:
    enum : int { Free = 0, Filling = 1, Busy = 2 };
    struct Slot {
        std::atomic<int> state{Free};
        std::array<char, kTextSize> text{};
    };
    OutputEvents& m_events;
    std::array<Slot, kSlots> m_slots;
};

} // namespace vxo
