#pragma once

#include "model/MyDocument.h"
#include "show/ShowSchedule.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <optional>

namespace vxo {

inline constexpr std::string_view kOneShowOnly = "There is one Show Process Allowed - Shut Down and Restart";
inline constexpr std::string_view kSequenceInEditor =
    "There is an Active Sequence in the Editor\r\n\r\nPlease shut VXO Down and Start Again to Play a List";
inline constexpr std::string_view kDebugAtStartQuestion = "Do You Wish To Engage Debug At Start of Show";

enum class ShowStartKind { Schedule, ScheduleWithDebug, PlayList };

// What the runner is created with.
struct ShowStart {
    ShowScheduleTable table{}; // all unset for a specific play list
    bool debugAtStart = false;
};

// The checks before a show runner is created: one runner per program run, no sequence in the
// editor, a readable schedule. On success the program is in show mode for the rest of its run.
std::optional<ShowStart> prepareShowStart(ShowStartKind kind, bool runnerStartedBefore, bool sequenceOpen,
                                          const std::filesystem::path& dataFolder, int weekdayToday,
                                          UserPrompts& prompts, ProcessFlags& flags);

} // namespace vxo
