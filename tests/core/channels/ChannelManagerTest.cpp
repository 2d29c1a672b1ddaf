#include "channels/ChannelManager.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

class ChannelManagerTest : public ::testing::Test {
protected:
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    Session session{"/tmp/vxo-unused-home", clock, prompts};

    void SetUp() override { session.document().h_SizeOfDataArrayForAudioAndOutput = 50; }
};

TEST_F(ChannelManagerTest, AddNamesAndNumbersRows) {
    ChannelManagerModel m(session);
    EXPECT_EQ(m.add(3, 1, 5), 8u);
    ASSERT_EQ(m.rows().size(), 3u);
    EXPECT_EQ(m.rows()[0].name, "1CH00005");
    EXPECT_EQ(m.rows()[2].name, "1CH00007");
    EXPECT_EQ(m.rows()[2].channel, 7u);
    EXPECT_NE(m.rows()[0].key, m.rows()[1].key);
    EXPECT_TRUE(session.channels().empty()); // nothing until Save All Changes
}

TEST_F(ChannelManagerTest, RenumberAllForOutputGivesRgbThreeNumbers) {
    ChannelManagerModel m(session);
    m.add(3, 1, 10);
    m.rows()[1].rgb = true;
    m.add(1, 2, 1);
    m.addControlChannel(kTrigger); // not ordinary: keeps its numbers
    m.renumberAllForOutput();
    std::vector<std::uint32_t> channels;
    for (const auto& r : m.rows())
        channels.push_back(r.channel);
    // Trigger (universe 64000) sorts last.
    EXPECT_EQ(channels, (std::vector<std::uint32_t>{1, 2, 5, 1, 1}));
    EXPECT_EQ(m.rows()[4].universe, 64000u);
    EXPECT_EQ(m.rows()[3].displayOrder, 3u);
}

TEST_F(ChannelManagerTest, RenameWithBaseOrOwnNames) {
    ChannelManagerModel m(session);
    m.add(3, 1, 1);
    m.rename({0, 1, 2}, "  Arch (7)");
    EXPECT_EQ(m.rows()[0].name, "Arch 00007");
    EXPECT_EQ(m.rows()[2].name, "Arch 00009");
    m.rename({2, 0}, "* (1)");
    EXPECT_EQ(m.rows()[0].name, "Arch 00007 00001");
    EXPECT_EQ(m.rows()[2].name, "Arch 00009 00002");
    m.rename({1}, "Tree");
    EXPECT_EQ(m.rows()[1].name, "Tree 00001");
}

TEST_F(ChannelManagerTest, ColourRuleCurvesAndBulkEditsSkipSpecialRows) {
    EXPECT_EQ(savedChannelColor(250 | 245 << 8 | 241 << 16), 0xFFFFFFu);
    EXPECT_EQ(savedChannelColor(3 | 0 << 8 | 15 << 16), 0xFFFFFFu);
    EXPECT_EQ(savedChannelColor(0x0000FF), 0x0000FFu);

    ChannelManagerModel m(session);
    m.add(2, 1, 1);
    m.addControlChannel(kWord);
    m.rows()[1].preview = 3;
    m.setRgb({0, 1, 2}, true);
    EXPECT_TRUE(m.rows()[0].rgb);
    EXPECT_FALSE(m.rows()[1].rgb); // previewed rows are not made RGB
    EXPECT_FALSE(m.rows()[2].rgb); // control channel untouched
    EXPECT_FALSE(m.chooseCurve("Soft.txt"));
    EXPECT_EQ(prompts.messages().back(), "Bad Dimming Curve Selection");
    m.addCurve({0});
    EXPECT_EQ(prompts.messages().back(), "Bad Dimming Curve File to Add");
    ASSERT_TRUE(m.chooseCurve("/home/u/VXO/DimmingCurves/Warm.vxoRGBDC"));
    m.addCurve({0, 1});
    EXPECT_EQ(m.rows()[0].dimmingCurve, "Warm.vxoRGBDC");
    EXPECT_EQ(m.rows()[1].dimmingCurve, ""); // single-colour row: RGB curves do not fit
    m.setGrb({0, 1}, true);
    EXPECT_TRUE(m.rows()[0].grb);
    EXPECT_FALSE(m.rows()[1].grb);
    m.setColor(1, 0x1000000);
    EXPECT_EQ(m.rows()[1].color, 0u);
}

TEST_F(ChannelManagerTest, SaveWritesTheTableAndDeletionsCascade) {
    ChannelManagerModel first(session);
    first.add(2, 1, 1);
    first.rows()[0].color = 0x0A0A0A; // near black: saved white
    first.rows()[1].rgb = true;
    first.rows()[1].grb = true;
    first.addControlChannel(kTrigger);
    first.saveAll();
    ASSERT_EQ(session.channels().size(), 3u);
    EXPECT_EQ(session.channels()[0].color, 0xFFFFFFu);
    EXPECT_EQ(session.channels()[1].colors.size(), 50u);
    EXPECT_EQ(session.channels()[1].h_GRB, 1);
    EXPECT_EQ(session.channels()[2].h_SpecialChannel, kTrigger);
    EXPECT_EQ(session.channels()[2].controller, 64000);

    // A pixel plane with two pixels, and a segment parent listing the first channel.
    RawChan& p1 = session.channels()[0];
    RawChan& p2 = session.channels()[1];
    ChannelSpec plane;
    plane.key = session.keys().next();
    plane.name = "Matrix";
    plane.segment = 1;
    plane.rgb = 1;
    RawChan& pl = *session.addChannel(plane);
    pl.pixelPlane = 1;
    pl.members.add(p1.key);
    pl.members.add(p2.key);
    ChannelSpec seg;
    seg.key = session.keys().next();
    seg.name = "Roof";
    seg.segment = 1;
    RawChan& roof = *session.addChannel(seg);
    roof.members.add(p1.key);

    ChannelManagerModel m(session);
    ASSERT_EQ(m.rows().size(), 5u);
    EXPECT_EQ(m.rows()[3].pixelsText(), "2");
    EXPECT_EQ(m.rows()[1].pixelsText(), "Px 2");
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(m.deleteSelected({3, 4}));
    EXPECT_TRUE(m.deleteSelected({3, 4})); // Yes: the plane and its pixels go, the segment stays
    EXPECT_FALSE(m.rows()[0].active);
    EXPECT_FALSE(m.rows()[1].active);
    EXPECT_FALSE(m.rows()[3].active);
    EXPECT_TRUE(m.rows()[4].active);
    EXPECT_EQ(m.visibleRows().size(), 2u);
    m.saveAll();
    EXPECT_EQ(session.channels()[0].active, 0);
    EXPECT_FALSE(roof.members.contains(p1.key)); // deleted keys leave member lists
    EXPECT_TRUE(session.flags().channelsRemoved);
    EXPECT_TRUE(session.flags().modified);
}

TEST_F(ChannelManagerTest, SingleDeleteAndCancelAsk) {
    ChannelManagerModel m(session);
    m.add(1, 1, 1);
    EXPECT_TRUE(m.deleteRow(0));
    EXPECT_EQ(prompts.entries()[0].text, std::string(kDeleteOneQuestion));
    EXPECT_EQ(prompts.messages().back(), "Channel will be Removed when you Terminate the Program");
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(m.cancel());
    EXPECT_TRUE(m.cancel());
}

} // namespace
} // namespace vxo
