/*
 * Checks prepareShowStart, which either refuses a show start with a message or sets flags.showMode
 * and returns the start data for the runner. A schedule holding one event is saved into a
 * temporary home first. Each case then varies the start kind, an earlier start, an open sequence,
 * the weekday and the scripted answer, and checks the prompt texts, the start, the debug choice
 * and whether the packed table holds an event.
 */
#include "show/ShowStart.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(ShowStart, RefusalsScheduleAndDebugQuestion) {
    test::TempDir home;
    ShowScheduleTable grid{};
    // Row 2 holds the only event, at slot 3, so weekday 2 finds a show, while weekday 0 gets
    // kNoShowsToday yet still starts. The packed-table check later expects the event at slot 0 of
    // that row.
    grid[2][3] = {100, 200, "Xmas.vxoPL", 0, 0};
    ASSERT_EQ(writeSchedule(scheduleFile(home.path()), grid), ScheduleWrite::Saved);

    struct Case {
        ShowStartKind kind;
        bool startedBefore, sequenceOpen;
        int weekday;
        Answer answer;
        bool starts, debug;
        std::vector<std::string> texts;
    } cases[] = {
        {ShowStartKind::Schedule, true, false, 2, Answer::Yes, false, false, {std::string(kOneShowOnly)}},
        {ShowStartKind::PlayList, false, true, 2, Answer::Yes, false, false, {std::string(kSequenceInEditor)}},
        {ShowStartKind::Schedule, false, false, 2, Answer::Yes, true, false, {}},
        {ShowStartKind::Schedule, false, false, 0, Answer::Yes, true, false, {std::string(kNoShowsToday)}},
        {ShowStartKind::ScheduleWithDebug, false, false, 2, Answer::Yes, true, true,
         {std::string(kDebugAtStartQuestion)}},
        {ShowStartKind::ScheduleWithDebug, false, false, 2, Answer::No, true, false,
         {std::string(kDebugAtStartQuestion)}},
        {ShowStartKind::PlayList, false, false, 0, Answer::Yes, true, false, {}},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        // One answer is queued for every case, but only the cases that show the debug question use
        // it, and there Yes or No decides debugAtStart.
        prompts.queueAnswer(c.answer);
        ProcessFlags flags;
        const auto s = prepareShowStart(c.kind, c.startedBefore, c.sequenceOpen, home.path(), c.weekday, prompts, flags);
        std::vector<std::string> texts;
        for (const auto& e : prompts.entries())
            texts.push_back(e.text);
        EXPECT_EQ(texts, c.texts);
        ASSERT_EQ(s.has_value(), c.starts);
        EXPECT_EQ(flags.showMode, c.starts);
        if (s) {
            EXPECT_EQ(s->debugAtStart, c.debug);
            // The runner's table is packed; a specific play list has no events.
            EXPECT_EQ(s->table[2][0].isSet(), c.kind != ShowStartKind::PlayList);
        }
    }
    ScriptedPrompts prompts;
    ProcessFlags flags;
    // A home without the schedule file refuses even a plain schedule start and leaves show mode
    // off.
    EXPECT_FALSE(prepareShowStart(ShowStartKind::Schedule, false, false, home / "nowhere", 0, prompts, flags));
    EXPECT_FALSE(flags.showMode);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kScheduleOpenError)});
}

} // namespace
} // namespace vxo
