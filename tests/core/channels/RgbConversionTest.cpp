#include "channels/RgbConversion.h"
#include "ChannelsFixture.h"
#include "editor/Renderer.h"

#include <fstream>

namespace vxo {
namespace {

using test::ChannelsFixture;

std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RgbConversionTest : public ChannelsFixture {
protected:
    Renderer renderer{session, store};

    std::vector<EffectData> effectsOf(const RawChan& c) {
        std::vector<EffectData> out;
        c.ChanEffects.forEach([&](std::uint32_t, GuidKey k) { out.push_back(*store.readEffect(k)); });
        return out;
    }
    std::vector<std::string> messages() { return prompts.messages(); }
};

TEST_F(RgbConversionTest, ThreeChannelsBecomeOneWithColouredLevelEffects) {
    RawChan& r = channel("R");
    RawChan& g = channel("G");
    RawChan& b = channel("B");
    // Cells 0..3 give colours A, A, B, 0: red 100 throughout the first three cells, green 50
    // on the first two, blue nothing.
    place(r, 0, kLevel, 3, 100);
    place(g, 0, kLevel, 2, 50);
    place(r, 10, kLevel, 1, 33.9f); // truncated to 33 percent before scaling
    ASSERT_TRUE(convertToRgb(session, store, renderer, r, g, b, "Tree"));
    const auto e = effectsOf(r);
    ASSERT_EQ(e.size(), 3u);
    const std::uint32_t lengths[] = {2, 1, 1};
    const std::uint32_t colours[] = {0x007FFF, 0x0000FF, 33 * 255 / 100};
    for (std::size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].E_Cmd, kLevel) << i;
        EXPECT_EQ(e[i].E_LevelValue, 100.0f) << i;
        EXPECT_EQ(e[i].E_EndValue, 0.0f) << i;
        EXPECT_EQ(e[i].E_Length, lengths[i]) << i;
        EXPECT_EQ(e[i].E_RGBcolor, colours[i]) << i;
    }
    EXPECT_EQ(r.ChanEffects.at(2), e[1].E_Guid);
    EXPECT_EQ(r.name, "Tree");
    EXPECT_TRUE(r.h_RGB);
    EXPECT_EQ(r.colors[0], 0x007FFFu); // (255, 127, 0)
    EXPECT_EQ(r.levels[3], 0.0f);
    for (const RawChan* c : {&g, &b}) {
        EXPECT_FALSE(c->active);
        EXPECT_EQ(c->name, "Channel Deleted - Redo Group");
    }
    EXPECT_TRUE(session.flags().channelsChanged);

    RawChan& x = channel("X");
    RawChan& y = channel("Y");
    RawChan& plane = channel("Plane", 1, 1);
    plane.pixelPlane = 1;
    EXPECT_FALSE(convertToRgb(session, store, renderer, x, y, plane, "No"));
    EXPECT_TRUE(y.active);
}

TEST_F(RgbConversionTest, ClicksPlaceAndRemoveChannels) {
    channel("R1");
    channel("G1");
    channel("Already", 1);
    RgbConversionModel m(session);
    ASSERT_EQ(m.candidates().size(), 2u); // RGB channels are not listed
    m.pickChannel(0);
    m.placeInCell(0, RgbConversionModel::Red);
    EXPECT_TRUE(m.candidates()[0].used);
    EXPECT_EQ(m.rows()[0].rgbName, "R1");
    m.pickChannel(0); // used: not picked again
    EXPECT_FALSE(m.picked());
    m.pickChannel(1);
    m.placeInCell(0, RgbConversionModel::Red);
    EXPECT_EQ(messages().back(), "This Cell already has a Channel Identified - Request denied");
    m.placeInCell(0, RgbConversionModel::Green);
    EXPECT_EQ(m.rows()[0].channels[1], "G1");
    m.removeFromCell(0, RgbConversionModel::Red);
    EXPECT_FALSE(m.candidates()[0].used);
    EXPECT_TRUE(m.rows()[0].channels[0].empty());
}

TEST_F(RgbConversionTest, RepeatedNamesConvertTheChannelsClicked) {
    // Imports leave strings with the same names; the second set is the one placed.
    for (int set = 0; set < 2; ++set)
        for (const char* n : {"Red", "Green", "Blue"})
            channel(n);
    RgbConversionModel m(session);
    ASSERT_EQ(m.candidates().size(), 6u);
    for (int colour = 0; colour < 3; ++colour) {
        m.pickChannel(static_cast<std::size_t>(3 + colour));
        m.placeInCell(0, static_cast<RgbConversionModel::Column>(colour));
    }
    m.removeFromCell(0, RgbConversionModel::Blue);
    EXPECT_FALSE(m.candidates()[5].used);
    m.pickChannel(5);
    m.placeInCell(0, RgbConversionModel::Blue);
    m.setRgbName(0, "Porch");
    const GuidKey second = m.candidates()[3].key;
    EXPECT_EQ(m.convert(store, progress), 1);
    EXPECT_EQ(session.channels().findByKey(second)->name, "Porch");
    EXPECT_TRUE(session.channels()[0].active && session.channels()[0].name == "Red");
}

TEST_F(RgbConversionTest, ProfilesSaveAppendLoadAndConvert) {
    for (const char* n : {"r1", "g1", "b1", "r2", "g2", "b2"})
        place(channel(n), 0, kLevel, 2, 100);
    RgbConversionModel m(session);
    auto fillRow = [&](std::size_t row, std::size_t first) {
        for (std::size_t c = 0; c < 3; ++c) {
            m.pickChannel(first + c);
            m.placeInCell(row, static_cast<RgbConversionModel::Column>(c));
        }
    };
    fillRow(0, 0);
    m.setRgbName(0, "One");
    m.pickChannel(3);
    m.placeInCell(2, RgbConversionModel::Red); // incomplete row 3
    const auto file = dir / "p.vxoRGBP";
    ASSERT_TRUE(m.saveProfile(file));
    EXPECT_EQ(messages(), (std::vector<std::string>{"Not All Channel/RGB name found on Row 3",
                                                    "Saved 1 RGB Conversions"}));
    prompts.clear();
    prompts.queueAnswer(Answer::Yes); // append
    ASSERT_TRUE(m.saveProfile(file));
    EXPECT_EQ(prompts.entries()[0].text, kExistingProfileQuestion);
    EXPECT_EQ(slurp(file), "r1,g1,b1,One\nr1,g1,b1,One\n");
    prompts.queueAnswer(Answer::No); // replace
    ASSERT_TRUE(m.saveProfile(file));
    EXPECT_EQ(slurp(file), "r1,g1,b1,One\n");
    EXPECT_FALSE(m.saveProfile(dir / "missing" / "p.vxoRGBP"));
    EXPECT_EQ(messages().back(), "Save operation Failed to Open File");

    std::ofstream(dir / "in.vxoRGBP") << "R2,G2,B2,Two\r\nnonsense line\n\nnope,g1,gone,Three\n";
    RgbConversionModel loaded(session);
    prompts.clear();
    prompts.queueAnswer(Answer::No); // stop reporting after the first missing channel
    ASSERT_TRUE(loaded.loadProfile(dir / "in.vxoRGBP"));
    EXPECT_EQ(prompts.entries().size(), 2u);
    EXPECT_EQ(prompts.entries()[0].text, "Channel nope Not Found\r\n\r\nYES to Continue to Report Missing "
                                         "Channels\r\n\r\nNO to Stop Reporting");
    EXPECT_EQ(messages().back(), "Loaded 2 RGB Conversions");
    EXPECT_EQ(loaded.rows()[0].rgbName, "Two");
    EXPECT_FALSE(loaded.loadProfile(dir / "none.vxoRGBP"));
    EXPECT_EQ(messages().back(), "File Open operation Failed");

    prompts.clear();
    EXPECT_EQ(loaded.convert(store, progress), 1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{"Channel nope Not Found", "Completed 1 RGB Conversions"}));
    const RawChan* two = session.channels().findByName("Two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->colors[1], 0xFFFFFFu);
}

TEST_F(RgbConversionTest, AProfileNamingAChannelTwiceIsSkipped) {
    RawChan& a = channel("A");
    channel("B");
    std::ofstream(dir / "dup.vxoRGBP") << "A,A,B,AB\n";
    RgbConversionModel m(session);
    ASSERT_TRUE(m.loadProfile(dir / "dup.vxoRGBP"));
    EXPECT_EQ(m.convert(store, progress), 0);
    EXPECT_TRUE(a.active);
    EXPECT_EQ(a.name, "A");
}

} // namespace
} // namespace vxo
