#include "channels/SelectChannels.h"
#include "ChannelsFixture.h"

namespace vxo {
namespace {

using test::ChannelsFixture;
using Keys = std::vector<GuidKey>;

class SelectChannelsTest : public ChannelsFixture {};

std::vector<std::string> rowNames(const ChannelPickModel& m) {
    std::vector<std::string> out;
    for (const PickRow& r : m.rows())
        out.push_back(r.name);
    return out;
}

TEST_F(SelectChannelsTest, ListsTheChannelsEachKindMayHold) {
    channel("Plain");
    channel("Rgb", 1);
    channel("Seg", 0, 1);
    channel("Master", 0, 0, 1);
    channel("Mouth", 0, 0, 0, 3);
    channel("Eye", 0, 0, 0, 4);
    channel("Dead").active = 0;
    using Names = std::vector<std::string>;
    EXPECT_EQ(rowNames(SelectChannelsModel(session, GroupKind::DisplayGroup).grid()),
              (Names{"Plain", "Rgb", "Seg", "Master", "Mouth"}));
    EXPECT_EQ(rowNames(SelectChannelsModel(session, GroupKind::Segment).grid()), (Names{"Plain", "Rgb"}));
    EXPECT_EQ(rowNames(SelectChannelsModel(session, GroupKind::PixelPlane).grid()), (Names{"Plain", "Rgb"}));
}

TEST_F(SelectChannelsTest, NewGroupChecksNameAndSavesInOrderWithoutSegmentMembers) {
    std::vector<RawChan*> c;
    for (int i = 0; i < 10; ++i)
        c.push_back(&channel("C" + std::to_string(i)));
    RawChan& seg = parentOf("Seg", {c[5], c[6]});
    group("Taken", {});

    SelectChannelsModel m(session, GroupKind::DisplayGroup);
    ChannelPickModel& g = m.grid();
    ASSERT_EQ(g.rows().size(), 11u);
    for (auto [row, order] : {std::pair{0, 3}, {1, 1}, {2, 2}})
        g.setOrder(row, order);
    g.check({0, 1, 2, 5, 10}, true);
    g.setRowName(1, "Renamed");
    m.setName("X");
    EXPECT_FALSE(m.save());
    m.setName("TAKEN");
    EXPECT_FALSE(m.save());
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"Group Name is Missing",
                                                            "Group Name Already Exists - Please Change"}));
    m.setName("Front");
    ASSERT_TRUE(m.save());
    const ViewGroup* saved = findGroup(session, "front");
    ASSERT_NE(saved, nullptr);
    // Orders 3, 1, 2 save as 1, 2, 3; the parent stands for its member C5.
    EXPECT_EQ(saved->channels(), (Keys{c[1]->key, c[2]->key, c[0]->key, seg.key}));
    EXPECT_EQ(c[1]->name, "Renamed");
}

TEST_F(SelectChannelsTest, EditingAGroupListsItsMembersInTheirOrder) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    RawChan& c = channel("C");
    group("G", {&c, &a});
    SelectChannelsModel m = SelectChannelsModel::forGroup(session, "G");
    EXPECT_TRUE(m.nameReadOnly());
    EXPECT_EQ(rowNames(m.grid()), (std::vector<std::string>{"C", "A"}));
    ASSERT_TRUE(m.save()); // unchanged: same order
    EXPECT_EQ(findGroup(session, "G")->channels(), (Keys{c.key, a.key}));

    m.grid().modifyList();
    EXPECT_EQ(rowNames(m.grid()), (std::vector<std::string>{"A", "B", "C"}));
    m.grid().check({1}, true);
    ASSERT_TRUE(m.save());
    EXPECT_EQ(findGroup(session, "G")->channels(), (Keys{c.key, a.key, b.key}));

    m.grid().renumber({0, 1, 2}, 3, false); // A 3, B 2, C 1
    m.grid().check({1}, false);
    ASSERT_TRUE(m.save());
    EXPECT_EQ(findGroup(session, "G")->channels(), (Keys{c.key, a.key}));
}

TEST_F(SelectChannelsTest, SegmentsRefuseMixedColoursAndPlanesClaimTheirPixels) {
    channel("Single");
    channel("Rgb1", 1);
    channel("Rgb2", 1);
    SelectChannelsModel seg(session, GroupKind::Segment);
    seg.grid().check({0, 1}, true);
    EXPECT_FALSE(seg.save());
    seg.setName("Arch");
    EXPECT_FALSE(seg.save());
    EXPECT_EQ(
        prompts.messages(),
        (std::vector<std::string>{"Segment Name is Missing",
                                  "A Segment can NOT contain both Single color Channels and RGB Channels"}));
    seg.grid().check({0}, false);
    seg.grid().check({2}, true);
    seg.grid().fill({2}, 0); // Rgb2 first
    ASSERT_TRUE(seg.save());
    const RawChan* arch = session.channels().findByKey(seg.parentKey());
    ASSERT_NE(arch, nullptr);
    EXPECT_EQ(arch->name, "Arch");
    EXPECT_EQ(arch->color, 0x0064C864u);
    EXPECT_EQ(arch->controller, 0);
    EXPECT_TRUE(arch->active && arch->h_RGB && arch->h_SegmentChannel && !arch->pixelPlane);
    EXPECT_EQ(arch->colors.size(), 40u);
    EXPECT_EQ(arch->members.slots(),
              (Keys{session.channels().findByName("Rgb2")->key, session.channels().findByName("Rgb1")->key}));

    SelectChannelsModel plane(session, GroupKind::PixelPlane);
    plane.grid().check({1}, true);
    EXPECT_FALSE(plane.save());
    EXPECT_EQ(prompts.messages().back(), "PixelPlane Name is Missing");
    plane.setName("Matrix");
    ASSERT_TRUE(plane.save());
    RawChan* m = session.channels().findByKey(plane.parentKey());
    EXPECT_TRUE(m->pixelPlane && m->h_RGB && m->h_SegmentChannel);
    EXPECT_EQ(session.channels().findByName("Rgb1")->h_PPGuid, m->key);

    // Editing the plane: a pixel left out no longer names it.
    SelectChannelsModel again = SelectChannelsModel::forParent(session, GroupKind::PixelPlane, m->key);
    again.grid().check({0}, false);
    ASSERT_TRUE(again.save());
    EXPECT_EQ(m->members.memberCount(), 0u);
    EXPECT_EQ(session.channels().findByName("Rgb1")->h_PPGuid, 0u);
}

// A member list is saved as one slot per cell: a parent is refused more members than that.
TEST_F(SelectChannelsTest, ParentsHoldAtMostOneMemberPerCell) {
    for (int i = 0; i < 41; ++i)
        channel("Px" + std::to_string(i), 1);
    std::vector<std::size_t> all(41);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    for (GroupKind kind : {GroupKind::Segment, GroupKind::PixelPlane}) {
        prompts.clear();
        const std::size_t before = session.channels().size();
        SelectChannelsModel m(session, kind);
        m.setName(kind == GroupKind::Segment ? "Arch" : "Matrix");
        ASSERT_EQ(m.grid().rows().size(), 41u);
        m.grid().check(all, true);
        EXPECT_FALSE(m.save());
        EXPECT_EQ(prompts.messages(),
                  std::vector<std::string>{"A channel can hold at most 40 members in a sequence of 40 cells"});
        EXPECT_EQ(session.channels().size(), before); // no parent was made
        m.grid().check({40}, false);
        ASSERT_TRUE(m.save());
        EXPECT_EQ(session.channels().findByKey(m.parentKey())->members.memberCount(), 40u);
    }
}

} // namespace
} // namespace vxo
