#pragma once

#include "channels/DisplayGroups.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {

// A session with an open effects store and a 40-cell sequence.
class ChannelsFixture : public ::testing::Test {
protected:
    TempDir dir;
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    GridRows grid;

    void SetUp() override {
        session.createHomeFolders();
        ASSERT_TRUE(store.open(dir.path(), "Seq"));
        session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
    }
    void TearDown() override { store.close(); }

    RawChan& channel(const std::string& name, std::uint8_t rgb = 0, std::uint8_t segment = 0,
                     std::uint8_t lighting = 0, std::uint8_t special = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.segment = segment;
        s.lightingSegment = lighting;
        s.special = special;
        return *session.addChannel(s);
    }
    RawChan& parentOf(const std::string& name, std::initializer_list<RawChan*> members,
                      std::uint8_t rgb = 0) {
        RawChan& p = channel(name, rgb, 1);
        for (RawChan* m : members)
            p.members.add(m->key);
        return p;
    }
    ViewGroup& group(const std::string& name, std::initializer_list<RawChan*> members) {
        ViewGroup& g = session.tables().groups.emplace_back();
        g.name = name;
        for (RawChan* c : members)
            g.add(c->key);
        return g;
    }
    GuidKey place(RawChan& c, std::uint32_t cell, std::uint16_t cmd, std::uint16_t length, float level = 100,
                  std::uint32_t color = 0) {
        EffectData e = session.newEffect();
        e.E_Cmd = cmd;
        e.E_Length = length;
        e.E_LevelValue = level;
        e.E_RGBcolor = color;
        EXPECT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(cell, e.E_Guid);
        return e.E_Guid;
    }
    std::vector<std::pair<std::uint32_t, GuidKey>> starts(const RawChan& c) {
        std::vector<std::pair<std::uint32_t, GuidKey>> out;
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) { out.emplace_back(cell, k); });
        return out;
    }
};

} // namespace vxo::test
