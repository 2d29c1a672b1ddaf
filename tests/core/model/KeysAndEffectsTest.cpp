#include "model/EffectData.h"
#include "model/GuidKey.h"
#include "support/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxo {
namespace {

TEST(KeyGenerator, SameSecondCountsUpAndNewSecondRestarts) {
    FixedClock clock({2012, 12, 9, 19, 5, 30});
    KeyGenerator keys(clock);
    const GuidKey base = (GuidKey{114240} << 44) + (GuidKey{19 * 3600 + 5 * 60 + 30} << 24);
    EXPECT_EQ(keys.next(), base + 0);
    EXPECT_EQ(keys.next(), base + 1);
    EXPECT_EQ(keys.next(), base + 2);
    clock.advanceSeconds(1);
    EXPECT_EQ(keys.next(), base + (GuidKey{1} << 24));
}

TEST(KeyGenerator, NeverRepeatsWhenTheClockGoesBack) {
    FixedClock clock({2012, 10, 28, 2, 30, 0});
    KeyGenerator keys(clock);
    GuidKey last = 0;
    for (int i = 0; i < 3; ++i) {
        last = keys.next();
    }
    clock.advanceSeconds(-3600); // daylight saving ends: the same hour again
    for (int i = 0; i < 5; ++i) {
        const GuidKey k = keys.next();
        EXPECT_GT(k, last);
        last = k;
    }
    EXPECT_EQ(keys.lastIssued(), last);
}

TEST(EffectData, ByteLayoutAtDocumentedOffsets) {
    EffectData e;
    e.E_Delete = 0x0102;
    e.E_Active = 0x0304;
    e.E_Cmd = kLevel;
    e.E_PixelPlaneChannels = 7;
    e.setName("Level & <Fade>");
    e.E_Guid = 0x1122334455667788ull;
    e.E_Length = 40;
    e.E_Period = 3;
    e.E_StartValue = 12.5f;
    e.E_EndValue = 100.0f;
    e.E_LevelValue = 50.0f;
    e.E_SpecificValue = 0xBEEF;
    e.E_OCcolorStart = 0x00112233;
    e.E_OCcolorEnd = 0x00445566;
    e.E_TotalRgbTime = 99;
    e.E_RGBcolor = 0x0000FF;
    e.E_MaxPixelPlaneTics = 11;
    e.E_StartPixelPlaneRUIntensity = 1.5f;
    e.E_StartPixelPlaneRUIntensityLength = 12;
    e.E_EndPixelPlaneRUIntensity = 2.5f;
    e.E_EndPixelPlaneRUIntensityLength = 13;
    e.E_PixelPlaneExtend = 14;
    e.E_SegmentMismatchEffect = 1;
    e.E_SpecialEffect = 2;
    e.setAnimationWord("hello");
    e.E_AnimationFace = 5;
    e.E_AminationMouth = 9;
    e.E_Extra[0] = 'x';
    e.E_End = 0xA55A;

    const auto b = e.toBytes();
    ASSERT_EQ(b.size(), 208u);
    auto u16 = [&](std::size_t o) {
        return b[o] | b[o + 1] << 8;
    };
    auto u32 = [&](std::size_t o) {
        return std::uint32_t(b[o]) | std::uint32_t(b[o + 1]) << 8 | std::uint32_t(b[o + 2]) << 16 |
               std::uint32_t(b[o + 3]) << 24;
    };
    auto f32 = [&](std::size_t o) {
        const std::uint32_t v = u32(o);
        float f;
        std::memcpy(&f, &v, 4);
        return f;
    };
    EXPECT_EQ(u16(0), 0x0102);
    EXPECT_EQ(b[0], 0x02); // little-endian
    EXPECT_EQ(u16(2), 0x0304);
    EXPECT_EQ(u16(4), 3);
    EXPECT_EQ(u16(6), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[8])), "Level & <Fade>");
    EXPECT_EQ(b[68], 0x88);
    EXPECT_EQ(b[75], 0x11);
    EXPECT_EQ(u16(76), 40);
    EXPECT_EQ(u16(78), 3);
    EXPECT_EQ(f32(80), 12.5f);
    EXPECT_EQ(f32(84), 100.0f);
    EXPECT_EQ(f32(88), 50.0f);
    EXPECT_EQ(u16(92), 0xBEEF);
    EXPECT_EQ(u32(94), 0x00112233u);
    EXPECT_EQ(u32(98), 0x00445566u);
    EXPECT_EQ(u32(102), 99u);
    EXPECT_EQ(u32(106), 0xFFu);
    EXPECT_EQ(u16(110), 11);
    EXPECT_EQ(f32(112), 1.5f);
    EXPECT_EQ(u16(116), 12);
    EXPECT_EQ(f32(118), 2.5f);
    EXPECT_EQ(u16(122), 13);
    EXPECT_EQ(u16(124), 14);
    EXPECT_EQ(b[126], 1);
    EXPECT_EQ(b[127], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[128])), "hello");
    EXPECT_EQ(b[158], 5);
    EXPECT_EQ(b[159], 9);
    EXPECT_EQ(b[160], 'x');
    EXPECT_EQ(u16(206), 0xA55A);

    EXPECT_EQ(EffectData::fromBytes(b), e);
    EXPECT_EQ(EffectData::fromBytes(b).toBytes(), b);
}

TEST(EffectData, FixedTextsTruncateAndNeedNoTerminator) {
    EffectData e;
    e.setName(std::string(80, 'n'));
    EXPECT_EQ(e.name(), std::string(60, 'n'));
    auto b = e.toBytes();
    b[68] = 'z'; // the byte after the name (key) is not part of it
    EXPECT_EQ(EffectData::fromBytes(b).name().size(), 60u);
    e.setAnimationWord("a");
    EXPECT_EQ(e.animationWord(), "a");
}

} // namespace
} // namespace vxo
