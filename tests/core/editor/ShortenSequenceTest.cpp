/*
 * Tests changing a sequence's length. trimEffectsToLength cuts or drops effects at a shorter
 * length and resizes the arrays, while growToLength only lengthens. Each test builds its own
 * session in a temporary folder with a fixed clock and scripted prompts; only the trim test opens
 * a store.
 */
#include "editor/ShortenSequence.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

TEST(ShortenSequence, EffectsAtTheNewEndAreCutOrRemoved) {
    test::TempDir dir;
    FixedClock clock({2020, 6, 1, 12, 0, 0});
    ScriptedPrompts prompts;
    Session session(dir / "home", clock, prompts);
    EffectStore store(prompts);
    ASSERT_TRUE(store.open(dir.path(), "Seq"));
    // 100 cells, with the loop end at 60, which is the new length.
    session.document().h_SizeOfDataArrayForAudioAndOutput = 100;
    session.document().h_AudioPlayMarkTimeUnitPosLoopEnd = 60;

    auto channel = [&](const char* name) {
        ChannelSpec s;
        s.key = session.keys().next();
        s.name = name;
        s.rgb = 1;
        return session.addChannel(s);
    };
    auto place = [&](RawChan* c, std::uint32_t cell, std::uint16_t length) {
        EffectData e;
        e.E_Guid = session.keys().next();
        e.E_Cmd = kLevel;
        e.E_Length = length;
        EXPECT_EQ(store.addEffect(e), kStoreOk);
        c->ChanEffects.set(cell, e.E_Guid);
        return e.E_Guid;
    };
    RawChan* across = channel("across");
    const GuidKey keep = place(across, 10, 5);
    const GuidKey cut = place(across, 50, 20);
    place(across, 70, 5); // beyond the end
    RawChan* lastCell = channel("last cell");
    place(lastCell, 59, 1);
    RawChan* missing = channel("missing");
    missing->ChanEffects.set(40, 0xBADBAD);

    // The effect at 10 ends at 14 and stays. The one at 70 starts beyond the end and is removed.
    // The key with no record is dropped too.
    trimEffectsToLength(session, store, 60);
    EXPECT_EQ(across->ChanEffects.at(10), keep);
    EXPECT_EQ(across->ChanEffects.at(50), cut);
    // Length 20 from cell 50 is cut to 9, ending at 58. Likewise the one-cell effect on cell 59 is
    // removed, so no effect keeps the last cell.
    EXPECT_EQ(store.readEffect(cut)->E_Length, 9); // now ends at cell 58, before the last
    EXPECT_EQ(across->ChanEffects.count(), 2u);
    EXPECT_EQ(lastCell->ChanEffects.count(), 0u);
    EXPECT_EQ(missing->ChanEffects.count(), 0u);
    EXPECT_EQ(across->levels.size(), 60u);
    EXPECT_EQ(across->colors.size(), 60u);
    EXPECT_EQ(session.document().numberOfTimeCells(), 60u);
    EXPECT_EQ(session.document().h_AudioPlayMarkTimeUnitPosLoopEnd, 60u);
    store.close();
}

// Every kind of channel keeps its keys and levels and gains empty, dark cells; nothing shrinks.
TEST(ShortenSequence, GrowingCoversTheNewCellsOfEveryChannel) {
    test::TempDir dir;
    FixedClock clock({2020, 6, 1, 12, 0, 0});
    ScriptedPrompts prompts;
    Session session(dir / "home", clock, prompts);
    // Five kinds of channel at 50 cells each; each gets a key and a level at cell 49.
    session.document().h_SizeOfDataArrayForAudioAndOutput = 50;
    struct Kind {
        const char* name;
        std::uint8_t rgb, special, lighting, segment;
        float newLevel; // what a new cell holds
    };
    const Kind kinds[] = {{"plain", 0, 0, 0, 0, 0.0f},
                          {"rgb", 1, 0, 0, 0, 0.0f},
                          {"trigger", 0, 1, 0, 0, 0.0f},
                          {"sub lighting", 0, 0, 2, 0, -1.0f},
                          {"segment", 1, 0, 0, 1, 0.0f}};
    std::vector<RawChan*> made;
    for (const Kind& k : kinds) {
        ChannelSpec s;
        s.key = session.keys().next();
        s.name = k.name;
        s.rgb = k.rgb;
        s.special = k.special;
        s.lightingSegment = k.lighting;
        s.segment = k.segment;
        RawChan* c = session.addChannel(s);
        c->ChanEffects.set(49, 77);
        if (!c->levels.empty())
            c->levels[49] = 42.0f;
        made.push_back(c);
    }
    RawChan* longer = made[0];
    // The loop below starts at index 1 because this channel is checked separately.
    longer->allocateArrays(120); // already past the new length: left alone
    longer->ChanEffects.set(110, 78);

    growToLength(session, 80);
    EXPECT_EQ(session.document().numberOfTimeCells(), 80u);
    EXPECT_TRUE(session.flags().modified);
    for (std::size_t i = 1; i < made.size(); ++i) {
        const RawChan& c = *made[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cellCount, 80u);
        EXPECT_EQ(c.ChanEffects.size(), 80u);
        EXPECT_EQ(c.ChanEffects.at(49), 77u);
        if (c.hasCopyArray) {
            EXPECT_EQ(c.copyArray.size(), 80u);
        }
        if (!c.levels.empty()) {
            ASSERT_EQ(c.levels.size(), 80u);
            EXPECT_EQ(c.levels[49], 42.0f);
            // New cells read -1 on the lighting channel and 0 on every other kind.
            EXPECT_EQ(c.levels[79], kinds[i].newLevel);
        }
        if (c.h_RGB != 0 && c.colorsAllowed()) {
            ASSERT_EQ(c.colors.size(), 80u);
            EXPECT_EQ(c.colors[79], 0u);
        }
    }
    EXPECT_TRUE(made[2]->levels.empty()); // a control channel has keys only
    EXPECT_EQ(longer->cellCount, 120u);
    EXPECT_EQ(longer->ChanEffects.at(110), 78u);

    // A smaller length than the current one changes nothing.
    growToLength(session, 60); // never shrinks
    EXPECT_EQ(session.document().numberOfTimeCells(), 80u);
    EXPECT_EQ(made[1]->cellCount, 80u);
}

} // namespace
} // namespace vxo
