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

    trimEffectsToLength(session, store, 60);
    EXPECT_EQ(across->ChanEffects.at(10), keep);
    EXPECT_EQ(across->ChanEffects.at(50), cut);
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

} // namespace
} // namespace vxo
