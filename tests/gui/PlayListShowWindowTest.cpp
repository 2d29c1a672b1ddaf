/*
 * Runs a PlayListShowWindow against stub services. The engine and audio stubs do nothing, the
 * loader marks each entry loaded, the player records song names and start steps, and the remote
 * stub only flips a flag. A two-entry schedule and two written play lists drive the window in turn
 * through a scheduled start, a play-now start, a long log, a song whose videos and audio start at
 * staged times, the remote box and closing.
 */
#include "show/PlayListShowWindow.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace vxo {
namespace {

struct NoEngine final : ShowEngine {
    bool haltOutput() override { return true; }
    bool finish() override { return true; }
};
struct QuietAudio final : ShowAudio {
    void stop() override {}
    bool ended() const override { return false; }
    void clearEnded() override {}
};
struct Loads final : SongLoader {
    // Marks the entry loaded and returns true through the assignment.
    bool convert(PlayListEntry& e, ShowErrorReporter&) override { return e.loaded = true; }
};
struct Plays final : SongPlayer {
    std::vector<std::string> played;
    std::vector<std::string> steps;
    SongCue cue;
    // Records the song's file name and a "ready" step, then returns whatever cue the test has set.
    // The window then starts videos and audio as that cue dictates.
    std::optional<SongCue> prepare(const PlayListEntry& e, const SongStartContext&, ShowErrorReporter&) override {
        played.push_back(e.exportFile.filename().string());
        steps.push_back("ready");
        return cue;
    }
    void startVideos(const SongCue&) override { steps.push_back("videos"); }
    bool startAudio(const PlayListEntry&, const SongStartContext&, ShowErrorReporter&) override {
        steps.push_back("audio");
        return true;
    }
};
struct Remote final : RemoteReceiverControl {
    bool on = false;
    // The assignment both sets the flag and returns true.
    bool start() override { return on = true; }
    void stop() override { on = false; }
    bool running() const override { return on; }
};

TEST(PlayListShowWindow, ShowsTheRunnerAndForwardsClicks) {
    test::TempDir home;
    std::filesystem::create_directories(home / "ExportIFiles");
    PlayListData d;
    // Both play lists hold the one song "Carol.vxoIdata" with a delay of 15.
    d.songs = {{"Carol.vxoIdata", 15}};
    writePlayList(home / "ExportIFiles" / "Late.vxoPL", home.path(), d);
    writePlayList(home / "ExportIFiles" / "Other.vxoPL", home.path(), d);
    FixedClock clock(LocalTime{2026, 12, 13, 21, 0, 0, 0});
    ScriptedPrompts prompts;
    NoEngine engine;
    QuietAudio audio;
    Loads loader;
    Plays player;
    Remote remote;
    RemoteState state;
    ShowScheduleTable table{};
    // Times are seconds since midnight: Early runs 18:00–20:00 and Late 20:30–22:00. The clock
    // reads 21:00, which falls inside Late's window, so the window shows "8:30 PM" and Late's
    // song.
    table[0][0] = {18 * 3600, 20 * 3600, "Early.vxoPL", 0, 0};
    table[0][1] = {20 * 3600 + 1800, 22 * 3600, "Late.vxoPL", 0, 0};
    ShowServices s{clock, prompts, engine, audio, loader, player, remote, state, home.path(), home.path(), {}, {}};
    // Every selection answers "Other.vxoPL", so the select button below loads that list.
    PlayListShowWindow w(s, table, false, [](SelectExportFile::Mode) { return std::optional<std::string>("Other.vxoPL"); });

    EXPECT_TRUE(w.timer()->isActive());
    EXPECT_EQ(w.timer()->interval(), 1000);
    EXPECT_TRUE(w.scheduledMode()->isChecked());
    EXPECT_FALSE(w.playNowButton()->isVisibleTo(&w));
    EXPECT_EQ(w.startsText()->text(), "8:30 PM");
    ASSERT_EQ(w.songs()->count(), 1);
    EXPECT_EQ(w.songs()->item(0)->text(), "Carol.vxoIdata, 15 Delay");

    // One second later a tick starts Late's song, and the log line is stamped with the clock time
    // 9:00:01 PM.
    clock.advanceSeconds(1);
    w.runner().tick();
    EXPECT_EQ(player.played, std::vector<std::string>{"Carol.vxoIdata"});
    ASSERT_GE(w.log()->count(), 1);
    EXPECT_TRUE(w.log()->item(0)->text().startsWith("9:00:01 PM Start Playing "));

    w.playNowMode()->click();
    EXPECT_TRUE(w.playNowButton()->isVisibleTo(&w));
    w.selectButton()->click();
    EXPECT_EQ(w.listName()->text(), "Other");
    // Play now starts the selected list's song, which makes the second recorded play.
    w.playNowButton()->click();
    EXPECT_EQ(player.played.size(), 2u);

    // A night of lines: the newest on top, the last 2,000 kept, rows added one by one and never
    // rebuilt on a tick.
    for (int i = 0; i < 2100; ++i)
        w.runner().log("line " + std::to_string(i));
    EXPECT_EQ(w.log()->count(), 2000);
    EXPECT_EQ(w.log()->item(0)->text(), "line 2099");
    EXPECT_EQ(w.log()->item(1999)->text(), "line 100");
    const QListWidgetItem* top = w.log()->item(0);
    clock.advanceSeconds(1);
    w.runner().tick();
    // The top row is the same object after a tick, so ticking does not rebuild the list.
    EXPECT_EQ(w.log()->item(0), top);

    // A song with videos: the window's own timer takes each step when it is due, between ticks.
    player.cue = SongCue{true, 0, 200, 100};
    player.steps.clear();
    w.playNowButton()->click();
    // Only the preparation runs at once. The videos wait 200 ms of clock time and the audio a
    // further 100 ms.
    EXPECT_EQ(player.steps, std::vector<std::string>{"ready"});
    clock.advanceMilliseconds(200);
    // The real wait runs longer than the clock advance so the window's timer gets to fire. The
    // step still waits on the fixed clock, not on wall time.
    QTest::qWait(400);
    EXPECT_EQ(player.steps, (std::vector<std::string>{"ready", "videos"}));
    clock.advanceMilliseconds(100);
    QTest::qWait(300);
    EXPECT_EQ(player.steps, (std::vector<std::string>{"ready", "videos", "audio"}));
    EXPECT_EQ(w.runner().phase(), PlayListShow::Phase::Playing);

    w.remoteBox()->setChecked(true);
    EXPECT_TRUE(remote.on);
    w.reject();
    // Closing cancels the runner and stops the one-second timer.
    EXPECT_TRUE(w.runner().cancelled());
    EXPECT_FALSE(w.timer()->isActive());
}

} // namespace
} // namespace vxo
