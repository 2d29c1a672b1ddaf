#include "audio/Waveform.h"
#include "AudioFixtures.h"
#include "model/ChannelTable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(Waveform, ColumnsScaleEachCellsShareOfLeftSamples) {
    test::TempDir dir;
    // 100 ms cells of 4410 frames: +10000 in the first half, -20000 in the second; right is loud noise.
    std::vector<std::int16_t> s(2 * 4410 * 3);
    for (std::size_t f = 0; f < s.size() / 2; ++f) {
        s[2 * f] = (f % 4410) < 2205 ? 10000 : -20000;
        s[2 * f + 1] = 32000;
    }
    test::writePcm(dir / "S.PCM", s);
    WaveView v{1, 2, 5, 102, 4, 20000};
    const auto cols = waveformColumns(dir / "S.PCM", v);
    ASSERT_EQ(cols.size(), 4u); // cells 1 and 2; the fifth pixel is in cell 3, past the song
    EXPECT_EQ(cols[0].x, 0);
    EXPECT_EQ(cols[0].up, 25);
    EXPECT_EQ(cols[0].down, 0);
    EXPECT_EQ(cols[1].up, 0);
    EXPECT_EQ(cols[1].down, 50);
    EXPECT_EQ(cols[3].x, 3);

    v.scale = 0; // draws as 32767
    EXPECT_EQ(waveformColumns(dir / "S.PCM", v)[0].up, 50 * 10000 / 32767);
    v.scale = 5000; // louder than the scale: clipped to the half height
    EXPECT_EQ(waveformColumns(dir / "S.PCM", v)[1].down, 50);
    EXPECT_TRUE(waveformColumns(dir / "missing.PCM", v).empty());
}

TEST(Waveform, PlayMarkLeadsByAQuarterCellAndPagesRightPastTheView) {
    const WaveView v{10, 20, 200, 100, 2, 0}; // 2205 frames a cell, cells 10..19 visible
    EXPECT_FALSE(playMarkFor(0, v).x);
    EXPECT_EQ(playMarkFor(10 * 2205, v).x, std::optional<int>(0));
    EXPECT_EQ(playMarkFor(11 * 2205 - 551, v).x, std::optional<int>(20)); // within a quarter: next cell
    EXPECT_EQ(playMarkFor(11 * 2205 - 552, v).x, std::optional<int>(0));
    const auto past = playMarkFor(20 * 2205, v);
    EXPECT_FALSE(past.x);
    EXPECT_TRUE(past.pageRight);
}

TEST(BeatTrack, OnlyPlainSingleChannelsInUseAreOffered) {
    ChannelTable t;
    auto add = [&](const char* name, GuidKey key, auto edit) {
        ChannelSpec spec;
        spec.name = name;
        spec.key = key;
        edit(spec);
        ASSERT_TRUE(t.add(spec, 10));
    };
    add("Kick", 1, [](ChannelSpec&) {});
    add("Rgb", 2, [](ChannelSpec& s) { s.rgb = 1; });
    add("Seg", 3, [](ChannelSpec& s) { s.segment = 1; });
    add("Special", 4, [](ChannelSpec& s) { s.special = 1; });
    add("Off", 5, [](ChannelSpec& s) { s.active = 0; });
    add("Snare", 6, [](ChannelSpec&) {});
    const auto choices = beatTrackChoices(t);
    ASSERT_EQ(choices.size(), 2u);
    EXPECT_EQ(choices[0].name, "Kick");
    EXPECT_EQ(choices[1].key, 6u);
}

} // namespace
} // namespace vxo
