#include "channels/ChannelManager.h"
#include "channels/DimmingCurveChoice.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <fstream>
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
    EXPECT_TRUE(m.rows()[3].segment);          // a pixel plane carries the segment flag ...
    EXPECT_FALSE(m.rows()[3].segmentParent()); // ... but is no segment parent
    EXPECT_TRUE(m.rows()[4].segmentParent());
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

TEST_F(ChannelManagerTest, ConfirmedDeletionMarksTheSessionEvenWhenCancelled) {
    ChannelManagerModel first(session);
    first.add(2, 1, 1);
    first.saveAll();
    session.flags() = {};

    ChannelManagerModel m(session);
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(m.deleteRow(0));
    EXPECT_FALSE(session.flags().channelsRemoved);
    EXPECT_TRUE(m.deleteRow(0));
    EXPECT_EQ(prompts.entries()[0].text, std::string(kDeleteOneQuestion));
    EXPECT_EQ(prompts.messages().back(), "Channel will be Removed when you Terminate the Program");
    EXPECT_TRUE(session.flags().channelsRemoved);
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(m.cancel());
    EXPECT_TRUE(m.cancel());
    // Cancel leaves the table whole; only a saved removal changes the universes' channel lists.
    EXPECT_EQ(session.channels()[0].active, 1);
    EXPECT_FALSE(session.flags().channelsChanged);
    EXPECT_FALSE(session.flags().modified);
}

TEST_F(ChannelManagerTest, NumbersBeyondTheFieldAreRefusedAndNothingChanges) {
    ChannelManagerModel m(session);
    m.add(2, 1, 65534);
    m.addControlChannel(kWord);
    const auto before = m.rows();
    const auto refused = [&](bool changed, NumberField field) {
        EXPECT_FALSE(changed);
        EXPECT_EQ(prompts.messages(), std::vector{rangeMessage(field)});
        prompts.clear();
        ASSERT_EQ(m.rows().size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            const ChannelRow &now = m.rows()[i], &was = before[i];
            EXPECT_EQ(std::tie(now.universe, now.channel, now.preview, now.multiDmxGroup),
                      std::tie(was.universe, was.channel, was.preview, was.multiDmxGroup));
        }
    };
    using enum NumberField;
    for (auto [field, text] :
         {std::pair{Universe, "70000"}, {Channel, "-1"}, {Preview, "256"}, {MultiDmxGroup, "x"}}) {
        SCOPED_TRACE(text);
        refused(m.setCell(0, field, text), field);
    }
    refused(m.setMultiDmxGroup({0, 1}, 256), MultiDmxGroup);
    refused(m.setPreview({0, 1}, 300), Preview);
    refused(m.renumberUniverse({0}, 65536), Universe);
    refused(m.renumberSelection({0, 1}, 65535), Channel); // the second row would get 65536
    refused(m.add(3, 1, 65534) != 65534, Channel);
    refused(m.add(30001, 1, 1) != 1, Count);
    EXPECT_EQ(rangeMessage(NumberField::Universe),
              "Universe must be a whole number from 0 to 65535 - nothing was changed");

    // The largest values are taken and saved as typed.
    EXPECT_TRUE(m.setCell(0, NumberField::Universe, " 65535 "));
    EXPECT_TRUE(m.setPreview({0}, 255));
    EXPECT_TRUE(m.setMultiDmxGroup({0}, 255));
    EXPECT_TRUE(prompts.messages().empty());
    m.saveAll();
    EXPECT_EQ(session.channels()[0].controller, 65535);
    EXPECT_EQ(session.channels()[1].controllerChannel, 65535);
    EXPECT_EQ(session.channels()[0].h_PreviewDisplayNumber, 255);

    // A control channel's number stays editable; its universe does not.
    EXPECT_TRUE(m.setCell(2, NumberField::Channel, "9"));
    EXPECT_FALSE(m.setCell(2, NumberField::Universe, "9"));
    EXPECT_EQ(m.rows()[2].universe, 0u);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(ChannelManagerTest, RenumberAllRefusesAUniverseThatRunsOutOfChannels) {
    ChannelManagerModel m(session);
    m.add(21846, 1, 1); // 65538 numbers once all are RGB
    for (auto& r : m.rows())
        r.rgb = true;
    m.rows()[0].multiDmxGroup = 1;
    EXPECT_FALSE(m.renumberAllForOutput());
    EXPECT_EQ(prompts.messages().back(), rangeMessage(NumberField::Channel));
    EXPECT_EQ(m.rows()[0].multiDmxGroup, 1u); // not even sorted
    m.rows()[0].universe = 2;                 // 65535 numbers are left for universe 1: they fit
    EXPECT_TRUE(m.renumberAllForOutput());
}

TEST(ChannelManagerCurves, ChooserListsNoneAndTheRowKindAndMissingFilesShow) {
    test::TempDir dir;
    FixedClock clock({2020, 6, 1, 12, 0, 0});
    ScriptedPrompts prompts;
    Session session(dir / "home", clock, prompts);
    ASSERT_TRUE(session.createHomeFolders());
    for (const char* name : {"Warm.vxoDC", "Glow.VXORGBDC", "notes.txt"})
        std::ofstream(session.homeSubfolder("DimmingCurves") / name) << "x";

    DimmingCurveChooser single(session, false);
    EXPECT_EQ(single.choices(), (std::vector<std::string>{"None", "Warm.vxoDC"}));
    DimmingCurveChooser rgb(session, true);
    EXPECT_EQ(rgb.choices(), (std::vector<std::string>{"None", "Glow.VXORGBDC"}));
    EXPECT_FALSE(rgb.ok(std::nullopt));
    EXPECT_EQ(prompts.messages().back(), "No Selection Made");
    EXPECT_EQ(rgb.ok(1), "Glow.VXORGBDC");

    ChannelManagerModel m(session);
    m.add(4, 1, 1);
    m.setCurve(0, "Warm.vxoDC");
    m.setCurve(1, "Gone.vxoDC");
    m.setCurve(2, "Gone.vxoDC");
    m.setCurve(2, "None"); // cleared
    m.rows()[3].dimmingCurve = "None";
    EXPECT_EQ(m.rows()[2].dimmingCurve, "");
    EXPECT_EQ(m.missingCurves(), (std::vector<bool>{false, true, false, false}));
}

} // namespace
} // namespace vxo
