#include "desk/ShowRun.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

struct Engine final : ShowEngine {
    int finishes = 0;
    bool haltOutput() override { return true; }
    bool finish() override { return ++finishes, true; }
};
struct Audio final : ShowAudio {
    bool endedFlag = false;
    int remaining = 0;
    void stop() override { remaining = 0; }
    bool ended() const override { return endedFlag; }
    void clearEnded() override { endedFlag = false; }
};
struct Loader final : SongLoader {
    bool fail = false;
    std::string failOnly; // this song alone
    bool convert(PlayListEntry& e, ShowErrorReporter& r) override {
        const bool skipped = fail || e.exportFile.stem() == failOnly;
        if (skipped)
            r.log("Unable to Open Show Export File - Song Skipped");
        return e.loaded = !skipped;
    }
};
struct Player final : SongPlayer {
    Audio& audio;
    const FixedClock& clock;
    std::vector<std::string> played;
    std::optional<SongCue> videos;
    std::vector<int> stepMs; // the clock's milliseconds at the videos' and the audio's start
    Player(Audio& a, const FixedClock& c) : audio(a), clock(c) {}
    std::optional<SongCue> prepare(const PlayListEntry& e, const SongStartContext&, ShowErrorReporter&) override {
        played.push_back(e.exportFile.stem().string());
        return videos.value_or(SongCue{});
    }
    void startVideos(const SongCue&) override { stepMs.push_back(clock.now().millisecond); }
    bool startAudio(const PlayListEntry&, const SongStartContext&, ShowErrorReporter&) override {
        stepMs.push_back(clock.now().millisecond);
        audio.remaining = 30;
        return true;
    }
};
struct Remote final : RemoteReceiverControl {
    bool on = false;
    bool start() override { return on = true; }
    void stop() override { on = false; }
    bool running() const override { return on; }
};

struct ShowRunTest : ::testing::Test {
    test::TempDir home;
    FixedClock clock{LocalTime{2026, 12, 13, 20, 0, 0, 0}};
    ScriptedPrompts prompts;
    Engine engine;
    Audio audio;
    Loader loader;
    Player player{audio, clock};
    Remote remote;
    RemoteState state;
    ProcessFlags flags;
    std::atomic<bool> stop{false};
    std::vector<std::string> lines;
    int ticks = 0;
    int restMs = 0;

    ShowRunTest() {
        std::filesystem::create_directories(home / "ExportIFiles");
        PlayListData d;
        d.songs = {{"A.vxoIdata", 1}, {"B.vxoIdata", 1}};
        writePlayList(home / "ExportIFiles" / "Pair.vxoPL", home.path(), d);
    }
    int run(ShowRunRequest r, int stopAfterTicks = 100000) {
        stop = false;
        ticks = 0;
        ShowServices s{clock, prompts, engine, audio, loader, player, remote, state, home.path(), home.path(),
                       restMs, {}};
        int waited = 0;
        return runShow(r, s, flags, [&](int ms) {
            clock.advanceMilliseconds(ms);
            // The song plays on and the run counts whole seconds.
            for (waited += ms; waited >= 1000; waited -= 1000) {
                if (audio.remaining > 0 && --audio.remaining == 0)
                    audio.endedFlag = true;
                if (++ticks >= stopAfterTicks)
                    stop = true;
            }
        }, stop, [&](const std::string& l) { lines.push_back(l); });
    }
};

TEST_F(ShowRunTest, PlayListLoopsThenEnds) {
    EXPECT_EQ(run({"Pair.vxoPL", 2, false, false}), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_TRUE(flags.showMode);
    EXPECT_GE(engine.finishes, 1);
    EXPECT_EQ(ticks, 4 * 30 + 3); // one second between songs, no song after the last

    // A song skipped at loading does not count towards a pass: one loop plays the other once.
    player.played.clear();
    loader.failOnly = "A";
    EXPECT_EQ(run({"Pair.vxoPL", 1, false, false}), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"B"}));

    // With the outputs resting before each song, each starts a tick later and the run still
    // ends after the last one.
    player.played.clear();
    loader.failOnly.clear();
    restMs = 1000;
    EXPECT_EQ(run({"Pair.vxoPL", 2, false, false}), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"A", "B", "A", "B"}));
    EXPECT_EQ(ticks, 4 * 31 + 3);

    // Videos: the run wakes for each step between its ticks and keeps the ticks a second apart.
    player.played.clear();
    player.stepMs.clear();
    player.videos = SongCue{true, 0, 300, 150};
    EXPECT_EQ(run({"Pair.vxoPL", 1, false, false}), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(player.stepMs, (std::vector<int>{300, 450, 300, 450}));
}

TEST_F(ShowRunTest, StopFlagRemoteAndFailures) {
    EXPECT_EQ(run({"Pair.vxoPL", 0, true, false}, 45), 0);
    EXPECT_EQ(player.played.size(), 0u); // the remote holds the list until it says play
    EXPECT_FALSE(remote.on);             // stopped with the runner
    applyRemoteFrame(state, kRemotePlay, {});
    EXPECT_EQ(run({"Pair.vxoPL", 1, true, false}), 0);
    EXPECT_EQ(player.played, (std::vector<std::string>{"A", "B"}));

    loader.fail = true;
    EXPECT_EQ(run({"Pair.vxoPL", 1, false, false}), 1);
    EXPECT_EQ(lines.back(), kNoSongCanPlay);

    EXPECT_EQ(run({"Missing.vxoPL", 1, false, false}), 1);
    EXPECT_EQ(run({std::nullopt, 0, false, false}), 1); // no schedule file
    EXPECT_EQ(prompts.messages().back(), "Unable to Open Show Schedule");
}

} // namespace
} // namespace vxo
