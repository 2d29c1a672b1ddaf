#include "ChannelsFixture.h"
#include "channels/MasterLighting.h"
#include "channels/StickyChannels.h"
#include "editor/Renderer.h"

namespace vxo {
namespace {

using test::ChannelsFixture;

class StickyAndLightingTest : public ChannelsFixture {};

TEST_F(StickyAndLightingTest, StickyKeepsTheFirstThreeByOrder) {
    std::vector<RawChan*> c;
    for (const char* n : {"A", "B", "C", "D", "E"})
        c.push_back(&channel(n));
    session.tables().sticky = {c[4]->key, 0, 0};
    StickyChannelsModel m(session);
    ASSERT_EQ(m.rows().size(), 5u);
    EXPECT_EQ(m.rows()[4].order, 1); // the present sticky channel shows its place
    for (auto [row, order] : {std::pair{0, 4}, {1, 3}, {2, 2}, {3, 1}, {4, 0}})
        m.setOrder(row, order);
    m.ok();
    EXPECT_EQ(session.tables().sticky, (std::array<GuidKey, 3>{c[3]->key, c[2]->key, c[1]->key}));
    StickyChannelsModel none(session);
    for (std::size_t i = 0; i < none.rows().size(); ++i)
        none.setOrder(i, 0);
    none.ok();
    EXPECT_EQ(session.tables().sticky, (std::array<GuidKey, 3>{}));
}

TEST_F(StickyAndLightingTest, SubLightingScalesItsMembersWhereItHasALevel) {
    RawChan& single = channel("Single");
    RawChan& rgb = channel("Rgb", 1);
    RawChan& other = channel("Other");
    place(single, 0, kLevel, 40, 80);
    place(rgb, 0, kLevel, 40, 100, 0x00C86432);
    place(other, 0, kLevel, 40, 80);
    RawChan& sub = channel("Sub", 0, 0, 2);
    sub.h_LightingSegmentActive = 1;
    sub.members.add(single.key);
    sub.members.add(rgb.key);
    sub.members.add(sub.key); // a list naming itself must not loop
    place(sub, 10, kLevel, 10, 50);
    place(sub, 30, kLevel, 2, 0);

    const auto controlled = applyLighting(session, store, progress);
    EXPECT_EQ(controlled, (std::unordered_set<GuidKey>{single.key, rgb.key}));
    EXPECT_EQ(single.levels[9], 80.0f);
    EXPECT_EQ(single.levels[10], 40.0f);
    EXPECT_EQ(single.levels[19], 40.0f);
    EXPECT_EQ(single.levels[20], 80.0f);
    EXPECT_EQ(single.levels[30], 0.0f); // a lighting level of 0 is a level too
    EXPECT_EQ(rgb.colors[10], 0x00643219u);
    EXPECT_EQ(rgb.colors[20], 0x00C86432u);
    EXPECT_EQ(other.levels[10], 0.0f); // not rendered, not touched

    // Applying again starts from the effects: no compounding.
    applyLighting(session, store, progress);
    EXPECT_EQ(single.levels[10], 40.0f);
    sub.h_LightingSegmentActive = 0;
    applyLighting(session, store, progress);
    EXPECT_EQ(single.levels[10], 80.0f);
}

TEST_F(StickyAndLightingTest, MasterScalesOrdinaryChannelsOnTopOfSubLighting) {
    RawChan& a = channel("A");
    RawChan& trigger = channel("Trigger", 0, 0, 0, 1);
    place(a, 0, kLevel, 40, 100);
    RawChan& master = session.channels().ensureMasterLighting(session.keys(), 40);
    master.h_LightingSegmentActive = 1;
    place(master, 0, kLevel, 5, 50);
    RawChan& sub = channel("Sub", 0, 0, 2);
    sub.h_LightingSegmentActive = 1;
    sub.members.add(a.key);
    place(sub, 0, kLevel, 2, 50);

    applyLighting(session, store, progress);
    EXPECT_EQ(a.levels[0], 25.0f);
    EXPECT_EQ(a.levels[3], 50.0f);
    EXPECT_EQ(a.levels[10], 100.0f); // master level -1: no change
    EXPECT_TRUE(trigger.levels.empty());
}

TEST_F(StickyAndLightingTest, ManagementWritesOnOkOnlyAndAppliesLighting) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    place(a, 0, kLevel, 40, 100);
    session.channels().ensureMasterLighting(session.keys(), 40);
    const std::size_t before = session.channels().size();
    {
        MasterLightingModel cancelled(session);
        cancelled.addNew();
        cancelled.setName(0, "Renamed");
    }
    EXPECT_EQ(session.channels().size(), before); // Cancel changes nothing

    MasterLightingModel m(session);
    ASSERT_EQ(m.rows().size(), 1u);
    EXPECT_FALSE(m.lightingChannels(0)); // the master has no members
    m.addNew();
    ASSERT_EQ(m.rows().size(), 2u);
    EXPECT_EQ(m.rows()[1].name, "New");
    auto pick = m.lightingChannels(1);
    ASSERT_TRUE(pick);
    ASSERT_EQ(pick->rows().size(), 2u); // A and B; lighting channels are not members
    pick->check({0}, true);
    m.setMembers(1, *pick);
    EXPECT_EQ(m.rows()[1].members, (std::vector<GuidKey>{a.key}));
    m.setName(1, "Porch");
    ASSERT_TRUE(m.ok(store, progress));
    RawChan* porch = session.channels().findByName("Porch");
    ASSERT_NE(porch, nullptr);
    EXPECT_EQ(porch->h_LightingSegment, 2);
    EXPECT_TRUE(porch->h_LightingSegmentActive);
    EXPECT_EQ(porch->color, 0xFFFFFFu);
    EXPECT_EQ(porch->members.slots(), (std::vector<GuidKey>{a.key}));
    EXPECT_EQ(a.levels[0], 100.0f); // rendered, and the new channel has no effect yet
    EXPECT_EQ(b.levels[0], 0.0f);
}

} // namespace
} // namespace vxo
