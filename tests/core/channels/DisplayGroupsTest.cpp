#include "ChannelsFixture.h"
#include "channels/SelectChannels.h"

namespace vxo {
namespace {

using test::ChannelsFixture;
using Keys = std::vector<GuidKey>;

class DisplayGroupsTest : public ChannelsFixture {};

TEST_F(DisplayGroupsTest, ActivationHidesSegmentMembersUnlessShown) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    RawChan& c = channel("C");
    RawChan& gone = channel("Gone");
    gone.active = 0;
    RawChan& seg = parentOf("Seg", {&a, &b});
    group("Yard", {&a, &seg, &gone, &b, &c});

    ASSERT_TRUE(activateGroup(session, store, grid, "yard")); // names compare without case
    EXPECT_EQ(grid.rows, (Keys{seg.key, c.key}));
    EXPECT_EQ(grid.scrollRange(), 24u);
    grid.showMembers = true;
    ASSERT_TRUE(activateGroup(session, store, grid, "Yard"));
    EXPECT_EQ(grid.rows, (Keys{a.key, seg.key, b.key, c.key}));

    // A channel deleted after activation is still a row; the grid paints it as deleted.
    c.active = 0;
    EXPECT_EQ(grid.rowChannel(session, 3), &c);
    EXPECT_EQ(grid.rowChannel(session, 4), nullptr);
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(DisplayGroupsTest, ActivationSyncErrorsAndEdgeCases) {
    EXPECT_FALSE(haveGroupToUse(session));
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"You have Not Created a Viewable Group Yet"}));
    prompts.clear();
    RawChan& only = channel("Only");
    group("Deleted", {&only});
    EXPECT_TRUE(haveGroupToUse(session));
    only.active = 0;
    grid.rows = {1, 2};
    useGroup(session, store, grid, ""); // after New: the active name is cleared, the rows stay
    EXPECT_EQ(grid.rows.size(), 2u);
    session.document().h_WhichViewableWorkGroupIsActive = "x";
    useGroup(session, store, grid, "");
    EXPECT_TRUE(session.document().h_WhichViewableWorkGroupIsActive.empty());
    useGroup(session, store, grid, "Deleted");
    EXPECT_EQ(session.document().h_WhichViewableWorkGroupIsActive, "Deleted");
    EXPECT_TRUE(grid.rows.empty());

    EXPECT_FALSE(activateGroup(session, store, grid, "Nope"));
    RawChan& x = channel("X");
    session.tables().groups.emplace_back().name = "Broken";
    session.tables().groups.back().add(x.key);
    session.tables().groups.back().add(0xBAD);
    EXPECT_FALSE(activateGroup(session, store, grid, "Broken"));
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{"Sync Error Finding Work Viewable Group by Name",
                                        "Sync Error Finding Work Viewable Group by Name - "
                                        "Finding Channel"}));

    // Member lists read from files can loop; activation and refresh still end.
    RawChan& p = channel("P", 0, 1);
    RawChan& q = channel("Q", 0, 1);
    p.members.add(q.key);
    q.members.add(p.key);
    p.members.add(x.key);
    group("Loop", {&p, &q, &x});
    ASSERT_TRUE(activateGroup(session, store, grid, "Loop"));
    EXPECT_TRUE(grid.rows.empty()); // each parent is a member of the other
}

TEST_F(DisplayGroupsTest, SegmentRefreshShowsMemberEffectsAndGreyMismatches) {
    session.document().DefaultLevel = 80;
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    RawChan& off = channel("Off");
    off.active = 0;
    RawChan& seg = parentOf("Seg", {&off, &a, &b});
    const GuidKey first = place(a, 2, kLevel, 4);
    place(b, 2, kLevel, 4);
    place(off, 30, kLevel, 4); // inactive members take no part
    refreshSegment(session, store, seg);
    EXPECT_EQ(starts(seg), (std::vector<std::pair<std::uint32_t, GuidKey>>{{2, first}}));

    const GuidKey extra = place(b, 10, kLevel, 3);
    const GuidKey longer = place(a, 20, kLevel, 2);
    place(b, 20, kLevel, 5);
    refreshSegment(session, store, seg);
    const auto s = starts(seg);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0], (std::pair<std::uint32_t, GuidKey>{2, first}));
    for (const auto& [cell, length] : {std::pair{10u, 3}, std::pair{20u, 5}}) {
        const auto it = std::find_if(s.begin(), s.end(), [&](const auto& e) { return e.first == cell; });
        ASSERT_NE(it, s.end()) << cell;
        EXPECT_NE(it->second, extra);
        EXPECT_NE(it->second, longer);
        const auto e = store.readEffect(it->second);
        ASSERT_TRUE(e) << cell;
        EXPECT_EQ(e->E_Cmd, kLevel);
        EXPECT_EQ(e->E_Length, length);
        EXPECT_EQ(e->E_LevelValue, 80.0f);
        EXPECT_EQ(e->E_RGBcolor, 0x00C8C8C8u);
        EXPECT_EQ(e->E_SegmentMismatchEffect, 1);
    }
}

TEST_F(DisplayGroupsTest, PixelPlaneRefreshKeepsOnlyPixelPlaneEffects) {
    RawChan& px = channel("Px", 1);
    RawChan& plane = parentOf("Plane", {&px}, 1);
    plane.pixelPlane = 1;
    const GuidKey pp = place(plane, 1, kPixelPlane, 5);
    const GuidKey off = place(plane, 8, kPixelPlaneAllOff, 2);
    place(plane, 12, kLevel, 2);
    plane.ChanEffects.set(20, 0xDEAD); // no such record
    refreshSegment(session, store, plane);
    EXPECT_EQ(starts(plane), (std::vector<std::pair<std::uint32_t, GuidKey>>{{1, pp}, {8, off}}));
    EXPECT_EQ(starts(px).size(), 0u);
}

TEST_F(DisplayGroupsTest, ChooserListsByKindAndDeletes) {
    RawChan& a = channel("A");
    RawChan& seg = parentOf("Seg", {&a});
    RawChan& px = channel("Px", 1);
    RawChan& plane = parentOf("Plane", {&px}, 1);
    plane.pixelPlane = 1;
    group("G1", {&a, &seg});
    group("G2", {&seg, &plane});
    session.document().h_WhichViewableWorkGroupIsActive = "g1";
    grid.rows = {a.key};

    auto names = [](const std::vector<ChooserEntry>& e) {
        std::vector<std::string> out;
        for (const auto& x : e)
            out.push_back(x.name);
        return out;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(names(chooserEntries(session, GroupKind::DisplayGroup)), (Names{"G1", "G2"}));
    EXPECT_EQ(names(chooserEntries(session, GroupKind::Segment)), (Names{"Seg"}));
    EXPECT_EQ(names(chooserEntries(session, GroupKind::PixelPlane)), (Names{"Plane"}));

    GroupChooserModel use(session, GroupKind::DisplayGroup, kChooseGroupToUseTitle);
    EXPECT_FALSE(use.editable());
    EXPECT_EQ(use.ok(std::nullopt), GroupChooserModel::Outcome::Open);
    EXPECT_EQ(prompts.messages().back(), "No Selection Made");
    EXPECT_EQ(use.ok(1), GroupChooserModel::Outcome::Chosen);
    EXPECT_EQ(use.chosen()->name, "G2");

    GroupChooserModel groups(session, GroupKind::DisplayGroup, kChooseGroupTitle);
    groups.remove(0, store, grid, progress);
    EXPECT_EQ(names(groups.entries()), (Names{"G2"}));
    EXPECT_TRUE(session.document().h_WhichViewableWorkGroupIsActive.empty());
    EXPECT_TRUE(grid.rows.empty());

    GroupChooserModel segments(session, GroupKind::Segment, kChooseSegmentTitle);
    segments.remove(0, store, grid, progress);
    EXPECT_TRUE(segments.entries().empty());
    EXPECT_FALSE(seg.active);
    EXPECT_EQ(seg.h_SegmentChannel, 0);
    EXPECT_EQ(session.tables().groups[0].channels(), (Keys{plane.key}));
}

TEST_F(DisplayGroupsTest, DeletingAPixelPlaneAsksThenClearsItsMembersCells) {
    RawChan& p1 = channel("P1", 1);
    RawChan& p2 = channel("P2", 1);
    RawChan& plane = parentOf("Plane", {&p1, &p2}, 1);
    plane.pixelPlane = 1;
    p1.h_PPGuid = plane.key;
    group("G", {&plane, &p1});
    place(plane, 4, kPixelPlane, 6);
    place(plane, 20, kLevel, 2);
    place(p1, 4, kLevel, 2, 50, 0xFF);
    const GuidKey kept = place(p2, 20, kLevel, 2, 50, 0xFF);

    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(deletePixelPlane(session, store, plane, progress));
    EXPECT_TRUE(plane.active);

    p1.levels[4] = 99; // stale: rendered again below
    ASSERT_TRUE(deletePixelPlane(session, store, plane, progress));
    EXPECT_EQ(prompts.entries().back().text, kRemovePixelPlaneQuestion);
    EXPECT_EQ(p1.ChanEffects.at(4), 0u);
    EXPECT_EQ(p1.levels[4], 0.0f);
    EXPECT_EQ(p1.h_PPGuid, 0u);
    EXPECT_EQ(p2.ChanEffects.at(20), kept); // not under a pixel-plane effect
    EXPECT_FALSE(plane.active);
    EXPECT_EQ(plane.pixelPlane, 0);
    EXPECT_EQ(plane.h_SegmentChannel, 0);
    EXPECT_EQ(plane.members.memberCount(), 0u);
    EXPECT_EQ(session.tables().groups[0].channels(), (Keys{p1.key}));
}

TEST_F(DisplayGroupsTest, RepairDropsDeletedAndUnknownChannels) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    ViewGroup& g = group("G", {&a, &b});
    g.add(0xBAD);
    b.active = 0;
    EXPECT_EQ(repairGroups(session), 2u);
    EXPECT_EQ(g.channels(), (Keys{a.key}));
}

} // namespace
} // namespace vxo
