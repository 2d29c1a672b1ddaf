#pragma once

#include "show/ShowSchedule.h"

#include <string>
#include <vector>

namespace vxo {

// What the show runner does with the weekly schedule at one moment, ignoring song lengths
// (a song playing when its event ends still plays to its end). The runner follows this
// function itself, so the simulator and a running show cannot disagree.
struct ScheduleState {
    enum class What { Nothing, WaitsToStart, Plays, WaitsForRemote };
    What what = What::Nothing;
    int event = -1;    // slot of the packed day that holds the event
    int dayNumber = 0; // the day whose events hold it: yesterday's for one running past midnight
    bool operator==(const ScheduleState&) const = default;
};

// Seconds after its day's midnight at which an event ends: an end before the start runs past
// midnight into the next day, no end means midnight, an end equal to the start never plays.
int effectiveEnd(const ScheduleEvent& e);

// The runner's choice at one moment: of the events running (strictly after their start, before
// their end, yesterday's past-midnight ones included) the one that started first; else the
// next one to start today. A remote-controlled event waits for the remote once it is due.
ScheduleState scheduleStateAt(const ShowScheduleTable& packed, int dayNumber, int secondsNow);

struct ScheduleChange {
    int dayNumber = 0;
    int second = 0;
    ScheduleState state;
    ScheduleEvent event;   // the event the state names (unset for Nothing)
    std::string skipped;   // at the first moment: events already over, skipped at creation
};

// Each moment the state changes, from one second of one day on, for a number of days.
std::vector<ScheduleChange> simulateSchedule(const ShowScheduleTable& packed, int fromDayNumber, int fromSecond,
                                             int days);

// "2026-12-14 Mon 18:00:01  event 1 Xmas.vxoPL plays until 8:00:00 PM (Repeat PlayList)"
std::string describeScheduleChange(const ScheduleChange& c);

} // namespace vxo
