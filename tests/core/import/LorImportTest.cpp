/*
 * Feeds importLor hand-built LMS text and checks the channels, timing, effects, RGB merges and
 * report it produces. lms and channel assemble the minimal sequence markup. LorRun bundles an
 * ImportApp with a random generator and a cell-length question callback that counts its calls and
 * returns a preset answer. Each test writes the text to a file through the app, runs the import,
 * and then inspects the session's channels, document timing, stored effects, display groups and
 * prompts.
 */
#include "ImportFixture.h"

#include "editor/Ranmar.h"
#include "import/ImportMessages.h"
#include "import/LorImport.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::ImportApp;

std::string lms(const std::string& grid, const std::string& channels) {
    return "<?xml version=\"1.0\"?>\n<sequence><timingGrids>" + grid + "</timingGrids><channels>" + channels +
           "</channels></sequence>";
}
// A fixed grid whose name gives 0.05 s; the first test shows the import takes the cell length from
// this name and asks nothing.
const std::string kGrid50 = "<timingGrid type=\"fixed\" name=\"Fixed Grid: 0.05\"/>";

std::string channel(const std::string& attributes, const std::string& effects = "") {
    return "<channel " + attributes + ">" + effects + "</channel>";
}

// Holds one run's fixtures. answer starts at 2, the count of 25 ms units in a 50 ms cell, and
// asked records how often the import needed to ask.
struct LorRun {
    ImportApp app{2000};
    Ranmar rng;
    int asked = 0;
    std::optional<std::uint16_t> answer = 2;
    ImportReport run(const std::string& text) {
        return importLor(
            app.session, app.store, app.progress, rng,
            [&] {
                ++asked;
                return answer;
            },
            app.write("a.lms", text));
    }
};

TEST(LorImport, AddressesNamesAndColoursFollowTheDeviceType) {
    LorRun t;
    const ImportReport r = t.run(
        lms(kGrid50, channel("deviceType=\"lor\" unit=\"3\" circuit=\"7\" name=\"Arch\" color=\"255\"") +
                         channel("deviceType=\"DMX Universe\" network=\"2\" circuit=\"9\" color=\"-1\"") +
                         channel("name=\"Loose\"") + channel("")));
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(t.asked, 0) << "the grid names its cell";
    // 50 ms is two 25 ms units.
    EXPECT_EQ(t.app.session.document().h_Resolution25MsecUnits, 2);
    const ChannelTable& ch = t.app.session.channels();
    ASSERT_EQ(ch.size(), 4u);
    // A LOR device keeps its unit and circuit as controller and channel number, and colour 255 is
    // kept as given.
    EXPECT_EQ(ch[0].controller, 3);
    EXPECT_EQ(ch[0].controllerChannel, 7);
    EXPECT_EQ(ch[0].color, 255u);
    // A DMX channel's controller is 1000 plus its network, so network 2 gives 1002. With no name
    // it is named after its circuit, and colour -1 becomes white.
    EXPECT_EQ(ch[1].controller, 1002);
    EXPECT_EQ(ch[1].controllerChannel, 9);
    EXPECT_EQ(ch[1].name, "Channel_9");
    EXPECT_EQ(ch[1].color, 0xFFFFFFu);
    // Channels with no device type get controller 0 and numbers counting up from 10000 in file
    // order; that number also names the unnamed one.
    EXPECT_EQ(ch[2].controller, 0);
    EXPECT_EQ(ch[2].controllerChannel, 10000);
    EXPECT_EQ(ch[3].controllerChannel, 10001);
    EXPECT_EQ(ch[3].name, "Channel_10001");
    EXPECT_EQ(t.app.prompts.messages(), std::vector<std::string>{"Converted 4 channels to VXO Format"});
}

TEST(LorImport, TheCellLengthIsAskedWhenTheGridDoesNotNameIt) {
    struct Case {
        const char* name;
        std::string grid;
        std::optional<std::uint16_t> answer;
        int asked;
        bool completed;
        std::uint16_t units;
    } cases[] = {
        {"a freeform grid", "<timingGrid type=\"freeform\" name=\"Fixed Grid: 0.05\"/>", 4, 1, true, 4},
        {"no grid", "", 1, 1, true, 1},
        {"a short name", "<timingGrid type=\"fixed\" name=\"Fixed Grid:\"/>", 4, 1, true, 4},
        {"0.1 s named", "<timingGrid type=\"fixed\" name=\"Fixed Grid: 0.1\"/>", 1, 0, true, 4},
        {"the question cancelled", "", std::nullopt, 1, false, 2},
    };
    // Only a fixed grid whose name carries a number avoids the question: "Fixed Grid: 0.1" sets 4
    // units without asking. A freeform grid, no grid, or a name with no number asks and uses the
    // answer. A cancelled question ends the import and leaves the session's 2 units.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LorRun t;
        t.answer = c.answer;
        const ImportReport r = t.run(lms(c.grid, channel("name=\"A\"")));
        EXPECT_EQ(t.asked, c.asked);
        EXPECT_EQ(r.completed, c.completed);
        EXPECT_EQ(t.app.session.document().h_Resolution25MsecUnits, c.units);
    }
}

TEST(LorImport, EffectsAreConvertedClippedAndCounted) {
    LorRun t; // 2000 ms at 50 ms cells
    // At 5 cs a cell, 0 to 50 cs is cells 0 to 9, length 10, and rises from 0 to 100, so it
    // becomes a ramp up. 100 to 150 cs falls and starts at cell 20; the empty intensity attribute
    // does not stop it. 300 to 200 cs ends before it starts and is dropped. The two fades are
    // skipped and counted by type. 150 to 9000 cs starts at cell 30 and would run to cell 1800.
    const std::string effects =
        "<effect type=\"intensity\" startCentisecond=\"0\" endCentisecond=\"50\" startIntensity=\"0\" "
        "endIntensity=\"100\"/>"
        "<effect type=\"intensity\" startCentisecond=\"100\" endCentisecond=\"150\" intensity=\"\" "
        "startIntensity=\"100\" endIntensity=\"0\"/>"
        "<effect type=\"intensity\" startCentisecond=\"300\" endCentisecond=\"200\" intensity=\"40\"/>"
        "<effect type=\"fade\" startCentisecond=\"300\" endCentisecond=\"400\" intensity=\"40\"/>"
        "<effect type=\"fade\" startCentisecond=\"500\" endCentisecond=\"600\" intensity=\"40\"/>"
        "<effect type=\"intensity\" startCentisecond=\"150\" endCentisecond=\"9000\" intensity=\"70\"/>";
    const ImportReport r = t.run(lms(kGrid50, channel("name=\"A\"", effects)));
    ASSERT_TRUE(r.completed);
    const RawChan& a = t.app.session.channels()[0];
    const auto e = t.app.effectsOf(a);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(t.app.startsOf(a), (std::vector<std::uint32_t>{0, 20, 30}));
    EXPECT_EQ(e[0].E_Cmd, kRampUp);
    EXPECT_EQ(e[0].E_Length, 10);
    EXPECT_EQ(e[1].E_Cmd, kRampDown);
    EXPECT_EQ(e[1].E_Length, 10);
    EXPECT_EQ(e[2].E_Cmd, kLevel);
    EXPECT_FLOAT_EQ(e[2].E_LevelValue, 70);
    EXPECT_EQ(30 + e[2].E_Length, a.cellCount - 2) << "ends two cells before the last cell";
    EXPECT_EQ(r.skippedTypes.at("fade"), 2u);
    EXPECT_EQ(r.effectsDropped, 1u) << "the effect ending before its start";
    // Everything cut from the last effect is counted, from its clipped end out to cell 1800, where
    // 9000 cs falls.
    EXPECT_EQ(r.cellsClipped, 1800u - 30u - e[2].E_Length);
    EXPECT_GT(a.levels[5], 0.0f) << "channels are rendered";
}

TEST(LorImport, RgbChannelsMergeThreeDistinctUnmergedMembers) {
    LorRun t;
    // Makes a member channel with a savedIndex and one level effect lasting one second, 20 cells
    // at 50 ms.
    auto member = [](int saved, const char* name, int level) {
        return channel(
            "name=\"" + std::string(name) + "\" savedIndex=\"" + std::to_string(saved) + "\"",
            "<effect type=\"intensity\" startCentisecond=\"0\" endCentisecond=\"100\" intensity=\"" +
                std::to_string(level) + "\"/>");
    };
    // Makes an rgbChannel that names its three members by their savedIndex.
    auto rgb = [](const char* name, int r, int g, int b) {
        std::string x = "<rgbChannel name=\"" + std::string(name) + "\"><channels>";
        for (int s : {r, g, b})
            x += "<channel savedIndex=\"" + std::to_string(s) + "\"/>";
        return x + "</channels></rgbChannel>";
    };
    const std::string text =
        lms(kGrid50, member(0, "R", 100) + member(1, "G", 50) + member(2, "B", 0) + member(3, "X", 10) +
                         member(4, "Y", 10) + rgb("Star", 0, 1, 2) + // merged
                         rgb("Again", 0, 3, 4) +                     // R already merged
                         rgb("Twice", 3, 3, 4) +                     // a repeated member
                         rgb("Unknown", 3, 4, 99));
    const ImportReport r = t.run(text);
    ASSERT_TRUE(r.completed);
    // Star is the one merge. Unknown fails as well, since no channel has savedIndex 99.
    EXPECT_EQ(r.rgbChannelsMade, 1u);
    const ChannelTable& ch = t.app.session.channels();
    // The merged channel takes the place of its first member, R, at index 0.
    const RawChan& star = ch[0];
    EXPECT_EQ(star.name, "Star");
    EXPECT_NE(star.h_RGB, 0);
    ASSERT_EQ(star.colors.size(), star.cellCount);
    // Red at 100 fills the low byte with 0xFF and green at 50 gives 127 in the next byte, while
    // blue at 0 adds nothing. Past the 20-cell effect, cell 30 holds no colour.
    EXPECT_EQ(star.colors[0], 0xFFu | 127u << 8);
    EXPECT_EQ(star.colors[30], 0u);
    const auto e = t.app.effectsOf(star);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].E_Length, 20);
    EXPECT_FLOAT_EQ(e[0].E_LevelValue, 100);
    EXPECT_EQ(e[0].E_RGBcolor, 0xFFu | 127u << 8);
    // G and B, Star's other members, stay in the table switched off and renamed, so X and Y keep
    // indices 3 and 4.
    for (std::size_t i : {1u, 2u}) {
        EXPECT_EQ(ch[i].active, 0);
        EXPECT_EQ(ch[i].name, kDeletedMemberName);
    }
    for (std::size_t i : {3u, 4u}) {
        EXPECT_EQ(ch[i].active, 1) << "X and Y took part in no merge";
        EXPECT_EQ(ch[i].h_RGB, 0);
    }
    EXPECT_TRUE(t.app.session.flags().modified);
    // The group shown holds the channels left active: the switched-off members are not in it.
    ASSERT_EQ(t.app.session.tables().groups.size(), 1u);
    EXPECT_EQ(t.app.session.tables().groups[0].channels(), (std::vector<GuidKey>{ch[0].key, ch[3].key, ch[4].key}));
    EXPECT_EQ(t.app.session.document().h_WhichViewableWorkGroupIsActive, "LOR Import");
}

TEST(LorImport, FailuresEndTheImportWithTheirMessage) {
    struct Case {
        const char* name;
        std::string text;
        std::string_view message;
    } cases[] = {
        {"not XML", "<sequence>", kUnableToOpenLor},
        {"no channel list", "<sequence><timingGrids/></sequence>", kNotALorFile},
        {"an empty channel list", lms(kGrid50, ""), kNoChannelsInLor},
    };
    // Each malformed input ends the run without completing and leaves exactly one prompt, its own
    // failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LorRun t;
        EXPECT_FALSE(t.run(c.text).completed);
        EXPECT_EQ(t.app.prompts.messages(), std::vector<std::string>{std::string(c.message)});
    }
}

TEST(LorImport, ACancelTakesBackEveryChannelAndEffect) {
    LorRun t;
    // CancelAt is passed where the progress object goes; the test expects the run to end as
    // cancelled.
    test::CancelAt cancel(2);
    std::string channels;
    for (int i = 0; i < 5; ++i)
        channels += channel(
            "name=\"C" + std::to_string(i) + "\"",
            "<effect type=\"intensity\" startCentisecond=\"0\" endCentisecond=\"100\" intensity=\"50\"/>");
    // The question callback is left empty; kGrid50 names its cell, so the import has no reason to
    // call it.
    const ImportReport r = importLor(t.app.session, t.app.store, cancel, t.rng, {},
                                     t.app.write("a.lms", lms(kGrid50, channels)));
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(t.app.session.channels().empty());
    EXPECT_EQ(t.app.store.effectCount(), 0u);
    // The report's JSON form records the cancel too.
    EXPECT_EQ(r.json().find("\"cancelled\":true") != std::string::npos, true);
}

} // namespace
} // namespace vxo
