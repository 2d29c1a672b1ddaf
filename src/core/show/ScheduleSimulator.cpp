#include "show/ScheduleSimulator.h"

#include "support/DateTime.h"

#include <cstdio>
#include <optional>

namespace vxo {

namespace {

constexpr int kSecondsPerDay = 86400;

bool hasEnded(const ScheduleEvent& e, int now) {
    return e.end != 0 && static_cast<int>(e.end) <= now;
}

std::string eventName(int slot, const ScheduleEvent& e) {
    return "event " + std::to_string(slot + 1) + " " + e.playList;
}

} // namespace

ScheduleState scheduleStateAt(const ShowScheduleTable& packed, int weekday, int now) {
    if (weekday < 0 || weekday >= kScheduleDays)
        return {};
    for (int i = 0; i < kEventsPerDay; ++i) {
        const ScheduleEvent& e = packed[weekday][i];
        if (!e.isSet())
            return {};
        if (hasEnded(e, now))
            continue;
        if (static_cast<int>(e.start) < now)
            return {e.remoteFromStart ? ScheduleState::What::WaitsForRemote : ScheduleState::What::Plays, i};
        return {ScheduleState::What::WaitsToStart, i};
    }
    return {};
}

std::vector<ScheduleChange> simulateSchedule(const ShowScheduleTable& packed, int fromDayNumber, int fromSecond,
                                             int days) {
    std::vector<ScheduleChange> out;
    std::optional<ScheduleState> last;
    for (int d = 0; d < days; ++d) {
        const int day = fromDayNumber + d;
        const int wd = weekday(day);
        for (int s = d == 0 ? fromSecond : 0; s < kSecondsPerDay; ++s) {
            const ScheduleState st = scheduleStateAt(packed, wd, s);
            if (last && *last == st)
                continue;
            ScheduleChange c{day, s, st, st.event >= 0 ? packed[wd][st.event] : ScheduleEvent{}, {}};
            if (!last) {
                for (int i = 0; i < kEventsPerDay && packed[wd][i].isSet() && hasEnded(packed[wd][i], s); ++i) {
                    if (!c.skipped.empty())
                        c.skipped += ", ";
                    c.skipped += eventName(i, packed[wd][i]);
                }
            }
            out.push_back(std::move(c));
            last = st;
        }
    }
    return out;
}

std::string describeScheduleChange(const ScheduleChange& c) {
    const CalendarDate date = dateOfDayNumber(c.dayNumber);
    char head[64];
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %.3s %02d:%02d:%02d  ", date.year, date.month, date.day,
                  kWeekdayNames[static_cast<std::size_t>(weekday(c.dayNumber))].data(), c.second / 3600,
                  c.second / 60 % 60, c.second % 60);
    std::string line = head;
    if (!c.skipped.empty())
        line += "(over before the show starts, skipped: " + c.skipped + ") ";
    const std::string name = eventName(c.state.event, c.event);
    const std::string until =
        c.event.end ? "until " + timeTextWithSeconds(static_cast<int>(c.event.end)) : std::string("until midnight");
    switch (c.state.what) {
    case ScheduleState::What::Nothing:
        line += "nothing plays";
        break;
    case ScheduleState::What::WaitsToStart:
        line += name + " waits for its start at " + timeTextWithSeconds(static_cast<int>(c.event.start));
        break;
    case ScheduleState::What::Plays:
        line += name + " plays " + until + (c.event.playOnce ? " (Play Once)" : " (Repeat PlayList)");
        break;
    case ScheduleState::What::WaitsForRemote:
        line += name + " is due and plays once the remote sends p, " + until;
        break;
    }
    return line;
}

} // namespace vxo
