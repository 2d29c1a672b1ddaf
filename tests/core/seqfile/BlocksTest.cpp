/*
 * Checks the byte layout of the sequence file's blocks by encoding values and reading them back at
 * fixed offsets. Each block starts with a 10-byte header, and decodeBlockHeader must reject it
 * when a marker is wrong. The document block and channel blocks are encoded, checked field by
 * field, decoded, and encoded again, and the second encoding must give identical bytes. The
 * decoders must refuse short payloads, offsets past the end and cell counts above kMaxTimeCells,
 * and a refused channel block must add nothing to the ChannelTable it was given.
 */
#include "model/PlayMark.h"
#include "seqfile/Blocks.h"
#include "seqfile/ChannelBlock.h"
#include "seqfile/DocumentBlock.h"
#include "support/Bytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace vxo {
namespace {

TEST(BlockHeader, MarkersTypeAndLength) {
    // The header is two marker bytes, then the type as a little-endian 16-bit value, then the
    // length as a little-endian 32-bit value, then two closing marker bytes. So 0x01020304 is
    // stored as 04 03 02 01.
    const auto h = encodeBlockHeader(102, 0x01020304);
    const std::array<std::uint8_t, 10> expected = {'Z', 'Q', 102, 0, 0x04, 0x03, 0x02, 0x01, 'K', 'W'};
    EXPECT_EQ(h, expected);
    const auto d = decodeBlockHeader(h);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, 102);
    EXPECT_EQ(d->length, 0x01020304u);
    auto bad = h;
    // Only the last closing marker byte changes, and that alone makes decoding fail.
    bad[9] = 'X';
    EXPECT_FALSE(decodeBlockHeader(bad));
}

TEST(DocumentBlock, FieldsAtTheirOffsetsAndRoundTrip) {
    MyDocument d;
    d.renderCacheSyncId = 0x1122334455667788ull;
    d.h_NumPixelsTimeunit = 15;
    d.songLength25ms = 7200;
    d.h_Resolution25MsecUnits = 1;
    d.h_SizeOfDataArrayForAudioAndOutput = 7201;
    d.h_GrayScaleLeftPane = 200;
    d.NoAudioUsed = 1;
    d.h_MaxWavAudio = 24000;
    d.h_AudioPlayMarkTimeUnitPos = 10;
    d.h_AudioPlayMarkTimeUnitPosLoopEnd = 99;
    d.h_BeatTrackGuid = 42;
    d.h_Hi_Freq = 8123.5;
    d.h_BP_BandWidth = 333.25;
    d.h_VocalOnly = 1;
    d.OnStopAudioGoesWhere = 2;
    d.DelayPlayBegin = 1500;
    d.DefaultLevel = 75.0f;
    d.MyPreviewScreenSizeBRY = 768;
    d.h_WavFN = "/music/Song One.PCM";
    d.NIC = "192.168.1.10";
    d.h_WhichViewableWorkGroupIsActive = "Roof";
    d.BitMapForPreviewFileName[9] = "house.bmp";

    // The fixed part ends at offset 274. Numeric fields sit at fixed offsets, a table of 32-bit
    // text offsets starts at 168, and the texts follow, each offset counted from 274.
    const auto b = encodeDocumentBlock(d);
    EXPECT_EQ(loadLE<std::uint16_t>(&b[0]), 5);
    EXPECT_EQ(loadLE<std::uint64_t>(&b[2]), 0x1122334455667788ull);
    EXPECT_EQ(loadLE<std::uint32_t>(&b[16]), 7200u);
    EXPECT_EQ(loadLE<std::uint16_t>(&b[20]), 1);
    EXPECT_EQ(loadLE<std::uint32_t>(&b[22]), 7201u);
    EXPECT_EQ(loadLE<std::uint64_t>(&b[50]), 42u);
    EXPECT_EQ(loadLE<double>(&b[60]), 8123.5);
    EXPECT_EQ(loadLE<double>(&b[120]), 333.25);
    EXPECT_EQ(loadLE<std::uint16_t>(&b[128]), 1);
    EXPECT_EQ(loadLE<std::uint16_t>(&b[130]), 2);
    EXPECT_EQ(loadLE<float>(&b[156]), 75.0f);
    EXPECT_EQ(loadLE<std::uint16_t>(&b[166]), 768);
    EXPECT_EQ(loadLE<std::uint32_t>(&b[168]), 0u); // first text at offset 0
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[274])), "/music/Song One.PCM");
    // The 50 bytes just before the text area stay zero.
    for (std::size_t i = 224; i < 274; ++i)
        EXPECT_EQ(b[i], 0) << i;

    MyDocument back;
    ASSERT_TRUE(decodeDocumentBlock(b, back));
    // Re-encoding the decoded document must reproduce every byte, which also covers the texts and
    // fields not checked one by one above.
    EXPECT_EQ(encodeDocumentBlock(back), b);
    EXPECT_TRUE(back.songPresent);
    EXPECT_EQ(back.BitMapForPreviewFileName[9], "house.bmp");
    EXPECT_EQ(back.h_WhichViewableWorkGroupIsActive, "Roof");
    // The stored h_AudioPlayMarkTimeUnitPos of 10 is what playMarkCell reports after decoding.
    EXPECT_EQ(playMarkCell(back), std::optional<std::uint32_t>(10));
}

// The file keeps 0 for "no play mark": a stored 0 reads as none, and a mark on the first
// cell, which the file cannot tell apart, is stored as 0.
TEST(DocumentBlock, PlayMarkZeroInTheFileMeansNone) {
    MyDocument d;
    // Offset 42 holds the play mark, and a default document writes 0 there.
    EXPECT_EQ(loadLE<std::uint32_t>(&encodeDocumentBlock(d)[42]), 0u);
    setPlayMarkCell(d, 0);
    ASSERT_EQ(playMarkCell(d), std::optional<std::uint32_t>(0));
    const auto b = encodeDocumentBlock(d);
    EXPECT_EQ(loadLE<std::uint32_t>(&b[42]), 0u);
    MyDocument back;
    // A mark of 7 is set before decoding to show that decoding replaces it with none instead of
    // leaving the old value.
    setPlayMarkCell(back, 7);
    ASSERT_TRUE(decodeDocumentBlock(b, back));
    EXPECT_EQ(playMarkCell(back), std::nullopt);
}

TEST(DocumentBlock, ShortPayloadOrWildTextOffsetIsRefused) {
    MyDocument d;
    auto b = encodeDocumentBlock(d);
    // A payload one byte short of the 274-byte fixed part is enough to be refused.
    EXPECT_FALSE(decodeDocumentBlock(std::span(b).first(273), d));
    // Offset 180 is the fourth entry of the text offset table. Pointing it far past the payload
    // must fail the decode.
    storeLE(&b[168 + 4 * 3], 0xFFFFFFF0u);
    EXPECT_FALSE(decodeDocumentBlock(b, d));
}

TEST(DocumentBlock, CellCountBeyondTheLongestSongIsRefused) {
    MyDocument d;
    // Offset 22 carries the cell count, so kMaxTimeCells itself is accepted and one more is
    // refused.
    d.h_SizeOfDataArrayForAudioAndOutput = kMaxTimeCells;
    auto b = encodeDocumentBlock(d);
    MyDocument back;
    EXPECT_TRUE(decodeDocumentBlock(b, back));
    storeLE(&b[22], kMaxTimeCells + 1); // the master channel would be made this long
    EXPECT_FALSE(decodeDocumentBlock(b, back));
}

// The result of add is unwrapped twice to reach the new channel. The tests only call this where
// adding succeeds.
RawChan& makeChannel(ChannelTable& t, ChannelSpec s, std::uint32_t cells) {
    return **t.add(s, cells);
}

TEST(ChannelBlock, RoundTripOfEveryArray) {
    ChannelTable t;
    ChannelSpec s;
    s.key = 0xABCDEF0123456789ull;
    s.name = "Arch 1";
    s.rgb = 1;
    s.controller = 3;
    s.controllerChannel = 511;
    s.color = 0x00FF00;
    RawChan& c = makeChannel(t, s, 50);
    c.h_DimmingCurve = "Soft";
    c.h_GRB = 1;
    c.h_NumPreviewPoints = 2;
    c.preview->h_MoveTo[1] = {-5, 7};
    c.preview->h_LineTo[1] = {100, 200};
    c.preview->h_PenWidth[1] = 9;
    c.ChanEffects.set(0, 11);
    c.ChanEffects.set(49, 12);
    c.levels[3] = 55.5f;
    c.colors[4] = 0x123456;

    std::vector<std::uint8_t> b;
    // The second argument is stored at offset 26 and comes back as h_PixelPlaneSubPixelOrder.
    encodeChannelBlock(c, 3, b);
    EXPECT_EQ(loadLE<std::uint64_t>(&b[0]), s.key);
    EXPECT_EQ(loadLE<std::int16_t>(&b[26]), 3);
    EXPECT_EQ(loadLE<std::uint32_t>(&b[30]), 50u);
    EXPECT_EQ(b[38], 1); // effects present
    EXPECT_EQ(b[39], 0); // no member list
    EXPECT_EQ(b[44], 1); // colours present
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[132])), "Arch 1");
    // The expected size is built up as follows: 132 fixed bytes, then "Arch 1" and "Soft" with
    // their terminating zeros (7 and 5 bytes), then 50 eight-byte effect keys, then two 8-byte
    // preview points each for MoveTo and LineTo, then two 2-byte pen widths, then 50 levels and 50
    // colours of 4 bytes each. That gives 132+7+5+400+32+4+400 = 980.
    EXPECT_EQ(b.size(), 132u + 7 + 5 + 50 * 8 + 2 * 8 * 2 + 2 * 2 + 50 * 4 * 2);

    ChannelTable t2;
    // A starting count of 0 lets the block set it, so it comes back as the block's 50 cells.
    std::uint32_t cells = 0;
    RawChan* back = decodeChannelBlock(b, t2, cells);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cells, 50u);
    EXPECT_EQ(back->name, "Arch 1");
    EXPECT_EQ(back->h_DimmingCurve, "Soft");
    EXPECT_EQ(back->h_PixelPlaneSubPixelOrder, 3);
    EXPECT_EQ(back->ChanEffects, c.ChanEffects);
    EXPECT_EQ(back->levels, c.levels);
    EXPECT_EQ(back->colors, c.colors);
    EXPECT_EQ(back->preview->h_MoveTo[1], (PreviewPoint{-5, 7}));
    EXPECT_EQ(back->preview->h_PenWidth[1], 9);
    std::vector<std::uint8_t> again;
    encodeChannelBlock(*back, 3, again);
    EXPECT_EQ(again, b);
}

TEST(ChannelBlock, CellCountLowersToTheSmallestAndMembersLoad) {
    ChannelTable t;
    ChannelSpec seg;
    seg.key = 1;
    seg.name = "Seg";
    seg.segment = 1;
    RawChan& p = makeChannel(t, seg, 100);
    p.members.add(7);
    p.members.add(8);
    p.ChanEffects.set(90, 5); // past the smaller count below
    std::vector<std::uint8_t> b;
    encodeChannelBlock(p, 0, b);

    ChannelTable t2;
    // cells is both input and output. A block with more cells is cut down to the count already
    // held, so the effect at cell 90 is dropped while the member list still loads.
    std::uint32_t cells = 60; // another channel already had 60 cells
    RawChan* back = decodeChannelBlock(b, t2, cells);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(cells, 60u);
    EXPECT_EQ(back->ChanEffects.count(), 0u);
    EXPECT_EQ(back->members.memberCount(), 2u);
    EXPECT_TRUE(back->members.contains(8));
}

TEST(ChannelBlock, MalformedPayloadsAreRefusedWithoutChangingTheTable) {
    ChannelTable t;
    ChannelSpec s;
    s.key = 5;
    s.name = "x";
    RawChan& c = makeChannel(t, s, 20);
    std::vector<std::uint8_t> good;
    encodeChannelBlock(c, 0, good);

    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Each case damages a fresh copy of a valid block in one way: the fixed part, an array's
    // length, the cell count, the presence flag at offset 38, the name or effects offset at 46 or
    // 54, or the preview point count at 34.
    const Case cases[] = {
        {"short fixed part",
         [](auto& b) {
             b.resize(100);
         }},
        {"array cut off",
         [](auto& b) {
             b.resize(b.size() - 1);
         }},
        {"huge cell count",
         [](auto& b) {
             storeLE(&b[30], 0xFFFFFFFFu);
         }},
        {"cell count without its effect keys",
         [](auto& b) {
             b[38] = 0; // nothing in the payload backs the arrays the count would allocate
         }},
        {"effects offset past the end",
         [](auto& b) {
             storeLE(&b[46 + 8], 0x7FFFFFFFu);
         }},
        {"name offset past the end",
         [](auto& b) {
             storeLE(&b[46], 0x7FFFFFFFu);
         }},
        {"preview point count past the data",
         [](auto& b) {
             storeLE<std::uint16_t>(&b[34], 60000);
         }},
    };
    for (const auto& k : cases) {
        auto b = good;
        k.damage(b);
        ChannelTable t2;
        std::uint32_t cells = 0;
        EXPECT_EQ(decodeChannelBlock(b, t2, cells), nullptr) << k.what;
        // A refused block must leave the fresh table empty, so no channel is added before the
        // fault is found.
        EXPECT_EQ(t2.size(), 0u) << k.what;
    }
}

} // namespace
} // namespace vxo
