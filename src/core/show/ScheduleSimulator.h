#pragma once

#include "show/ShowSchedule.h"

#include <string>
#include <vector>

namespace vxo {

// What the show runner does with the weekly schedule at one moment, ignoring song lengths
// (a song playing when its event ends still plays to its end).
struct ScheduleState {
    enum class What { Nothing, WaitsToStart, Plays, WaitsForRemote };
    What what = What::Nothing;
    int event = -1; // slot of the day's packed events
    bool operator==(const ScheduleState&) const = default;
};

// The runner's choice on a day: the first event that has not ended by now; it plays strictly
// after its start and before its end, and a remote-controlled one waits for the remote.
ScheduleState scheduleStateAt(const ShowScheduleTable& packed, int weekday, int secondsNow);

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
