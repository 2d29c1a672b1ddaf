#include "show/PlayListShow.h"
#include "support/DateTime.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
            rep.reportError("Unable to Open Show Export File");
            return false;
        }
        e.loaded = true;
        return true;
    }
};

struct FakePlayer final : SongPlayer {
    FakeAudio& audio;
    std::vector<std::string> played;
    std::map<std::string, int> seconds; // song length, 60 unless given
    explicit FakePlayer(FakeAudio& a) : audio(a) {}
    bool play(const PlayListEntry& e, const SongStartContext&, ShowErrorReporter&) override {
        const std::string name = e.exportFile.stem().string();
        played.push_back(name);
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
    FakePlayer player{audio};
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
                       home.path(), home.path(), [](int) {}, debugHook};
        show = std::make_unique<PlayListShow>(std::move(s), table, debug);
        show->onLog = [this](const std::string& line) { lines.push_back(line); };
    }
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

TEST_F(RunnerFixture, NoEventLeftTodayWaitsInPlayNowMode) {
    table[0][0] = event("Early.vxoPL", 18, 0, 20, 0);
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::PlayNow);
    step(5);
    EXPECT_TRUE(player.played.empty());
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
    step(60);
    EXPECT_TRUE(logHas("Show Halted at 10:03 PM"));
    EXPECT_EQ(show->eventIndex(), 1);
    EXPECT_EQ(show->playListName(), "Night");
    EXPECT_FALSE(show->eventStarted());
    EXPECT_EQ(player.played.size(), 1u);
    step(27 * 60 - 1);
    EXPECT_EQ(player.played.size(), 1u); // 22:30:01 is the first moment after the start
    step(1);
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "N1"}));
}

TEST_F(RunnerFixture, MidnightMovesToTheNewDaysFirstEvent) {
    clock.set(at(kSunday, 23, 59, 50));
    table[0][0] = event("Late.vxoPL", 23, 0, 23, 59);   // ended before creation
    table[1][0] = event("Early.vxoPL", 0, 10, 1, 0);
    create();
    EXPECT_EQ(show->mode(), PlayListShow::Mode::PlayNow);
    show->setMode(PlayListShow::Mode::Scheduled);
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

TEST_F(RunnerFixture, AnErrorHaltsTheShowForGood) {
    list("Broken", {"B1", "B2", "B3"});
    loader.failOn = "B2.vxoIdata";
    clock.set(at(kSunday, 19, 0));
    table[0][0] = event("Broken.vxoPL", 18, 0, 22, 0);
    create();
    EXPECT_TRUE(show->halted());
    ASSERT_GE(show->logLines().size(), 2u);
    EXPECT_EQ(show->logLines()[0], "Show Halted at 7:00 PM");
    EXPECT_EQ(show->logLines()[1], "Unable to Open Show Export File");
    EXPECT_TRUE(show->entries()[0].loaded);
    EXPECT_FALSE(show->entries()[2].loaded);
    step(5);
    show->playNow();
    EXPECT_TRUE(player.played.empty());

    show->reportError(std::nullopt);
    show->reportError("");
    EXPECT_EQ(show->logLines()[1], "Error Message Empty");
    EXPECT_EQ(show->logLines()[3], "Error Message Ptr Zero");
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
    EXPECT_EQ(show->playListName(), "Night");
    clock.set(at(kSunday, 22, 30));
    step();
    EXPECT_EQ(player.played, (std::vector<std::string>{"L1", "L2", "N1"}));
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
