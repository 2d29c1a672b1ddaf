/*
 * Tests the weekly show schedule. The ShowSchedule editor reads and writes the schedule file as a
 * grid by day and row, loadScheduleForShow packs one day's complete events for the runner, and the
 * event and time dialogs have acceptance rules. A simulator tells, for any moment, which event
 * plays or is awaited. Times are seconds since midnight, so 64800 is 6 PM; an end of 0 runs until
 * midnight, and an end before the start runs past it. The editor tests share a fixture whose
 * putFile writes the schedule file in a temporary home.
 */
#include "show/ScheduleSimulator.h"
#include "show/ShowSchedule.h"
#include "support/DateTime.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

// Builds an event in the order start, end, play list, play-once flag, remote flag, with both flags
// off unless given.
ScheduleEvent ev(const char* list, std::uint32_t start, std::uint32_t end, std::uint32_t once = 0,
                 std::uint32_t remote = 0) {
    return {start, end, list, once, remote};
}

// Wraps raw field XML in one Event element, so cases can leave fields out.
std::string eventXml(const char* fields) { return std::string("<Event>") + fields + "</Event>"; }

struct ScheduleFixture : ::testing::Test {
    test::TempDir home;
    ScriptedPrompts prompts;
    void putFile(const std::string& text) { std::ofstream(scheduleFile(home.path())) << text; }
};

// The day index comes first, then the row. Monday's row 0 has no end time, so it reads back unset
// and blank while keeping its grid place. For the show, loadScheduleForShow packs the day's set
// events to the front, so B moves from row 2 to row 0.
TEST_F(ScheduleFixture, EditorKeepsGridPositionsRunnerPacksAndIncompleteEventsAreUnset) {
    // Monday: row 1 incomplete (no end), row 2 empty, row 3 set; Tuesday row 1 without the
    // optional remote flag.
    std::string xml = "<VXO_ShowSchedule><DOW/><DOW>" +
                      eventXml("<h_PlayList>A.vxoPL</h_PlayList><h_StartTime>100</h_StartTime>"
                               "<h_PlayOnce>0</h_PlayOnce>") +
                      eventXml("") +
                      eventXml("<h_PlayList>B.vxoPL</h_PlayList><h_StartTime>64800</h_StartTime>"
                               "<h_EndTime>72000</h_EndTime><h_PlayOnce>1</h_PlayOnce>"
                               "<h_RemoteControlFromStart>1</h_RemoteControlFromStart>") +
                      "</DOW><DOW>" +
                      eventXml("<h_PlayList>C.vxoPL</h_PlayList><h_StartTime>5</h_StartTime>"
                               "<h_EndTime>0</h_EndTime><h_PlayOnce>0</h_PlayOnce>") +
                      "</DOW></VXO_ShowSchedule>";
    putFile(xml);
    ShowSchedule editor(home.path());
    editor.open(prompts);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_FALSE(editor.event(1, 0).isSet());
    EXPECT_EQ(editor.cellText(1, 0), "");
    EXPECT_EQ(editor.event(1, 2), ev("B.vxoPL", 64800, 72000, 1, 1));
    // cellText is the play list, then start and end in 12-hour time with seconds, then "Play Once"
    // when that flag is set.
    EXPECT_EQ(editor.cellText(1, 2), "B.vxoPL\nStart: 6:00:00 PM\nEnd: 8:00:00 PM\nPlay Once");
    // A start of 5 with an end of 0 still counts as set, and the missing remote flag reads as 0.
    EXPECT_EQ(editor.event(2, 0), ev("C.vxoPL", 5, 0));

    const auto packed = loadScheduleForShow(home.path(), 1, prompts);
    ASSERT_TRUE(packed);
    EXPECT_EQ((*packed)[1][0], ev("B.vxoPL", 64800, 72000, 1, 1));
    EXPECT_FALSE((*packed)[1][1].isSet());
    EXPECT_TRUE(prompts.messages().empty());
    // A day without events is told, and the show goes on.
    EXPECT_TRUE(loadScheduleForShow(home.path(), 0, prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"There are now Shows Scheduled for Today"});

    // Saving writes a clean file of all 28 events that reads back the same.
    ASSERT_TRUE(editor.ok(prompts));
    const std::string text = *readWholeFile(scheduleFile(home.path()));
    EXPECT_TRUE(text.starts_with("<VXO_ShowSchedule>\n<DOW>\n<Event>\n<h_PlayList></h_PlayList>\n"
                                 "<h_StartTime>0</h_StartTime>\n<h_EndTime>0</h_EndTime>\n"
                                 "<h_PlayOnce>0</h_PlayOnce>\n<h_RemoteControlFromStart>0</h_RemoteControlFromStart>\n"
                                 "</Event>\n"));
    // Counting Event elements checks that every cell is written, set or not.
    std::size_t events = 0;
    for (auto p = text.find("<Event>"); p != std::string::npos; p = text.find("<Event>", p + 1))
        ++events;
    EXPECT_EQ(events, 28u);
    ShowSchedule again(home.path());
    again.open(prompts);
    // Reopening the saved file gives back the same table, so the save is lossless.
    EXPECT_EQ(again.table(), editor.table());
}

// A missing schedule file opens an empty editor without a prompt, yet the show refuses to run
// without it. Damaged XML is reported both in the editor and at show load.
TEST_F(ScheduleFixture, MissingFileIsSilentDamagedFileIsToldAndRefusesTheShow) {
    ShowSchedule editor(home.path());
    editor.open(prompts);
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_FALSE(loadScheduleForShow(home.path(), 0, prompts));
    putFile("<VXO_ShowSchedule><DOW>");
    prompts.clear();
    editor.open(prompts);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Unable to Open Show Schedule"});
    prompts.clear();
    EXPECT_FALSE(loadScheduleForShow(home.path(), 0, prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Unable to Open Show Schedule"});
    // Saving into a folder that does not exist keeps the dialog open.
    ShowSchedule nowhere(home / "gone");
    prompts.clear();
    EXPECT_FALSE(nowhere.ok(prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Unable to Save Show Schedule"});
}

// The first right click marks a source cell. A right click on another cell copies the marked event
// there and clears the mark. The target keeps its own remote flag, which is 1 here, while the
// source's flag was 0.
TEST_F(ScheduleFixture, RightClickCopyKeepsTheTargetsRemoteFlag) {
    ShowSchedule editor(home.path());
    editor.setEvent(0, 0, ev("A.vxoPL", 100, 200, 1, 0));
    editor.setEvent(3, 2, ev("", 0, 0, 0, 1));
    editor.rightClick(0, 0);
    EXPECT_EQ(editor.marked(), (ShowSchedule::Cell{0, 0}));
    editor.rightClick(3, 2);
    EXPECT_EQ(editor.marked(), std::nullopt);
    EXPECT_EQ(editor.event(3, 2), ev("A.vxoPL", 100, 200, 1, 1));
}

// An event needs a play list name of at least five characters and a nonzero start and end; 0
// stands for no choice, so a real midnight start is not accepted. With deleteFromShow set, ok
// returns an empty event whatever was entered.
TEST(ShowEventData, OkRequiresAllDataUnlessDeleting) {
    struct Case {
        ScheduleEvent e;
        bool del;
        bool accepted;
    } cases[] = {
        {ev("Xmas.vxoPL", 64800, 72000), false, true},
        {ev("X.vxoPL", 0, 72000), false, false},    // "12:00" AM gives 0
        {ev("X.vxoPL", 64800, 0), false, false},
        {ev("A.vx", 64800, 72000), false, false},   // play list name under 5 characters
        {ev("", 0, 0), true, true},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        ShowEventData dlg(c.e);
        dlg.deleteFromShow = c.del;
        const auto r = dlg.ok(prompts);
        EXPECT_EQ(r.has_value(), c.accepted) << c.e.playList;
        if (r) {
            EXPECT_EQ(*r, c.del ? ScheduleEvent{} : c.e);
        } else {
            EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Not All of the Data has been Acquired"});
        }
    }
}

// Hour position 0 stands for 12, and minute positions step by five minutes. Hour 7, minute 1, PM
// gives 19*3600 + 5*60 = 68700, and hour 11, minute 11, PM gives 23:55 = 86100. Choosing an hour
// or minute clears the special choice made first.
TEST(SelectTime, PickerChoicesAndPresets) {
    struct Pick {
        int hour, minute;
        bool pm;
        std::uint32_t result;
    } picks[] = {{0, 0, true, 43200}, {0, 0, false, 0}, {7, 1, true, 68700}, {11, 11, true, 86100}};
    for (const auto& p : picks) {
        SelectTime t(0);
        t.chooseSpecial(SelectTime::Special::BeforeMidnight);
        t.chooseHour(p.hour);
        t.chooseMinute(p.minute);
        t.choosePm(p.pm);
        EXPECT_EQ(t.special(), SelectTime::Special::None);
        EXPECT_EQ(t.result(), p.result);
    }
    // AfterMidnight stands for 1 second past midnight and BeforeMidnight for 86399; neither has an
    // hour position, which reads as -1.
    SelectTime s(68700);
    s.chooseSpecial(SelectTime::Special::AfterMidnight);
    EXPECT_EQ(s.result(), 1u);
    EXPECT_EQ(s.hourPosition(), -1);
    EXPECT_EQ(timeTextWithSeconds(1), "0:00:01 AM");
    EXPECT_EQ(timeTextWithSeconds(86399), "11:59:59 PM");

    // Presets work the other way and round minutes down to a five-minute step: 12:07 PM gives
    // minute 1, and 19:05:09 gives hour 7, minute 1, PM.
    struct Preset {
        std::uint32_t in;
        SelectTime::Special special;
        int hour, minute;
        bool pm;
    } presets[] = {{1, SelectTime::Special::AfterMidnight, -1, -1, false},
                   {86399, SelectTime::Special::BeforeMidnight, -1, -1, false},
                   {43200 + 7 * 60, SelectTime::Special::None, 0, 1, true},
                   {19 * 3600 + 5 * 60 + 9, SelectTime::Special::None, 7, 1, true}};
    for (const auto& p : presets) {
        const SelectTime t(p.in);
        EXPECT_EQ(t.special(), p.special) << p.in;
        EXPECT_EQ(t.hourPosition(), p.hour) << p.in;
        EXPECT_EQ(t.minutePosition(), p.minute) << p.in;
        EXPECT_EQ(t.pm(), p.pm) << p.in;
    }
}

// The run starts Monday at 21:00. Early has already ended and is named as skipped. Late plays
// until 22:00, and Wrap runs from 23:00 to 1:00 on Tuesday. Tuesday's Remote starts at 0:01 with
// an end of 0, so it waits for the remote's p and runs until midnight. Each play begins one second
// after its start, because an event plays only strictly after it.
TEST(ScheduleSimulator, ChangesAcrossEventsRemoteAndMidnight) {
    ShowScheduleTable packed{};
    const int monday = dayNumber(2026, 12, 14);
    ASSERT_EQ(weekday(monday), 1);
    packed[1][0] = ev("Early.vxoPL", 18 * 3600, 20 * 3600);
    packed[1][1] = ev("Late.vxoPL", 20 * 3600 + 1800, 22 * 3600);
    packed[1][2] = ev("Wrap.vxoPL", 23 * 3600, 3600); // ends before it starts: runs past midnight
    packed[2][0] = ev("Remote.vxoPL", 60, 0, 0, 1);

    const auto changes = simulateSchedule(packed, monday, 21 * 3600, 2);
    std::vector<std::string> lines;
    for (const auto& c : changes)
        lines.push_back(describeScheduleChange(c));
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "2026-12-14 Mon 21:00:00  (over before the show starts, skipped: event 1 Early.vxoPL) "
                         "event 2 Late.vxoPL plays until 10:00:00 PM (Repeat PlayList)",
                         "2026-12-14 Mon 22:00:00  event 3 Wrap.vxoPL waits for its start at 11:00:00 PM",
                         "2026-12-14 Mon 23:00:01  event 3 Wrap.vxoPL plays until 1:00:00 AM the next day "
                         "(Repeat PlayList)",
                         "2026-12-15 Tue 01:00:00  event 1 Remote.vxoPL is due and plays once the remote sends p, "
                         "until midnight",
                     }));
    // Strictly after the start, and no longer at the end.
    EXPECT_EQ(scheduleStateAt(packed, monday, 18 * 3600).what, ScheduleState::What::WaitsToStart);
    EXPECT_EQ(scheduleStateAt(packed, monday, 18 * 3600 + 1), (ScheduleState{ScheduleState::What::Plays, 0, monday}));
    // At its end second Early has stopped, and the state turns to waiting for Late in row 1.
    EXPECT_EQ(scheduleStateAt(packed, monday, 20 * 3600), (ScheduleState{ScheduleState::What::WaitsToStart, 1, monday}));
    // At half past midnight on Monday, Sunday has no events, so the state waits for Monday's first
    // start.
    EXPECT_EQ(scheduleStateAt(packed, monday, 1800).what, ScheduleState::What::WaitsToStart);
    // Yesterday's event running past midnight goes first; an event at its own start never plays.
    EXPECT_EQ(scheduleStateAt(packed, monday + 1, 120), (ScheduleState{ScheduleState::What::Plays, 2, monday}));
    ShowScheduleTable same{};
    same[1][0] = ev("Same.vxoPL", 3600, 3600);
    // An event whose end equals its start never plays, so the state is Nothing.
    EXPECT_EQ(scheduleStateAt(same, monday, 3601).what, ScheduleState::What::Nothing);
}

// Events play by their times, whatever their rows: of those running, the first to start.
TEST(ScheduleSimulator, EventsInAnyRowOrderPlayByTheirTimes) {
    ShowScheduleTable packed{};
    const int sunday = dayNumber(2026, 12, 13);
    packed[0][0] = ev("Late.vxoPL", 20 * 3600, 22 * 3600);
    packed[0][1] = ev("Early.vxoPL", 18 * 3600, 19 * 3600);
    packed[0][2] = ev("Inside.vxoPL", 18 * 3600 + 1800, 18 * 3600 + 2400);
    // At 18:33:20 both Early and Inside are running; Early started first and wins. At 22:00,
    // Late's end, nothing is left and the state is the default-built one.
    struct Case {
        int second;
        ScheduleState state;
    } cases[] = {
        {17 * 3600, {ScheduleState::What::WaitsToStart, 1, sunday}},
        {18 * 3600 + 2000, {ScheduleState::What::Plays, 1, sunday}},
        {19 * 3600 + 60, {ScheduleState::What::WaitsToStart, 0, sunday}},
        {21 * 3600, {ScheduleState::What::Plays, 0, sunday}},
        {22 * 3600, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scheduleStateAt(packed, sunday, c.second), c.state) << c.second;
}

// An end equal to the start is refused with its own message, while an end before the start is
// accepted as running past midnight.
TEST(ShowEventDialog, RefusesAnEndAtTheStartAndTakesOneBeforeIt) {
    ScriptedPrompts prompts;
    ShowEventData d(ev("Night.vxoPL", 20 * 3600, 20 * 3600));
    EXPECT_FALSE(d.ok(prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kEventEndsAtStart)});
    d.event().end = 3600; // 8 PM to 1 AM
    EXPECT_EQ(d.ok(prompts), ev("Night.vxoPL", 20 * 3600, 3600));
}

} // namespace
} // namespace vxo
