// The level and colour arithmetic live output, its snapshots and the compile share: one table
// of levels, colours and lighting levels through channelOutput and the lighting scaling.
#include "output/OutputBytes.h"
#include "model/LightingScale.h"
#include "output/OutputSnapshot.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vxo;

namespace {

// NaN and the infinities stand in for non-finite levels and lighting levels; the table expects NaN
// and -inf to give dark and +inf to give full, for single and RGB channels alike.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// One table row: a channel's first cell, built through channelOutput (and scaleByLighting when
// lighting is set), with the bytes each slot position should carry: one for a single channel,
// three for RGB.
struct ByteCase {
    const char* name;
    float level;
    std::uint32_t color; // 0x00BBGGRR; RGB channels only
    bool rgb, grb;
    std::optional<float> lighting;  // the lighting level of the cell, when lighting applies
    std::vector<std::uint8_t> wire; // the bytes of the channel's slots in wire order
};

} // namespace

TEST(OutputBytes, LevelsColoursAndLightingGiveTheBytesOfEverySlot) {
    const std::uint32_t c = 0x00302010; // red 0x10, green 0x20, blue 0x30
    // Levels map to level × 2.55, truncated: 50 gives 127.5, kept as 127, and 33.3 gives 84. RGB
    // scales each component: at 50, red 0x10 becomes 8. A lighting level multiplies the level by
    // lighting/100: 80 at 50 gives 40, so 102. At 300, green 32 becomes 96; a product past 255 is
    // kept at 255. A lighting level of -1 leaves the cell unscaled.
    const ByteCase cases[] = {
        {"zero", 0.0f, 0, false, false, {}, {0}},
        {"full", 100.0f, 0, false, false, {}, {255}},
        {"half, truncated", 50.0f, 0, false, false, {}, {127}},
        {"fraction", 33.3f, 0, false, false, {}, {84}},
        {"just above zero", 0.3f, 0, false, false, {}, {0}},
        {"past full", 150.0f, 0, false, false, {}, {255}},
        {"negative", -5.0f, 0, false, false, {}, {0}},
        {"NaN is dark", kNaN, 0, false, false, {}, {0}},
        {"+inf is full", kInf, 0, false, false, {}, {255}},
        {"-inf is dark", -kInf, 0, false, false, {}, {0}},
        {"rgb full", 100.0f, c, true, false, {}, {0x10, 0x20, 0x30}},
        {"grb full: green first", 100.0f, c, true, true, {}, {0x20, 0x10, 0x30}},
        {"rgb half", 50.0f, c, true, false, {}, {8, 16, 24}},
        {"grb half", 50.0f, c, true, true, {}, {16, 8, 24}},
        {"rgb past full", 250.0f, c, true, false, {}, {0x10, 0x20, 0x30}},
        {"rgb NaN", kNaN, c, true, false, {}, {0, 0, 0}},
        {"rgb +inf", kInf, c, true, true, {}, {0x20, 0x10, 0x30}},
        {"rgb negative", -1.0f, c, true, false, {}, {0, 0, 0}},
        {"lighting at half", 80.0f, 0, false, false, 50.0f, {102}},
        {"no lighting level there", 80.0f, 0, false, false, -1.0f, {204}},
        {"lighting off", 80.0f, 0, false, false, 0.0f, {0}},
        {"lighting past full", 80.0f, 0, false, false, 200.0f, {255}},
        {"lighting NaN", 80.0f, 0, false, false, kNaN, {0}},
        {"lighting +inf", 80.0f, 0, false, false, kInf, {255}},
        {"rgb lighting at half", 100.0f, c, true, false, 50.0f, {8, 16, 24}},
        {"grb lighting at half", 100.0f, c, true, true, 50.0f, {16, 8, 24}},
        {"rgb lighting past full", 100.0f, c, true, false, 300.0f, {48, 96, 144}},
        {"rgb lighting kept to 255", 100.0f, 0x00FF8010, true, false, 300.0f, {48, 255, 255}},
        {"rgb lighting NaN", 100.0f, c, true, false, kNaN, {0, 0, 0}},
        {"rgb lighting +inf, a zero component stays dark",
         100.0f,
         0x00FF0010,
         true,
         false,
         kInf,
         {255, 0, 255}},
        {"rgb no lighting level there", 50.0f, c, true, false, -1.0f, {8, 16, 24}},
    };
    for (const ByteCase& k : cases) {
        SCOPED_TRACE(k.name);
        // Key 7 is arbitrary. The second cell, at 100 and white, is the neighbour that must stay
        // lit after this cell is scaled.
        RawChan ch;
        ch.key = 7;
        ch.h_RGB = k.rgb ? 1 : 0;
        ch.h_GRB = k.grb ? 1 : 0;
        ch.levels = {k.level, 100.0f};
        if (k.rgb)
            ch.colors = {k.color, 0x00FFFFFF};
        // Only one lighting entry is given, so only cell 0 may change.
        if (k.lighting) {
            const std::vector<float> lighting = {*k.lighting};
            scaleByLighting(ch.levels, ch.colors, lighting);
        }
        const auto out = channelOutput(ch);
        std::vector<std::uint8_t> wire;
        // Each position is checked against channelByte fed the already scaled level and colour, so
        // the snapshot's stored bytes and the compile's computed ones cannot diverge.
        for (unsigned p = 0; p < k.wire.size(); ++p) {
            wire.push_back(out->byteAt(p, 0));
            EXPECT_EQ(out->byteAt(p, 0),
                      channelByte(ch.levels[0], k.rgb ? ch.colors[0] : ch.color, k.rgb, k.grb, p))
                << "the snapshot and the compile's byte of position " << p;
        }
        EXPECT_EQ(wire, k.wire);
        EXPECT_EQ(out->byteAt(0, 1), 255) << "the next cell is untouched by the lighting of this one";
        // Cell 2 does not exist; byteAt still answers, with the byte of level 0.
        EXPECT_EQ(out->byteAt(0, 2), 0) << "past the end: level 0";
    }
}

// The whole-array conversions give exactly the bytes of the one-by-one forms, for the edge
// levels above and for every level in hundredths, at every length around the vector width.
TEST(OutputBytes, WholeArraysMatchTheBytesOneByOne) {
    // Edge levels first, including -0.0 and 99.99, then every hundredth from 0 to 100.50, so
    // values just past full are covered too.
    std::vector<float> levels = {0.0f, -0.0f, 100.0f, 50.0f, 33.3f, 0.3f, 150.0f, -5.0f, kNaN, kInf, -kInf, 99.99f};
    for (int h = 0; h <= 10'050; ++h)
        levels.push_back(static_cast<float>(h) / 100.0f);
    std::vector<std::uint32_t> colors;
    // Colours differ from index to index and are masked to the three colour bytes, so each
    // component shift sees varied values.
    for (std::size_t i = 0; i < levels.size(); ++i)
        colors.push_back(static_cast<std::uint32_t>(i * 2654435761u) & 0x00FFFFFF);
    // Lengths on either side of 16 and 32, plus the whole array, cover runs that end mid-block as
    // well as an empty one.
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                          std::size_t{33}, levels.size()}) {
        const std::span<const float> part = std::span<const float>(levels).first(n);
        // One spare byte, preset to 0xEE, must survive every conversion, which proves nothing is
        // written past n.
        std::vector<std::uint8_t> out(n + 1, 0xEE);
        levelBytes(part, out.data());
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(out[i], levelByte(levels[i])) << "level " << levels[i] << " at " << i;
        EXPECT_EQ(out[n], 0xEE) << "wrote past the end";
        // Shifts of 0, 8 and 16 pick red, green and blue out of the 0x00BBGGRR layout.
        for (unsigned shift : {0u, 8u, 16u}) {
            componentBytes(part, std::span<const std::uint32_t>(colors).first(n), shift, out.data());
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ(out[i], componentByte(levels[i], colors[i] >> shift)) << levels[i] << " shift " << shift;
            EXPECT_EQ(out[n], 0xEE);
        }
    }
}
