/*
 * Works out, second by second, what the show runner does with a packed weekly schedule and turns
 * each change into one readable line. scheduleStateAt picks the running or next event from today's
 * slots plus yesterday's slots that run past midnight. simulateSchedule calls it for every second
 * of a span of days and keeps only the seconds where the state differs from the one before.
 * describeScheduleChange formats one such change with its date, weekday and time. All three rely
 * on effectiveEnd to decide when an event ends.
 */
#include "show/ScheduleSimulator.h"

#include "support/DateTime.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vxo {

namespace {

constexpr int kSecondsPerDay = 86400;

// An event that runs past midnight ends above 86400, so it never counts as ended on its own day.
bool hasEnded(const ScheduleEvent& e, int now) { return effectiveEnd(e) <= now; }

std::string eventName(int slot, const ScheduleEvent& e) {
    // Slots are shown 1-based, so slot 0 with playlist X reads "event 1 X".
    return "event " + std::to_string(slot + 1) + " " + e.playList;
}

} // namespace

int effectiveEnd(const ScheduleEvent& e) {
    const int start = static_cast<int>(e.start);
    const int end = static_cast<int>(e.end);
    if (end == 0)
        return kSecondsPerDay;
    // Example: a start of 22:00 (79200) and an end of 02:00 (7200) give 86400 + 7200 = 93600, past
    // this day's midnight. An end of 0 gives 86400. An end equal to the start returns the start,
    // which consider later drops as empty.
    return end < start ? kSecondsPerDay + end : end;
}

ScheduleState scheduleStateAt(const ShowScheduleTable& packed, int dayNumber, int now) {
    // Times are counted from today's midnight, so yesterday's and today's events compare on one
    // scale.
    struct Candidate {
        int start = 0; // seconds after today's midnight, negative for yesterday's
        int end = 0;
        int day = 0;
        int slot = -1;
        const ScheduleEvent* e = nullptr;
    };
    std::optional<Candidate> running;
    std::optional<Candidate> next;
    auto consider = [&](const Candidate& c) {
        // Drops events already over and empty or inverted ones. An event whose start equals now
        // counts as next, so it only counts as running from the following second.
        if (c.end <= now || c.end <= c.start)
            return;
        // Among running events the earliest start wins, and among later ones the soonest start
        // wins. On a tie the first one considered stays, so yesterday's beats today's and a lower
        // slot beats a higher one.
        if (c.start < now) {
            if (!running || c.start < running->start)
                running = c;
        } else if (!next || c.start < next->start) {
            next = c;
        }
    };
    const int yesterday = weekday(dayNumber - 1);
    const int today = weekday(dayNumber);
    for (int i = 0; i < kEventsPerDay; ++i) {
        const ScheduleEvent& y = packed[yesterday][i];
        // Only yesterday's events that run past midnight matter today. Both times move down by
        // 86400, so 22:00–02:00 becomes -7200..7200 and is running at now = 3600.
        if (y.isSet() && effectiveEnd(y) > kSecondsPerDay)
            consider({static_cast<int>(y.start) - kSecondsPerDay, effectiveEnd(y) - kSecondsPerDay, dayNumber - 1, i,
                      &y});
    }
    for (int i = 0; i < kEventsPerDay; ++i) {
        const ScheduleEvent& e = packed[today][i];
        if (e.isSet())
            consider({static_cast<int>(e.start), effectiveEnd(e), dayNumber, i, &e});
    }
    // A running event with remoteFromStart does not play until the remote allows it, so it reports
    // WaitsForRemote.
    if (running)
        return {running->e->remoteFromStart ? ScheduleState::What::WaitsForRemote : ScheduleState::What::Plays,
                running->slot, running->day};
    if (next)
        return {ScheduleState::What::WaitsToStart, next->slot, next->day};
    // The default state is Nothing with event -1.
    return {};
}

std::vector<ScheduleChange> simulateSchedule(const ShowScheduleTable& packed, int fromDayNumber, int fromSecond,
                                             int days) {
    std::vector<ScheduleChange> out;
    std::optional<ScheduleState> last;
    for (int d = 0; d < days; ++d) {
        const int day = fromDayNumber + d;
        const int wd = weekday(day);
        // Only the first day starts at fromSecond. Every second is evaluated, so N days cost up to
        // N*86400 calls to scheduleStateAt.
        for (int s = d == 0 ? fromSecond : 0; s < kSecondsPerDay; ++s) {
            const ScheduleState st = scheduleStateAt(packed, day, s);
            if (last && *last == st)
                continue;
            // The event comes from the row of the day the state names, which for a past-midnight
            // event is yesterday's row rather than wd.
            const ScheduleEvent named = st.event >= 0 ? packed[weekday(st.dayNumber)][st.event] : ScheduleEvent{};
            ScheduleChange c{day, s, st, named, {}};
            // Skipped events are gathered only for the first recorded moment. They are today's set
            // events whose effective end is at or before the starting second, joined with ", ".
            if (!last) {
                for (int i = 0; i < kEventsPerDay; ++i) {
                    if (!packed[wd][i].isSet() || !hasEnded(packed[wd][i], s))
                        continue;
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
    // Builds "YYYY-MM-DD Www HH:MM:SS  " with two trailing spaces; %.3s keeps the first three
    // letters of the weekday name.
    std::snprintf(head, sizeof head, "%04d-%02d-%02d %.3s %02d:%02d:%02d  ", date.year, date.month, date.day,
                  kWeekdayNames[static_cast<std::size_t>(weekday(c.dayNumber))].data(), c.second / 3600,
                  c.second / 60 % 60, c.second % 60);
    std::string line = head;
    if (!c.skipped.empty())
        line += "(over before the show starts, skipped: " + c.skipped + ") ";
    const std::string name = eventName(c.state.event, c.event);
    // A stored end of 0 means midnight, so the text names midnight instead of a time.
    std::string until =
        c.event.end ? "until " + timeTextWithSeconds(static_cast<int>(c.event.end)) : std::string("until midnight");
    // The next-day note is added only when the event belongs to the change's own day. When
    // yesterday's event is seen after midnight, its end already falls today.
    if (effectiveEnd(c.event) > 86400 && c.state.dayNumber == c.dayNumber)
        until += " the next day";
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
