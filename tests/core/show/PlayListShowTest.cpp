#include "show/PlayListShow.h"
#include "support/DateTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace vxo {
namespace {

// Sunday 13 December 2026.
LocalTime at(int day, int h, int m, int s = 0) { return {2026, 12, day, h, m, s, 0}; }
constexpr int kSunday = 13;
constexpr int kMonday = 14;

struct Recorder {
    std::vector<std::string> calls;
};

struct FakeEngine final : ShowEngine {
    Recorder& r;
    explicit FakeEngine(Recorder& rec) : r(rec) {}
    bool haltOutput() override { r.calls.push_back("halt"); return true; }
    bool finish() override { r.calls.push_back("finish"); return true; }
    // The engine's timing of the song playing: its number in the list of songs started.
    std::optional<std::string> songTimingLine() const override {
        if (!timed)
            return std::nullopt;
        return "{\"cellsSent\":" + std::to_string(++lines) + "}";
    }
    bool timed = true;
    mutable int lines = 0;
};

struct FakeAudio final : ShowAudio {
    bool endedFlag = false;
    int remaining = 0; // seconds of the playing song
    void stop() override { remaining = 0; }
    bool ended() const override { return endedFlag; }
    void clearEnded() override { endedFlag = false; }
};

struct FakeLoader final : SongLoader {
    std::string failOn; // song file name whose conversion fails
    std::string skipOn; // song file name left out (its checksum disagrees, say)
    bool convert(PlayListEntry& e, ShowErrorReporter& rep) override {
        if (e.exportFile.filename() == skipOn) {
            rep.log("skipped");
            return true;
        }
        if (e.exportFile.filename() == failOn) {
            rep.log("Unable to Open Show Export File - Song Skipped");
            return false;
        }
        e.loaded = true;
        return true;
    }
};

struct FakePlayer final : SongPlayer {
    FakeAudio& audio;
    const FixedClock& clock;
    std::vector<std::string> played;
    std::map<std::string, int> seconds; // song length, 60 unless given
    std::string cannotStart;            // names of songs whose audio cannot start
    std::optional<SongCue> videos;      // every song has videos, with these delays
    std::vector<std::string> steps;     // "ready|videos|audio NAME at H:MM:SS.mmm"
    int started = 0;
    FakePlayer(FakeAudio& a, const FixedClock& c) : audio(a), clock(c) {}
    void note(const char* what, const std::string& name) {
        const LocalTime t = clock.now();
        char at[32];
        std::snprintf(at, sizeof at, "%d:%02d:%02d.%03d", t.hour, t.minute, t.second, t.millisecond);
        steps.push_back(std::string(what) + " " + name + " at " + at);
    }
    std::optional<SongCue> prepare(const PlayListEntry& e, const SongStartContext&, ShowErrorReporter& rep) override {
        const std::string name = e.exportFile.stem().string();
        played.push_back(name);
        note("ready", name);
        if (cannotStart.find(name) != std::string::npos) {
            rep.log("Error Opening Audio File - Song Skipped");
            return std::nullopt;
        }
        return videos.value_or(SongCue{});
    }
    void startVideos(const SongCue&) override { note("videos", played.back()); }
    bool startAudio(const PlayListEntry& e, const SongStartContext&, ShowErrorReporter&) override {
        const std::string name = e.exportFile.stem().string();
        note("audio", name);
        ++started;
        audio.remaining = seconds.contains(name) ? seconds[name] : 60;
        return true;
    }
};

struct FakeRemote final : RemoteReceiverControl {
    bool isRunning = false;
    bool start() override { return isRunning = true; }
    void stop() override { isRunning = false; }
    bool running() const override { return isRunning; }
};

struct RunnerFixture : ::testing::Test {
    test::TempDir home;
    ScriptedPrompts prompts;
    FixedClock clock{at(kSunday, 21, 0)};
    Recorder rec;
    FakeEngine engine{rec};
    FakeAudio audio;
    FakeLoader loader;
    FakePlayer player{audio, clock};
    FakeRemote remote;
    RemoteState remoteState;
    ShowScheduleTable table{};
    std::unique_ptr<PlayListShow> show;

    RunnerFixture() {
        std::filesystem::create_directories(home / "ExportIFiles");
        list("Early", {"E1"});
        list("Late", {"L1", "L2"});
        list("Night", {"N1"});
    }
    void list(const std::string& name, const std::vector<std::string>& songs, int delay = 1) {
        PlayListData d;
        for (const auto& s : songs)
            d.songs.push_back({s + ".vxoIdata", delay});
        ASSERT_EQ(writePlayList(home / "ExportIFiles" / (name + ".vxoPL"), home.path(), d), PlayListWrite::Saved);
    }
    void create(bool debug = false) {
        ShowServices s{clock,  prompts,        engine,      audio, loader, player, remote, remoteState,
                       home.path(), home.path(), restMs, debugHook};
        show = std::make_unique<PlayListShow>(std::move(s), table, debug);
        show->onLog = [this](const std::string& line) { lines.push_back(line); };
    }
    int restMs = 0; // the outputs' rest before a song: none, unless a test looks at it
    std::vector<std::string> debugCalls; // the engine told to write to the debug file, or stop
    std::function<void(bool, const std::filesystem::path&)> debugHook = [this](bool open, const std::filesystem::path& f) {
        debugCalls.push_back((open ? "open " : "close ") + f.filename().string());
    };
    std::vector<std::string> lines; // every line logged since the list hook was set
    // One second of show time: the song plays on, then the timer ticks.
    void step(int seconds = 1) {
        for (int i = 0; i < seconds; ++i) {
            clock.advanceSeconds(1);
            if (audio.remaining > 0 && --audio.remaining == 0)
                audio.endedFlag = true;
            show->tick();
        }
    }
    // Loading a list clears the window's list, so this looks at every line ever logged.
    bool logHas(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

ScheduleEvent event(const char* list, int startH, int startM, int endH, int endM, bool remote = false,
                    bool once = false) {
    return {static_cast<std::uint32_t>(startH * 3600 + startM * 60), static_cast<std::uint32_t>(endH * 3600 + endM * 60),
            list, once ? 1u : 0u, remote ? 1u : 0u};
}

TEST_F(RunnerFixture, CreationAt21PreparesTheSecondEventAndPlaysOnTheNextTick) {
    table[0][0] = event("Early.vxoPL", 18, 0, 20, 0);
    table[0][1] = event("Late.vxoPL", 20, 30, 22, 0);
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::Scheduled);
    EXPECT_EQ(show->eventIndex(), 1);
    EXPECT_EQ(show->playListName(), "Late");
    EXPECT_EQ(show->showStarts(), "8:30 PM");
    EXPECT_EQ(show->showEnds(), "10:00 PM");
    EXPECT_EQ(show->songRows(), (std::vector<std::string>{"L1.vxoIdata, 1 Delay", "L2.vxoIdata, 1 Delay"}));
    EXPECT_TRUE(player.played.empty());
    step();
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
    EXPECT_TRUE(show->eventStarted());
    EXPECT_EQ(show->logLines().front(), "9:00:01 PM Start Playing " + (home / "ExportIFiles" / "L1.vxoIdata").string());
    // Song end, one second's delay, the next song; then the list comes round again.
    step(60);
    EXPECT_EQ(player.played.size(), 1u);
    step(1);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2"}));
    step(62);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2", "L1"}));
}

TEST_F(RunnerFixture, NoEventLeftTodayWaitsForTomorrowsFirst) {
    table[0][0] = event("Early.vxoPL", 18, 0, 20, 0);
    table[1][0] = event("Late.vxoPL", 18, 0, 20, 0);
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::Scheduled);
    EXPECT_EQ(show->eventIndex(), kEventsPerDay);
    step(3 * 3600);
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(show->playListName(), "Late"); // prepared at midnight
    clock.set(at(kMonday, 18, 0));
    step();
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
}

TEST_F(RunnerFixture, SpecificPlayListStartsInPlayNowModeAndMidnightChangesNothing) {
    clock.set(at(kSunday, 23, 59, 0));
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::PlayNow);
    show->selectPlayList("Late.vxoPL");
    show->playNow();
    step(3 * 61 + 2);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2", "L1", "L2"}));
    EXPECT_EQ(std::count(rec.calls.begin(), rec.calls.end(), "finish"), 5); // the load, then one per song
}

TEST_F(RunnerFixture, EventEndingMidSongLetsTheSongFinishThenPreparesTheNext) {
    clock.set(at(kSunday, 21, 58));
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    table[0][1] = event("Night.vxoPL", 22, 30, 23, 0);
    player.seconds["L1"] = 300;
    create();
    step(); // 21:58:01, L1 starts and plays to 22:03:01
    ASSERT_EQ(player.played, std::vector<std::string>{"L1"});
    step(240); // 22:02:01: past the end, still playing
    EXPECT_EQ(show->eventIndex(), 0);
    EXPECT_EQ(show->playListName(), "Late");
    step(61); // the tick after the song's end
    EXPECT_TRUE(logHas("Show Halted at 10:03 PM"));
    EXPECT_EQ(show->eventIndex(), 1);
    EXPECT_EQ(show->playListName(), "Night");
    EXPECT_FALSE(show->eventStarted());
    EXPECT_EQ(player.played.size(), 1u);
    step(27 * 60 - 2);
    EXPECT_EQ(player.played.size(), 1u); // 22:30:01 is the first moment after the start
    step(1);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "N1"}));
}

TEST_F(RunnerFixture, MidnightMovesToTheNewDaysFirstEvent) {
    clock.set(at(kSunday, 23, 59, 50));
    table[0][0] = event("Late.vxoPL", 23, 0, 23, 59);   // ended before creation
    table[1][0] = event("Early.vxoPL", 0, 10, 1, 0);
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::Scheduled);
    step(10); // 00:00:00 Monday
    EXPECT_EQ(show->today(), 1);
    EXPECT_EQ(show->eventIndex(), 0);
    EXPECT_EQ(show->playListName(), "Early");
    step(10 * 60);
    EXPECT_TRUE(player.played.empty());
    step(1);
    EXPECT_EQ(player.played, std::vector<std::string>{"E1"});
    EXPECT_EQ(clock.now().day, kMonday);
}

TEST_F(RunnerFixture, RemoteControlHoldsADueEventUntilPlay) {
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Late.vxoPL", 18, 0, 22, 0, /*remote*/ true);
    create();
    EXPECT_TRUE(remote.isRunning);
    EXPECT_TRUE(show->remoteOverride());
    step(30);
    EXPECT_TRUE(player.played.empty());
    applyRemoteFrame(remoteState, kRemotePlay, {});
    step();
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
    // q: the show holds between songs.
    applyRemoteFrame(remoteState, kRemoteStop, {});
    step(70);
    EXPECT_EQ(player.played.size(), 1u);
    applyRemoteFrame(remoteState, kRemotePlay, {});
    step(2);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2"}));
}

TEST_F(RunnerFixture, SelectionByRemoteUpToTheSongCount) {
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Late.vxoPL", 18, 0, 22, 0, true);
    create();
    ASSERT_EQ(remoteState.songCount.load(), 2);
    struct Case {
        std::uint8_t byte;
        bool accepted;
    } cases[] = {{0xFF, false}, {3, false}, {2, true}};
    for (const auto& c : cases) {
        remoteState.lastCommand = 0;
        remoteState.pendingSelection = -1;
        const std::uint8_t payload[] = {c.byte};
        applyRemoteFrame(remoteState, kRemoteSelect, payload);
        EXPECT_EQ(remoteState.lastCommand.load() == 'p', c.accepted) << int(c.byte);
    }
    const std::uint8_t two[] = {1, 2};
    applyRemoteFrame(remoteState, kRemoteSelect, two); // wrong length: ignored
    EXPECT_EQ(remoteState.pendingSelection.load(), 2);
    step();
    EXPECT_TRUE(logHas("PlayList Entry 2 Not Found - default to First"));
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
}

TEST_F(RunnerFixture, ASongThatFailsIsPassedOverAndTheShowGoesOn) {
    list("Broken", {"B1", "B2", "B3"});
    loader.failOn = "B2.vxoIdata";
    player.cannotStart = "B3";
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Broken.vxoPL", 18, 0, 22, 0);
    create();
    EXPECT_FALSE(show->halted());
    const auto& early = show->logLines(); // logged at creation, before the hook was set
    EXPECT_NE(std::find(early.begin(), early.end(), "Unable to Open Show Export File - Song Skipped"), early.end());
    EXPECT_TRUE(show->entries()[0].loaded);
    EXPECT_FALSE(show->entries()[1].loaded);
    EXPECT_TRUE(show->entries()[2].loaded);
    step(124);
    // B3 cannot start: the next song is tried a second later.
    EXPECT_EQ(player.played, (std::vector<std::string>{"B1", "B3", "B1", "B3"}));
    EXPECT_EQ(player.started, 2);

    // A list of which no song starts is left alone until the next event, not tried all night.
    player.cannotStart = "B1B3";
    step(3600);
    EXPECT_TRUE(logHas(std::string(kNoSongCanPlay)));
    EXPECT_LT(player.played.size(), 10u);
    EXPECT_FALSE(show->halted());

    // The list is bounded; the dated file in the data folder keeps every line.
    for (int i = 0; i < 2100; ++i)
        show->log("line " + std::to_string(i));
    EXPECT_EQ(show->logLines().size(), kShowLogLines);
    EXPECT_EQ(show->logLines().front(), "line 2099");
    const auto file = home / ShowLogFile::fileName(clock.now());
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Unable to Open Show Export File - Song Skipped"), std::string::npos);
    EXPECT_NE(text.find(" line 0\n"), std::string::npos);

    show->reportError(std::nullopt);
    show->reportError("");
    EXPECT_EQ(show->logLines()[1], "Error Message Empty");
    EXPECT_EQ(show->logLines()[3], "Error Message Ptr Zero");
    EXPECT_TRUE(show->halted());
}

TEST_F(RunnerFixture, PlayNowListRepeatsWithoutEndAndHonoursTheDelay) {
    list("Pair", {"P1", "P2"}, 5);
    table[0][0] = event("Late.vxoPL", 20, 30, 21, 3); // ending in the middle changes nothing here
    create();
    show->setMode(PlayListShow::Mode::PlayNow);
    show->selectPlayList("Pair.vxoPL");
    EXPECT_EQ(show->playListName(), "Pair");
    step(3);
    EXPECT_TRUE(player.played.empty()); // nothing until "Play Now"
    show->playNow();
    for (int i = 0; i < 5; ++i)
        step(65);
    EXPECT_EQ(player.played, (std::vector<std::string>{"P1", "P2", "P1", "P2", "P1", "P2"}));
}

TEST_F(RunnerFixture, SongsLeftOutAtLoadingArePassedOver) {
    list("Three", {"T1", "T2", "T3"});
    loader.skipOn = "T2.vxoIdata";
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Three.vxoPL", 18, 0, 22, 0);
    create();
    EXPECT_FALSE(show->halted());
    step(200);
    EXPECT_EQ(player.played, (std::vector<std::string>{"T1", "T3", "T1", "T3"}));
}

TEST_F(RunnerFixture, PlayOnceStopsAfterTheListUntilTheNextEvent) {
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Late.vxoPL", 18, 0, 22, 0, false, /*once*/ true);
    table[0][1] = event("Night.vxoPL", 22, 30, 23, 0);
    create();
    step(200);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_TRUE(logHas("PlayList Once - Halted Until Next Event"));
    clock.set(at(kSunday, 22, 0));
    step();
    EXPECT_EQ(show->playListName(), "Night");
    clock.set(at(kSunday, 22, 30));
    step();
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2", "N1"}));
}

// The runner and the simulator run the same schedule through a whole week (and a day) on a
// fake clock and must agree minute by minute; no song starts outside a running event.
TEST_F(RunnerFixture, RunnerFollowsTheSimulatorThroughWholeWeeks) {
    constexpr int kTue = 2, kThu = 4, kFri = 5, kSat = 6, kSun = 0, kMon = 1;
    struct Placed {
        int day;
        ScheduleEvent e;
    };
    struct Case {
        const char* what;
        int startDay; // of December 2026 (13 is a Sunday)
        int startH;
        std::vector<Placed> events;
        int songSeconds;
        int delay;
        std::vector<std::string> silent; // lists that must never play
    };
    const Case cases[] = {
        {"started on a day without events", 15, 10,
         {{kThu, event("Early.vxoPL", 18, 0, 20, 0)}, {kSat, event("Late.vxoPL", 19, 0, 21, 0)}}, 20, 1, {}},
        {"started after today's last event", 14, 22,
         {{kMon, event("Early.vxoPL", 18, 0, 20, 0)}, {kTue, event("Late.vxoPL", 18, 0, 20, 0)}}, 20, 1, {}},
        {"across Saturday and Sunday midnights", 16, 12,
         {{kSat, event("Late.vxoPL", 22, 0, 0, 0)},
          {kSun, event("Early.vxoPL", 0, 30, 1, 0)},
          {kSun, event("Night.vxoPL", 23, 30, 0, 30)}},
         20, 1, {}},
        {"an event that cannot play", 14, 12,
         {{kMon, event("Gone.vxoPL", 18, 0, 19, 0)},
          {kMon, event("Early.vxoPL", 19, 0, 20, 0)},
          {kTue, event("Late.vxoPL", 18, 0, 19, 0, /*remote*/ true)},
          {kTue, event("Night.vxoPL", 19, 30, 20, 0)}},
         20, 1, {"Late"}},
        {"an end before the start", 17, 12,
         {{kFri, event("Late.vxoPL", 20, 0, 1, 0)}, {kSat, event("Early.vxoPL", 0, 30, 2, 0)}}, 20, 1, {}},
        {"delays over the end time", 14, 12,
         {{kMon, event("Late.vxoPL", 18, 0, 18, 10)}, {kMon, event("Night.vxoPL", 18, 12, 18, 20)}}, 90, 300, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list("Early", {"E1"}, c.delay);
        list("Late", {"L1", "L2"}, c.delay);
        list("Night", {"N1"}, c.delay);
        table = {};
        for (const auto& p : c.events)
            for (auto& slot : table[static_cast<std::size_t>(p.day)])
                if (!slot.isSet()) {
                    slot = p.e;
                    break;
                }
        clock.set(at(c.startDay, c.startH, 0));
        audio = {};
        player.played.clear();
        for (const char* n : {"E1", "L1", "L2", "N1"})
            player.seconds[n] = c.songSeconds;
        remoteState.lastCommand = 0;
        create();
        std::map<std::string, int> plays; // per list
        int disagreements = 0;
        for (int t = 0; t < 8 * 86400; ++t) {
            const std::size_t before = player.played.size();
            step();
            const LocalTime now = clock.now();
            const ScheduleState expected = scheduleStateAt(table, dayNumber(now), now.secondsSinceMidnight());
            if (player.played.size() != before) {
                const std::string song = player.played.back();
                ++plays[song.substr(0, 1)];
                // A song starts only inside a running event, and only its own list's.
                ASSERT_EQ(expected.what, ScheduleState::What::Plays)
                    << song << " started " << describeScheduleChange({dayNumber(now), now.secondsSinceMidnight(),
                                                                      expected, {}, {}});
                const ScheduleEvent& e = table[static_cast<std::size_t>(weekday(expected.dayNumber))]
                                              [static_cast<std::size_t>(expected.event)];
                EXPECT_EQ(e.playList.substr(0, 1), song.substr(0, 1));
            }
            if (now.second == 30 && show->scheduleState() != expected && ++disagreements <= 3)
                ADD_FAILURE() << "at " << now.day << " " << timeTextWithSeconds(now.secondsSinceMidnight())
                              << " the runner is at event " << show->scheduleState().event << " state "
                              << int(show->scheduleState().what) << ", the simulator at " << expected.event
                              << " state " << int(expected.what);
        }
        EXPECT_EQ(disagreements, 0);
        for (const auto& p : c.events) {
            const std::string l = p.e.playList.substr(0, 1);
            const bool silent = std::find(c.silent.begin(), c.silent.end(), p.e.playList.substr(0, p.e.playList.find('.'))) !=
                                c.silent.end();
            if (l != "G") {
                EXPECT_EQ(plays[l] > 0, !silent) << p.e.playList;
            }
        }
        EXPECT_FALSE(show->halted());
        show.reset();
    }
}

// The outputs rest a second before each song. The rest is a phase the ticks look at: a tick
// in it returns at once, and the song starts on the first tick that finds it over.
TEST_F(RunnerFixture, ASongStartsOnTheTickAfterItsRestAndEveryTickReturns) {
    restMs = 1000;
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    create();
    step(); // 21:00:01
    EXPECT_EQ(show->logLines().front(), "9:00:01 PM Start Playing " + (home / "ExportIFiles" / "L1.vxoIdata").string());
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Starting);
    EXPECT_TRUE(player.played.empty());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"halt", "finish", "halt", "finish"})); // the load, the song
    step(); // 21:00:02: the rest is over
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Playing);
    // The song ends at 21:01:02, its one second's delay runs out at 21:01:03, and the next song
    // starts after its rest.
    step(60);
    EXPECT_EQ(show->phase(), PlayListShow::Phase::BetweenSongs);
    step();
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Starting);
    EXPECT_EQ(show->logLines().front(), "9:01:03 PM Start Playing " + (home / "ExportIFiles" / "L2.vxoIdata").string());
    EXPECT_EQ(player.played.size(), 1u);
    step();
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2"}));
    EXPECT_EQ(show->songsStarted(), 2);
}

TEST_F(RunnerFixture, TheRestEndsOnATickNearItsEndOrAfterTheClockWentBack) {
    restMs = 1000;
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    struct Case {
        const char* what;
        LocalTime tick;
        bool starts;
    } cases[] = {
        {"the same moment", {2026, 12, 13, 21, 0, 1, 0}, false},
        {"well inside the rest", {2026, 12, 13, 21, 0, 1, 400}, false},
        {"a hair early", {2026, 12, 13, 21, 0, 1, 990}, true},
        {"on time", {2026, 12, 13, 21, 0, 2, 0}, true},
        {"late", {2026, 12, 13, 21, 0, 5, 0}, true},
        {"the clock set back", {2026, 12, 13, 20, 59, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.set(at(kSunday, 21, 0));
        player.played.clear();
        create();
        step();
        ASSERT_EQ(show->phase(), PlayListShow::Phase::Starting);
        clock.set(c.tick);
        show->tick();
        EXPECT_EQ(player.played.size(), c.starts ? 1u : 0u);
        EXPECT_EQ(show->phase(), c.starts ? PlayListShow::Phase::Playing : PlayListShow::Phase::Starting);
        show.reset();
    }
}

// What the host does during a rest: the song waiting in it starts only if nothing else came.
TEST_F(RunnerFixture, CommandsDuringTheRest) {
    restMs = 1000;
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    list("Pair", {"P1", "P2"});
    struct Case {
        const char* what;
        std::function<void(PlayListShow&)> command;
        std::vector<std::string> played; // three seconds later
        PlayListShow::Phase phase;
    } cases[] = {
        {"cancel", [](PlayListShow& s) { s.cancel(); }, {}, PlayListShow::Phase::Cancelled},
        {"another list",
         [](PlayListShow& s) {
             s.setMode(PlayListShow::Mode::PlayNow);
             s.selectPlayList("Pair.vxoPL");
         },
         {}, PlayListShow::Phase::Idle},
        {"another list played now",
         [](PlayListShow& s) {
             s.setMode(PlayListShow::Mode::PlayNow);
             s.selectPlayList("Pair.vxoPL");
             s.playNow();
         },
         {"P1"}, PlayListShow::Phase::Playing},
        // As a song already started, it plays; the remote holds the show after it.
        {"the remote's stop",
         [this](PlayListShow& s) {
             s.setRemoteOverride(true);
             applyRemoteFrame(remoteState, kRemoteStop, {});
         },
         {"L1"}, PlayListShow::Phase::Playing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clock.set(at(kSunday, 21, 0));
        player.played.clear();
        remoteState.lastCommand = 0;
        create();
        step();
        ASSERT_EQ(show->phase(), PlayListShow::Phase::Starting);
        c.command(*show);
        step(3);
        EXPECT_EQ(player.played, c.played);
        EXPECT_EQ(show->phase(), c.phase);
        show.reset();
    }
}

// The players load their videos, start them, and the audio follows, each after its delay to the
// millisecond: the host's timer calls advance() when msToNextStep says, and nothing waits.
TEST_F(RunnerFixture, VideoStepsKeepTheirDelaysBetweenTicks) {
    restMs = 1000;
    player.videos = SongCue{true, 75600, 300, 150};
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    create();
    step(); // 21:00:01, the rest begins
    const auto runSteps = [&] {
        while (const auto ms = show->msToNextStep()) {
            if (show->phase() == PlayListShow::Phase::Playing)
                break;
            clock.advanceMilliseconds(*ms);
            show->advance();
        }
    };
    ASSERT_EQ(show->msToNextStep(), 1000);
    runSteps();
    EXPECT_EQ(player.steps, (std::vector<std::string>{"ready L1 at 21:00:02.000", "videos L1 at 21:00:02.300",
                                                      "audio L1 at 21:00:02.450"}));
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Playing);
    EXPECT_FALSE(show->msToNextStep());

    // Early calls and ticks inside a delay take no step; a tick after it takes the steps due.
    player.steps.clear();
    create();
    clock.set(at(kSunday, 21, 10));
    step(); // the rest
    clock.advanceMilliseconds(1000);
    show->advance(); // ready; the load delay begins
    ASSERT_EQ(show->phase(), PlayListShow::Phase::VideosLoading);
    EXPECT_EQ(show->msToNextStep(), 300);
    clock.advanceMilliseconds(299);
    show->advance();
    EXPECT_EQ(show->phase(), PlayListShow::Phase::VideosLoading);
    clock.advanceMilliseconds(1);
    show->tick();
    EXPECT_EQ(show->phase(), PlayListShow::Phase::VideosRolling);
    clock.advanceMilliseconds(500);
    show->tick();
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Playing);
    EXPECT_EQ(player.steps.size(), 3u);

    // Cancel while the players load: the audio never starts.
    player.steps.clear();
    create();
    clock.set(at(kSunday, 21, 20));
    step();
    clock.advanceMilliseconds(1000);
    show->advance();
    ASSERT_EQ(show->phase(), PlayListShow::Phase::VideosLoading);
    show->cancel();
    clock.advanceMilliseconds(1000);
    show->advance();
    show->tick();
    EXPECT_EQ(player.steps, std::vector<std::string>{"ready L1 at 21:20:02.000"});
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Cancelled);
}

// A song in its rest as its event ends plays, as one already playing does, and the event ends
// after it.
TEST_F(RunnerFixture, AnEventEndingDuringTheRestPlaysTheSongToItsEnd) {
    restMs = 1000;
    clock.set(at(kSunday, 21, 59, 58));
    table[0][0] = event("Late.vxoPL", 20, 30, 22, 0);
    create();
    step(); // 21:59:59
    ASSERT_EQ(show->phase(), PlayListShow::Phase::Starting);
    step(); // 22:00:00, the event's end
    EXPECT_EQ(player.played, std::vector<std::string>{"L1"});
    EXPECT_EQ(show->eventIndex(), 0);
    step(61); // the tick after the song's end
    EXPECT_TRUE(logHas("Show Halted at 10:01 PM"));
    EXPECT_EQ(show->eventIndex(), kEventsPerDay);
    EXPECT_EQ(show->phase(), PlayListShow::Phase::Idle);
    EXPECT_EQ(player.played.size(), 1u);
}

TEST_F(RunnerFixture, CancelStopsEverythingAndNothingPlaysAfter) {
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Late.vxoPL", 18, 0, 22, 0, true);
    create(/*debug*/ true);
    EXPECT_TRUE(show->debugOutput());
    EXPECT_TRUE(std::filesystem::exists(home / "DebugOutPutDataStreamShow.txt"));
    rec.calls.clear();
    show->cancel();
    EXPECT_EQ(rec.calls, std::vector<std::string>{"finish"});
    EXPECT_FALSE(show->debugOutput());
    EXPECT_EQ(debugCalls, (std::vector<std::string>{"open DebugOutPutDataStreamShow.txt",
                                                     "close DebugOutPutDataStreamShow.txt"}));
    applyRemoteFrame(remoteState, kRemotePlay, {});
    step(3);
    EXPECT_TRUE(player.played.empty());
    show.reset();
    EXPECT_FALSE(remote.isRunning);
}

} // namespace
} // namespace vxo

namespace vxo {
namespace {

TEST_F(RunnerFixture, EachSongsTimingLineFollowsItInTheList) {
    create();
    show->setMode(PlayListShow::Mode::PlayNow);
    show->selectPlayList("Late.vxoPL");
    show->playNow();
    step(62); // L1 plays to its end, L2 starts
    const std::string l1 = "Start Playing " + (home / "ExportIFiles" / "L1.vxoIdata").string();
    const std::string l2 = "Start Playing " + (home / "ExportIFiles" / "L2.vxoIdata").string();
    std::vector<std::string> seen;
    for (const auto& line : lines)
        if (line.find("Start Playing") != std::string::npos || line.starts_with("{"))
            seen.push_back(line.starts_with("{") ? line : line.substr(line.find("Start Playing")));
    EXPECT_EQ(seen, (std::vector<std::string>{l1, "{\"cellsSent\":1}", l2}));
    // A song stopped in its middle still gets its line; nothing timed, no line.
    show->cancel();
    EXPECT_TRUE(logHas("{\"cellsSent\":2}"));
    EXPECT_EQ(engine.lines, 2);
}

} // namespace
} // namespace vxo
