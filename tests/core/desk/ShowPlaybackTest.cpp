/*
 * Tests two pieces of show playback. buildSongSnapshot turns a playlist entry and the song levels
 * into an output snapshot; it copies per-universe settings and COM port details, and it fails when
 * a universe asks for more channels than the levels hold. ShowTriggerActions sends player start
 * and stop commands through a PlayerMessenger, which writes its outcome to a NetworkLog.
 */
#include "desk/ShowPlayback.h"

#include "show/ShowNetwork.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(ShowPlayback, SongSnapshotPointsIntoTheLevelsItOwns) {
    PlayListEntry e;
    e.timeCells = 4;
    e.resolutionCode = 1;
    e.adapter = "eth0";
    // A COM universe using the non-Renard DMX protocol on port 3; its port settings end up in the
    // snapshot's COM port table.
    ShowUniverse dmx{7, TransportCode::Com, 3, 57600, 3, 2, Protocol::NonRenardDmx, "", 2};
    ShowUniverse e131{1, TransportCode::Ethernet, 0, 0, 0, 0, Protocol::E131, "", 1};
    e.universes = {dmx, e131};
    // Levels are nested per universe, then per channel, then per cell. The COM universe has two
    // channels and the E1.31 universe has one, nine cells each.
    SongLevels levels = {{{1, 2, 3, 4, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 0, 0, 0, 0, 0}}, {{5, 6, 7, 8, 0, 0, 0, 0, 0}}};
    const auto snap = buildSongSnapshot(e, levels);
    ASSERT_TRUE(snap) << snap.error();
    const OutputSnapshot& s = **snap;
    EXPECT_EQ(s.gridCode, 1);
    EXPECT_EQ(s.numberOfTimeCells, 4u);
    EXPECT_EQ(s.nic, "eth0");
    ASSERT_EQ(s.universes.size(), 2u);
    EXPECT_EQ(s.universes[0].universe, 7u);
    EXPECT_EQ(s.universes[0].transport, TransportCode::Com);
    EXPECT_EQ(s.universes[0].protocol, Protocol::NonRenardDmx);
    ASSERT_EQ(s.universes[0].showSlots.size(), 2u);
    // showSlots is indexed by channel, then by cell, so [1][0] is the second channel's first cell.
    EXPECT_EQ(s.universes[0].showSlots[1][0], 9);
    EXPECT_EQ(s.universes[1].showSlots[0][3], 8);
    EXPECT_EQ(s.universes[1].slots.size(), 1u);
    const auto& port = s.comPorts.entries()[0];
    EXPECT_EQ(port.portNumber, 3);
    EXPECT_EQ(port.baud, 1);
    EXPECT_EQ(port.parity, 3);
    EXPECT_EQ(port.stop, 2);

    // Asking for two channels where the levels hold one makes the whole build fail.
    e.universes[1].channelCount = 2; // the cache holds one channel
    EXPECT_FALSE(buildSongSnapshot(e, levels));
}

TEST(ShowPlayback, TriggerActionsGoThroughTheShowNetwork) {
    test::TempDir dir;
    FixedClock clock;
    NetworkLog log(dir.path(), clock);
    // The address table is empty, so even player 4 has no known address.
    PlayerAddressTable players; // nobody announced
    PlayerMessenger messenger(log, players, {}, "127.0.0.1");
    ShowTriggerActions actions(messenger, log);
    actions.playerStart(4, "0,0,clip.mp4");
    // A start command with a 100-character file name is refused rather than skipped.
    actions.playerStart(4, "0,0," + std::string(100, 'v'));
    actions.playerStop(11); // no such player: nothing at all
    // value_or keeps a missing log file from throwing; the finds then fail instead.
    const std::string text = readWholeFile(log.file()).value_or("");
    EXPECT_NE(text.find("Player 4 Not Announced - Message 111 Skipped"), std::string::npos);
    EXPECT_NE(text.find("Player Message 111 Refused"), std::string::npos);
    EXPECT_EQ(text.find("Player 11"), std::string::npos);
}

} // namespace
} // namespace vxo
