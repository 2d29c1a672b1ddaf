/*
 * Checks the stroke helpers that draw channel vectors over preview images, the snapshot of channel
 * levels the preview renders from, and the rasteriser that fills strokes into pixel rows. Strokes
 * are added per channel with addStroke, which binds a channel to one image and caps how many it
 * holds. Fitting, moving and deleting then act on the channels of a ChannelTable, while a
 * MyDocument holds the stored view size and image names. buildPreviewLevels copies levels into a
 * snapshot, and withPreviewChannels republishes only the channels it is given.
 */
#include "preview/ChannelVectors.h"
#include "preview/PreviewLevels.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

// Test helper pairing a document with a channel table. add gives each channel the key table.size()
// + 1, so keys run 1, 2, 3 in the order added, and it returns the new channel by reference.
struct Channels {
    MyDocument doc;
    ChannelTable table;
    RawChan& add(std::string name, std::uint8_t segment = 0, std::uint8_t special = 0) {
        ChannelSpec s;
        s.key = table.size() + 1;
        s.name = std::move(name);
        s.segment = segment;
        s.special = special;
        return **table.add(s, 10);
    }
};

// Each colour byte is scaled by level/100 and truncated. At 1 % white gives 255 * 0.01 = 2.55,
// which becomes 2 per byte. At 99.9 % blue gives 254.7, which becomes 254. Levels under 1 draw
// black, even where 200 * 0.005 would give 1. Zero, negative and NaN levels also draw black.
TEST(ChannelVectors, StrokeColourFollowsTheLevel) {
    struct Case {
        float level;
        std::uint32_t colour;
        std::uint32_t drawn;
    } cases[] = {
        {50.0f, 0x0064C8, 0x003264}, // (200, 100, 0) -> (100, 50, 0)
        {0.5f, 0x0064C8, 0},
        {100.0f, 0x0064C8, 0x0064C8},
        {1.0f, 0xFFFFFF, 0x020202},
        {99.9f, 0x0000FF, 254},
        {0.0f, 0xFFFFFF, 0},
        {-3.0f, 0xFFFFFF, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0xFFFFFF, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(strokeColour(c.level, c.colour), c.drawn) << c.level;
}

// Pieces share their end points and keep the width, so 0..100 split in 4 steps by 25. From 10 down
// to 0 in 3 pieces, the cuts at 6.67 and 3.33 are truncated to 6 and 3.
TEST(ChannelVectors, SplitGivesEqualConsecutivePieces) {
    EXPECT_EQ(splitStroke({{0, 10}, {100, 10}, 5}, 4), (std::vector<Stroke>{{{0, 10}, {25, 10}, 5},
                                                                            {{25, 10}, {50, 10}, 5},
                                                                            {{50, 10}, {75, 10}, 5},
                                                                            {{75, 10}, {100, 10}, 5}}));
    // Rounded down, also going left and up.
    EXPECT_EQ(splitStroke({{10, 10}, {0, 0}, 3}, 3),
              (std::vector<Stroke>{{{10, 10}, {6, 6}, 3}, {{6, 6}, {3, 3}, 3}, {{3, 3}, {0, 0}, 3}}));
    // A count of zero yields no pieces.
    EXPECT_TRUE(splitStroke({{0, 0}, {9, 9}, 3}, 0).empty());
}

// The change is measured per axis against the stored size. 1020 and 1030 against 1000 are within 3
// % and kept. 1031 is 3.1 %, and 450 against 500 is 10 %. A stored or current size of zero never
// asks for a rescale.
TEST(ChannelVectors, RescaleOnlyPastThreePercent) {
    struct Case {
        std::uint32_t sw, sh, vw, vh;
        bool rescale;
    } cases[] = {
        {1000, 500, 1020, 500, false},                               // 2 %
        {1000, 500, 1030, 500, false},                               // exactly 3 %
        {1000, 500, 1031, 500, true},  {1000, 500, 1000, 450, true}, // 10 %
        {0, 500, 1000, 500, false},                                  // nothing stored
        {1000, 500, 0, 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(needsRescale(c.sw, c.sh, c.vw, c.vh), c.rescale)
            << c.sw << "x" << c.sh << " -> " << c.vw << "x" << c.vh;
    // Each axis scales by new/old: 100 * 1100/1000 = 110 and -50 * 450/500 = -45. A stored size of
    // zero leaves the point unchanged.
    EXPECT_EQ(rescalePoint({100, -50}, 1000, 500, 1100, 450), (ScreenPoint{110, -45}));
    EXPECT_EQ(rescalePoint({7, 7}, 0, 0, 100, 100), (ScreenPoint{7, 7}));
}

// The first fit only records the view size, because nothing was stored yet. Later fits rescale
// strokes only past 3 %, then store the new size, so the same size never rescales twice. Going
// from 1000x500 to 1100x550 is 10 % on both axes, so (100, 100) becomes (110, 110).
TEST(ChannelVectors, FittingToTheViewStoresOnceAndRescalesOnce) {
    Channels c;
    RawChan& arch = c.add("Arch");
    ASSERT_TRUE(addStroke(arch, {{100, 100}, {200, 0}, 4}, 0));
    EXPECT_FALSE(fitStrokesToView(c.doc, c.table, 1000, 500));
    EXPECT_EQ(c.doc.MyPreviewScreenSizeBRX, 1000);
    EXPECT_FALSE(fitStrokesToView(c.doc, c.table, 1020, 510)); // 2 %: kept
    EXPECT_EQ(strokesOf(arch)[0].to, (ScreenPoint{200, 0}));
    EXPECT_TRUE(fitStrokesToView(c.doc, c.table, 1100, 550)); // 10 %
    EXPECT_EQ(strokesOf(arch)[0], (Stroke{{110, 110}, {220, 0}, 4}));
    EXPECT_EQ(c.doc.MyPreviewScreenSizeBRX, 1100);
    EXPECT_FALSE(fitStrokesToView(c.doc, c.table, 1100, 550));
}

// Channels with a non-zero segment or special value take no strokes. The first stroke binds the
// channel to its image, 2 here. Strokes for another image are then refused, and a 25th stroke is
// refused once 24 are held.
TEST(ChannelVectors, StrokesBelongToOneImageAndStopAtTwentyFour) {
    Channels c;
    RawChan& arch = c.add("Arch");
    RawChan& seg = c.add("Seg", 1);
    RawChan& ctl = c.add("Ctl", 0, 1);
    EXPECT_FALSE(addStroke(seg, {{0, 0}, {1, 1}, 3}, 0));
    EXPECT_FALSE(addStroke(ctl, {{0, 0}, {1, 1}, 3}, 0));
    EXPECT_TRUE(addStroke(arch, {{0, 0}, {1, 1}, 3}, 2));
    EXPECT_EQ(arch.h_WhichPreviewBitMapFile, 2);
    EXPECT_FALSE(addStroke(arch, {{0, 0}, {1, 1}, 3}, 1)) << "on another image";
    for (int i = 1; i < 24; ++i)
        EXPECT_TRUE(addStroke(arch, {{i, 0}, {i, 9}, 3}, 2));
    EXPECT_FALSE(addStroke(arch, {{0, 0}, {1, 1}, 3}, 2)) << "full";
    EXPECT_EQ(arch.h_NumPreviewPoints, 24);

    // true removes only the last stroke. false clears them all and unbinds the image.
    removeStrokes(arch, true);
    EXPECT_EQ(arch.h_NumPreviewPoints, 23);
    removeStrokes(arch, false);
    EXPECT_EQ(arch.h_NumPreviewPoints, 0);
    EXPECT_EQ(arch.h_WhichPreviewBitMapFile, kNoPreviewImage);
}

// The four images get indices 0..3. Deleting an image clears the strokes of the channels bound to
// it and empties its name slot. Channels on other images keep theirs.
TEST(ChannelVectors, DeletingAnImageRemovesOnlyItsStrokes) {
    Channels c;
    RawChan& a = c.add("A");
    RawChan& b = c.add("B");
    RawChan& legacy = c.add("Legacy");
    ASSERT_TRUE(addImage(c.doc, "zero.png"));
    ASSERT_TRUE(addImage(c.doc, "one.png"));
    ASSERT_TRUE(addImage(c.doc, "two.png"));
    ASSERT_EQ(addImage(c.doc, "three.png"), 3u);
    addStroke(a, {{0, 0}, {5, 5}, 3}, 3);
    addStroke(b, {{0, 0}, {5, 5}, 3}, 1);
    addStroke(legacy, {{0, 0}, {5, 5}, 3}, 0);
    // The channel keeps its stroke but has no image, so it must count as image 0 when image 0 is
    // deleted.
    legacy.h_WhichPreviewBitMapFile = kNoPreviewImage; // strokes without an image read as image 0
    EXPECT_EQ(channelImage(legacy), 0);
    deleteImage(c.doc, c.table, 3);
    EXPECT_EQ(a.h_NumPreviewPoints, 0);
    EXPECT_EQ(b.h_NumPreviewPoints, 1);
    EXPECT_TRUE(c.doc.BitMapForPreviewFileName[3].empty());
    deleteImage(c.doc, c.table, 0);
    EXPECT_EQ(legacy.h_NumPreviewPoints, 0);
    EXPECT_EQ(b.h_NumPreviewPoints, 1);
}

// Every coordinate shifts by (7, -2), zero ones included, so (30, 0) becomes (37, -2).
TEST(ChannelVectors, AlignmentMovesEveryCoordinateEvenZero) {
    Channels c;
    RawChan& a = c.add("A");
    addStroke(a, {{0, 40}, {30, 0}, 3}, 0);
    addStroke(a, {{5, 5}, {6, 6}, 3}, 0);
    ASSERT_TRUE(moveStrokes(c.table, 7, -2));
    EXPECT_EQ(strokesOf(a), (std::vector<Stroke>{{{7, 38}, {37, -2}, 3}, {{12, 3}, {13, 4}, 3}}));
}

// The scale is a * 100 / b, truncated: 1000 * 100 / 300 = 333.3, giving 333. A zero on either side
// gives no value. brightened adds the offset and clamps to 0..255, so 250 + 10 gives 255 and 5 -
// 300 gives 0.
TEST(ChannelVectors, ImageScaleInWholePercent) {
    EXPECT_EQ(wholePercentScale(1000, 300), 333u);
    EXPECT_EQ(wholePercentScale(1000, 0), std::nullopt);
    EXPECT_EQ(wholePercentScale(0, 10), std::nullopt);
    EXPECT_EQ(brightened(250, 10), 255);
    EXPECT_EQ(brightened(5, -300), 0);
    EXPECT_EQ(brightened(100, -20), 80);
}

} // namespace
} // namespace vxo

namespace vxo {
namespace {

// Refusals come in the order shown: a missing start, equal start and end, then start after end.
// Only a start below the end passes.
TEST(ChannelVectors, MultipleChannelDialogRefusals) {
    EXPECT_EQ(multiChannelProblem(std::nullopt, 3), kStartEndNotSelected);
    EXPECT_EQ(multiChannelProblem(2, 2), kStartEndSame);
    EXPECT_EQ(multiChannelProblem(4, 2), kStartAfterEnd);
    EXPECT_EQ(multiChannelProblem(2, 4), std::nullopt);
}

// Only channels with strokes on image 1 enter the snapshot, sorted by displayOrder, so Early (1)
// comes before Late (5). Other is on image 2 and Bare has no strokes, so both are left out. An rgb
// channel scales its per-level colour: 0xFF0000 at 25 % gives 63, or 0x3F, in that byte. A plain
// channel scales its single colour, so 50 % of 0x0064C8 is 0x003264. Indices past the levels read
// as 0.
TEST(PreviewLevelsSnapshot, ChannelsOnTheImageInDisplayOrderWithOwnedLevels) {
    ChannelTable table;
    auto add = [&](std::string name, std::uint32_t order, bool rgb) -> RawChan& {
        ChannelSpec s;
        s.key = table.size() + 1;
        s.name = std::move(name);
        s.rgb = rgb ? 1 : 0;
        s.color = 0x0064C8;
        RawChan& c = **table.add(s, 4);
        c.displayOrder = order;
        return c;
    };
    RawChan& late = add("Late", 5, false);
    RawChan& early = add("Early", 1, true);
    RawChan& other = add("Other", 0, false);
    add("Bare", 2, false);
    addStroke(late, {{0, 0}, {5, 0}, 3}, 1);
    addStroke(early, {{0, 0}, {5, 0}, 3}, 1);
    addStroke(other, {{0, 0}, {5, 0}, 3}, 2);
    late.levels = {0, 50, 100, 0.5f};
    early.levels = {100, 100, 25, 0};
    early.colors = {0x0000FF, 0x00FF00, 0xFF0000, 0};

    const auto snap = buildPreviewLevels(table, 1);
    ASSERT_EQ(snap->channels.size(), 2u);
    EXPECT_EQ(snap->channels[0].key, early.key);
    EXPECT_EQ(snap->channels[0].colourAt(1), 0x00FF00u);
    EXPECT_EQ(snap->channels[0].colourAt(2), 0x3F0000u);
    EXPECT_EQ(snap->channels[1].colourAt(1), 0x003264u);
    EXPECT_EQ(snap->channels[1].colourAt(3), 0u);
    EXPECT_EQ(snap->channels[1].colourAt(99), 0u);
    // Image -1 takes channels from every image, so all three strokes are counted.
    EXPECT_EQ(buildPreviewLevels(table, -1)->strokeCount(), 3u);

    // Rendering again changes nothing published until the channel is published again.
    late.levels[2] = 0;
    // The snapshot holds its own copy of the levels, so the later edit to late is not seen and
    // level 100 still shows the full colour.
    EXPECT_EQ(snap->channels[1].colourAt(2), 0x0064C8u);
    const GuidKey key = late.key;
    // Republishing rebuilds only the channels whose keys are listed. The rest share their level
    // storage with the old snapshot.
    const auto again = withPreviewChannels(*snap, table, std::span(&key, 1));
    EXPECT_EQ(again->channels[1].colourAt(2), 0u);
    EXPECT_EQ(again->channels[0].levels, snap->channels[0].levels) << "the others are shared";
}

} // namespace
} // namespace vxo

#include "preview/StrokeRaster.h"

namespace vxo {
namespace {

// fillStroke fills a band of the stroke's width along it, with square ends reaching half the width
// past each end point, clipped to the buffer.
TEST(StrokeRaster, BandsOfTheStrokesWidthClippedToTheRows) {
    constexpr int W = 20, H = 12;
    std::vector<std::uint32_t> px(W * H, 0);
    PixelRows rows{px.data(), W, H, W};
    auto at = [&](int x, int y) {
        return px[static_cast<std::size_t>(y * W + x)];
    };
    fillStroke(rows, {{4, 5}, {14, 5}, 3}, 7);
    // Rows 4..6, columns 3..15 (square ends of half the width, 1.5, rounded by pixel centres).
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            EXPECT_EQ(at(x, y), (y >= 4 && y <= 6 && x >= 3 && x <= 15) ? 7u : 0u) << x << "," << y;

    std::fill(px.begin(), px.end(), 0);
    // A diagonal crossing the whole buffer is clipped: pixels on the line are filled, while a far
    // corner stays empty.
    fillStroke(rows, {{-30, -30}, {50, 50}, 4}, 9); // crosses the whole buffer: clipped
    EXPECT_EQ(at(0, 0), 9u);
    EXPECT_EQ(at(11, 11), 9u);
    EXPECT_EQ(at(19, 0), 0u);
    // A stroke of no length fills a width-sized square around its point, here 7..9 on both axes.
    fillStroke(rows, {{8, 8}, {8, 8}, 3}, 5); // no length: a square
    EXPECT_EQ(at(7, 7), 5u);
    EXPECT_EQ(at(9, 9), 5u);
    const auto before = px;
    // Coordinates near the int limits lie wholly outside the rows. The buffer must come back
    // unchanged.
    fillStroke(rows, {{2147483640, 5}, {2147483647, -2147483647}, 12}, 1); // far outside: nothing
    EXPECT_EQ(px, before);
    // pixelOf reverses the byte order of the colour and sets the top byte to 0xFF.
    EXPECT_EQ(pixelOf(0x0064C8), 0xFFC86400u);
}

} // namespace
} // namespace vxo
