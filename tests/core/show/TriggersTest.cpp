/*
 * Covers show triggers, from text to running process, and their editors. It checks how a trigger's
 * file and argument text become an argument vector, how a program starts without a shell, how
 * other files go to xdg-open, that show descriptors stay out of children, and that player payloads
 * are bounded. TriggerManagement edits rows copied from a TriggerList and, on ok, checks them per
 * mode and rebuilds the list. The cell helpers find which trigger a clicked grid cell falls under
 * and rewrite the channel's keys. Child tests write to a temporary file renamed into place and
 * poll for it, since the child runs on its own.
 */
#include "show/ShowNetwork.h"
#include "show/TriggerEditor.h"
#include "show/Triggers.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

namespace vxo {
namespace {

// Builds a trigger with no player delay. The key defaults to 1.
TriggerEvent trig(const char* name, const char* file, const char* args, std::uint32_t player = 0,
                  std::uint32_t stop = 0, GuidKey key = 1) {
    TriggerEvent t;
    t.key = key;
    t.eventName = name;
    t.file = file;
    t.commandArgs = args;
    t.playerId = player;
    t.playerStop = stop;
    return t;
}

// The argument text is passed as one unsplit argument, and text that is empty or only spaces adds
// none. Quotes, backquotes and $( ) reach the program literally.
TEST(Triggers, ArgumentTextIsOneUnchangedArgumentOrNone) {
    struct Case {
        const char* args;
        std::vector<std::string> argv;
    } cases[] = {
        {"a,b", {"/x/run", "a,b"}},
        {"   ", {"/x/run"}},
        {"", {"/x/run"}},
        {"$(rm -rf ~); `id` \"q\" 'z'", {"/x/run", "$(rm -rf ~); `id` \"q\" 'z'"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(triggerArguments(trig("T", "/x/run", c.args)), c.argv) << c.args;
}

TEST(Triggers, ProgramRunsWithoutAShell) {
    test::TempDir dir;
    const auto script = dir / "record.sh";
    const auto out = dir / "args.txt";
    {
        std::ofstream s(script);
        // The script writes its argument count and then each argument, each followed by '|', to
        // tmp and moves it onto args.txt, so the file only appears complete.
        s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > \"" << (dir / "tmp").string() << "\"\nmv \""
          << (dir / "tmp").string() << "\" \"" << out.string() << "\"\n";
    }
    ::chmod(script.c_str(), 0755);
    FixedClock clock;
    NetworkLog log(dir.path(), clock);
    ASSERT_TRUE(executeTrigger(trig("T", script.c_str(), "a,b; touch pwned"), log));
    bool seen = false;
    // Polls for up to 500 × 10 ms, about five seconds, because executeTrigger returns once the
    // child starts, not when it ends.
    for (int i = 0; i < 500 && !(seen = std::filesystem::exists(out)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(seen);
    EXPECT_EQ(*readWholeFile(out), "1|a,b; touch pwned|");
    // The text after ';' was only data, so no touch ran and no pwned file exists.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));

    // A program that cannot start makes executeTrigger return false and logs "Trigger Gone Failed
    // to Start" to the network log.
    EXPECT_FALSE(executeTrigger(trig("Gone", (dir / "missing").c_str(), ""), log));
    EXPECT_NE(readWholeFile(log.file()).value_or("").find("Trigger Gone Failed to Start"), std::string::npos);
}

// Writes an executable shell script.
void script(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "#!/bin/sh\n" << body;
    ::chmod(file.c_str(), 0755);
}

// Waits a bounded time for a file another process writes.
std::optional<std::string> awaitFile(const std::filesystem::path& file) {
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto text = readWholeFile(file);
    return text ? std::optional(*text) : std::nullopt;
}

TEST(Triggers, AFileThatIsNotAProgramIsOpenedByTheDesktopOpener) {
    // With false, the file is not run but handed to xdg-open alone, and its argument text is
    // dropped. A path starting with '-' gets a "./" prefix so the opener cannot take it as an
    // option.
    EXPECT_EQ(triggerArguments(trig("T", "/x/a b.mp4", "x,y"), false), (std::vector<std::string>{"xdg-open", "/x/a b.mp4"}));
    EXPECT_EQ(triggerArguments(trig("T", "-rf.txt", ""), false), (std::vector<std::string>{"xdg-open", "./-rf.txt"}));

    test::TempDir dir;
    const auto out = dir / "opened.txt";
    // A stand-in opener first on the search path records what it was given.
    script(dir / "xdg-open", "printf '%s|' \"$#\" \"$@\" > \"" + (dir / "tmp").string() + "\"\nmv \"" +
                                 (dir / "tmp").string() + "\" \"" + out.string() + "\"\n");
    const std::string document = (dir / "Song list; rm -rf ~ $(id).txt").string();
    std::ofstream(document) << "not a program\n";
    // The temporary folder is put first on PATH so its xdg-open script is found. PATH is restored
    // right after the start and before any assertion can end the test.
    const char* oldPath = std::getenv("PATH");
    const std::string saved = oldPath ? oldPath : "";
    ::setenv("PATH", (dir.path().string() + ":" + saved).c_str(), 1);
    FixedClock clock;
    NetworkLog log(dir.path(), clock);
    const bool started = executeTrigger(trig("Doc", document.c_str(), "--ignored"), log);
    ::setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    // The opener saw exactly one argument, the whole document path, and "--ignored" never reached
    // it.
    EXPECT_EQ(awaitFile(out), "1|" + document + "|");
}

// Opens the network log, a UDP receiver socket and a plain descriptor without close-on-exec, then
// has a child list the targets of its /proc fd entries. None of a socket, the log name or
// leaked.txt may appear among them.
TEST(Triggers, ProgramsInheritNoDescriptorOfTheShow) {
    test::TempDir dir;
    FixedClock clock;
    NetworkLog log(dir.path(), clock);
    log.write("the log is open");
    RemoteState state;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    RemoteReceiver remote(log, state, o);
    ASSERT_TRUE(remote.start());
    // One a library might leave without close-on-exec.
    const int leaked = ::open((dir / "leaked.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(leaked, 0);

    const auto out = dir / "fds.txt";
    script(dir / "fds.sh", "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"" + (dir / "tmp").string() +
                               "\"\nmv \"" + (dir / "tmp").string() + "\" \"" + out.string() + "\"\n");
    ASSERT_TRUE(executeTrigger(trig("Fds", (dir / "fds.sh").c_str(), ""), log));
    const auto seen = awaitFile(out);
    ::close(leaked);
    // The descriptors are closed only after the child reported, so all of them were open while it
    // started.
    remote.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->find("socket:"), std::string::npos) << *seen;
    EXPECT_EQ(seen->find("VXO_ErrorTcpIp"), std::string::npos) << *seen;
    EXPECT_EQ(seen->find("leaked.txt"), std::string::npos) << *seen;
}

TEST(Triggers, PlayerPayloadsStayInTheWorkArea) {
    EXPECT_EQ(playerPayload(250, true, "clip.mp4"), "250,1,clip.mp4");
    const std::string fits(99 - 6, 'v'); // "250,0," + 93 = 99
    EXPECT_TRUE(playerPayload(250, false, fits));
    // One more character than the 99 that fit makes playerPayload return nothing.
    EXPECT_FALSE(playerPayload(250, false, fits + "v"));
}

// Execute mode needs a name and a file, even for a player row it hides. Player mode accepts id 100
// only with Stop, refuses 11, and passes a row with player id 0 and a file.
TEST(TriggerManagement, OkRulesPerModeAndTheRebuiltList) {
    struct Case {
        TriggerManagement::Mode mode;
        TriggerEvent row;
        const char* message; // nullptr = accepted
    } cases[] = {
        {TriggerManagement::Mode::Execute, trig("Go", "/bin/true", ""), nullptr},
        {TriggerManagement::Mode::Execute, trig("", "/bin/true", ""), "Event Name or Executable File is Missing"},
        // A hidden player row with Stop and no file still fails in execute mode.
        {TriggerManagement::Mode::Execute, trig("Stop", "", "", 3, 1), "Event Name or Executable File is Missing"},
        {TriggerManagement::Mode::Player, trig("All", "", "", 100, 1), nullptr},
        {TriggerManagement::Mode::Player, trig("", "", "", 100, 1), "Event Name Missing"},
        {TriggerManagement::Mode::Player, trig("All", "v.mp4", "", 100, 0),
         "Player ID Must be Between 1 and 10 or 100 if STOP ALL"},
        {TriggerManagement::Mode::Player, trig("P", "v.mp4", "", 11, 0),
         "Player ID Must be Between 1 and 10 or 100 if STOP ALL"},
        {TriggerManagement::Mode::Player, trig("Exe", "/bin/true", "", 0, 0), nullptr}, // shows as 1000
    };
    for (const auto& c : cases) {
        TriggerList list;
        list.append(c.row);
        TriggerManagement dlg(list, c.mode, 0);
        ScriptedPrompts prompts;
        TriggerList out;
        const auto r = dlg.ok(prompts, out);
        EXPECT_EQ(r.has_value(), c.message == nullptr) << c.row.eventName;
        if (c.message) {
            EXPECT_EQ(prompts.messages(), std::vector<std::string>{c.message});
        } else {
            // An accepted single row comes back unchanged in the rebuilt list.
            EXPECT_EQ(out.triggers(), list.triggers());
        }
    }
    TriggerList none;
    TriggerManagement player(none, TriggerManagement::Mode::Player, 0);
    // addNew's argument becomes the new row's key. A player-mode row left without a player id is
    // refused on ok even with a name and file.
    player.addNew(5);
    player.rows()[0].eventName = "New";
    player.rows()[0].file = "v.mp4";
    ScriptedPrompts prompts;
    TriggerList out;
    EXPECT_FALSE(player.ok(prompts, out));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Player ID is Missing"});
}

TEST(TriggerManagement, RowsSelectionRemovalAndReverseOrder) {
    TriggerList list;
    list.append(trig("One", "/bin/a", "", 0, 0, 11));
    list.append(trig("Two", "v.mp4", "", 2, 0, 22));
    list.append(trig("Three", "/bin/c", "x", 0, 0, 33));
    // The key 33 selects row 2. Execute mode hides row 1 because it has player id 2.
    TriggerManagement dlg(list, TriggerManagement::Mode::Execute, 33);
    EXPECT_EQ(dlg.selected(), 2u);
    EXPECT_EQ(dlg.fileHeading(), "File to Execute (EXE or BAT)");
    EXPECT_TRUE(dlg.visible(0));
    EXPECT_FALSE(dlg.visible(1));
    dlg.addNew(44);
    dlg.select(3); // no name yet: nothing selected
    EXPECT_EQ(dlg.selected(), std::nullopt);
    dlg.rows()[3].eventName = "Four";
    ScriptedPrompts prompts;
    ScriptedFileChooser chooser;
    chooser.queue(std::filesystem::path("/opt/show/lights"));
    // An empty file cell opens the chooser at once. Once the cell has a file, a question is asked
    // first, and answering No keeps the file without a second chooser request.
    dlg.chooseFile(3, prompts, chooser, "/home");
    EXPECT_EQ(dlg.rows()[3].file, "/opt/show/lights");
    EXPECT_TRUE(prompts.entries().empty()); // empty file cell: no question
    prompts.queueAnswer(Answer::No);
    dlg.chooseFile(3, prompts, chooser, "/home");
    EXPECT_EQ(dlg.rows()[3].file, "/opt/show/lights");
    EXPECT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].filter, "File to Execute (*.*)");

    dlg.select(0);
    dlg.removeSelected();
    prompts.queueAnswer(Answer::Yes);
    dlg.select(3);
    TriggerList out;
    // ok yields key 44 and rebuilds the list in reverse row order, leaving out the removed row
    // with key 11.
    EXPECT_EQ(dlg.ok(prompts, out), GuidKey{44});
    std::vector<GuidKey> keys;
    for (const auto& t : out.triggers())
        keys.push_back(t.key);
    EXPECT_EQ(keys, (std::vector<GuidKey>{44, 33, 22}));
    EXPECT_EQ(out.find(22)->playerId, 2u);
}

TEST(TriggerCells, ATriggerCoversItsCellAndTheNineAfter) {
    // Key 77 at cell 5 covers cells 5 through 14. Cell 15, cell 3 before it, and cell 99 past the
    // 30 cells have no covering trigger.
    CellKeys cells(30);
    cells.set(5, 77);
    EXPECT_EQ(triggerStartCovering(cells, 10), 5u); // the fifth cell after
    EXPECT_EQ(triggerStartCovering(cells, 14), 5u);
    EXPECT_EQ(triggerStartCovering(cells, 15), std::nullopt); // the tenth after: a new one
    EXPECT_EQ(triggerStartCovering(cells, 3), std::nullopt);
    EXPECT_EQ(triggerStartCovering(cells, 99), std::nullopt);
}

TEST(TriggerCells, PlacingFromTheGridEditsTheCoveringTriggerOrAddsOne) {
    TriggerList list;
    TriggerEvent run;
    run.key = 77;
    run.file = "/bin/true";
    TriggerEvent video = run;
    video.key = 88;
    video.playerId = 3;
    list.append(run);
    list.append(video);
    struct Case {
        const char* name;
        GuidKey atFive; // key stored at cell 5
        std::uint32_t clicked;
        std::optional<std::uint32_t> start;
        std::optional<TriggerManagement::Mode> mode;
        GuidKey output;
        std::uint32_t storedAt; // where the channel holds `output` afterwards
        GuidKey leftAtFive;
    } cases[] = {
        {"edit, cleared", 77, 10, 5, TriggerManagement::Mode::Execute, 0, 5, 0},
        {"edit, replaced", 77, 14, 5, TriggerManagement::Mode::Execute, 88, 5, 88},
        {"player trigger", 88, 5, 5, TriggerManagement::Mode::Player, 88, 5, 88},
        {"tenth cell after: new", 77, 15, std::nullopt, std::nullopt, 99, 15, 77},
        {"stale key cleared, new one at its start", 55, 7, 5, std::nullopt, 99, 5, 99},
        {"stale key cleared, nothing chosen", 55, 7, 5, std::nullopt, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawChan ch;
        ch.h_SpecialChannel = 1;
        ch.ChanEffects = CellKeys(30);
        ch.ChanEffects.set(5, c.atFive);
        ASSERT_TRUE(isTriggerChannel(ch));
        // A covering key found in the list gives its start and a mode from its player id: 77 is
        // Execute and 88 is Player. Stale key 55 gives a start but no mode, and a cell outside any
        // trigger gives neither.
        const TriggerPlacement p = findTriggerPlacement(ch, list, c.clicked);
        EXPECT_EQ(p.start, c.start);
        EXPECT_EQ(p.mode, c.mode);
        // The output key, where 0 clears, is stored at the covering start when one exists and
        // otherwise at the clicked cell, as the tenth-cell-after case shows at 15.
        applyTriggerPlacement(ch, p, c.clicked, c.output);
        EXPECT_EQ(ch.ChanEffects.at(c.storedAt), c.output);
        EXPECT_EQ(ch.ChanEffects.at(5), c.leftAtFive);
    }
    RawChan plain;
    plain.h_SpecialChannel = 2; // a Word channel
    EXPECT_FALSE(isTriggerChannel(plain));
}

TEST(VideoStartShow, ShortOrRemovedNamesLeaveTheSlotFree) {
    VideoStartData v;
    v.forPlayer(1) = "old.mp4";
    VideoStartShow dlg(v, 100, 200);
    dlg.rows()[0].remove = true;
    // Row i stands for player i + 1. Removing row 0 frees player 1, the four-character "a.mp" is
    // dropped, and "b.mp4" stays for player 4.
    dlg.rows()[2].fileName = "a.mp";
    dlg.rows()[3].fileName = "b.mp4";
    VideoStartData out;
    EXPECT_TRUE(dlg.ok(out));
    VideoStartData expect;
    expect.forPlayer(4) = "b.mp4";
    EXPECT_EQ(out, expect);
}

TEST(TestPlayer, RowsForAnnouncedPlayersAndButtonsNeedAChoice) {
    test::TempDir dir;
    FixedClock clock;
    NetworkLog log(dir.path(), clock);
    PlayerAddressTable players;
    players.set(3, "10.0.0.7");
    players.set(11, "10.0.0.8"); // no such player
    TestPlayer dlg(players);
    // Only player 3 gets a row, and id 11 is left out.
    EXPECT_EQ(dlg.rows(), std::vector<std::string>{"Player 3 @ 10.0.0.7"});
    PlayerMessenger messenger(log, players, {}, "127.0.0.1");
    dlg.video = "abc";
    // Play is refused for the three-character video name, and again with a four-character name
    // when no row is chosen.
    EXPECT_FALSE(dlg.press(TestPlayer::Button::Play, 0, messenger));
    dlg.video = "abcd";
    EXPECT_FALSE(dlg.press(TestPlayer::Button::Play, std::nullopt, messenger));
}

} // namespace
} // namespace vxo
