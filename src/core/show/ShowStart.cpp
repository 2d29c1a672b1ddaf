/*
 * Checks, in order, that no runner has started in this program run, that no sequence is open and,
 * for schedule starts, that the schedule loads. Only after all three pass does it set show mode
 * and, for a debug start, ask about debugging.
 */
#include "show/ShowStart.h"

namespace vxo {

std::optional<ShowStart> prepareShowStart(ShowStartKind kind, bool runnerStartedBefore, bool sequenceOpen,
                                          const std::filesystem::path& dataFolder, int weekdayToday,
                                          UserPrompts& prompts, ProcessFlags& flags) {
    if (runnerStartedBefore) {
        prompts.message(kOneShowOnly);
        return std::nullopt;
    }
    if (sequenceOpen) {
        prompts.message(kSequenceInEditor);
        return std::nullopt;
    }
    ShowStart start;
    if (kind != ShowStartKind::PlayList) {
        const auto table = loadScheduleForShow(dataFolder, weekdayToday, prompts);
        if (!table)
            return std::nullopt;
        start.table = *table;
    }
    // Set only after every refusal, so a refused start leaves the program out of show mode.
    flags.showMode = true;
    if (kind == ShowStartKind::ScheduleWithDebug)
        start.debugAtStart = prompts.askYesNo(kDebugAtStartQuestion) == Answer::Yes;
    return start;
}

} // namespace vxo
