#pragma once

// The weekly show schedule file as a user may hand-edit it: read, packed, and asked what plays
// at every moment that matters over two days. Shared by the fuzz program and by the test that
// replays the inputs it kept.
#include "show/ScheduleSimulator.h"
#include "show/ShowSchedule.h"
#include "support/DateTime.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

namespace vxo::fuzz {

// False when the reader or the schedule's rules broke a promise: an unreadable file leaves
// every event unset, and what plays is always a set event running at that moment.
inline bool feedSchedule(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder) {
    const auto file = scheduleFile(folder);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ShowScheduleTable grid{};
    if (readSchedule(file, grid) != ScheduleRead::Read)
        return grid == ShowScheduleTable{};
    const ShowScheduleTable packed = packSchedule(grid);
    const int monday = dayNumber(2026, 12, 14);
    for (int day = monday; day <= monday + 1; ++day) {
        std::vector<int> moments{0, 1, 86399};
        for (int d : {day - 1, day})
            for (const auto& e : packed[static_cast<std::size_t>(weekday(d))])
                for (const int t : {static_cast<int>(e.start), effectiveEnd(e) % 86400})
                    for (const int m : {t - 1, t, t + 1})
                        if (m >= 0 && m < 86400)
                            moments.push_back(m);
        for (const int t : moments) {
            const ScheduleState s = scheduleStateAt(packed, day, t);
            if (s.what == ScheduleState::What::Nothing)
                continue;
            if (s.event < 0 || s.event >= kEventsPerDay || (s.dayNumber != day && s.dayNumber != day - 1))
                return false;
            const ScheduleEvent& e = packed[static_cast<std::size_t>(weekday(s.dayNumber))][static_cast<std::size_t>(s.event)];
            const int offset = s.dayNumber == day ? 0 : 86400;
            const int start = static_cast<int>(e.start) - offset;
            const int end = effectiveEnd(e) - offset;
            if (!e.isSet() || end <= t || end <= start)
                return false;
            if ((s.what == ScheduleState::What::WaitsToStart) != (t <= start))
                return false;
        }
    }
    return true;
}

} // namespace vxo::fuzz
