#include "model/ChannelTable.h"
#include "model/MyDocument.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace vxo {
namespace {

ChannelSpec spec(GuidKey key, std::string name, std::uint8_t rgb = 0) {
    ChannelSpec s;
    s.key = key;
    s.name = std::move(name);
    s.rgb = rgb;
    return s;
}

TEST(CellKeys, BehavesLikeADenseArray) {
    CellKeys k(100);
    k.set(10, 5);
    k.set(3, 7);
    k.set(50, 9);
    k.set(100, 1); // past the end: ignored
    EXPECT_EQ(k.at(3), 7u);
    EXPECT_EQ(k.at(10), 5u);
    EXPECT_EQ(k.at(11), 0u);
    EXPECT_EQ(k.count(), 3u);
    EXPECT_EQ(k.entry(0).cell, 3u);
    EXPECT_EQ(k.atOrBefore(49)->cell, 10u);
    EXPECT_EQ(k.after(10)->cell, 50u);
    EXPECT_FALSE(k.atOrBefore(2));
    k.set(10, 0);
    EXPECT_EQ(k.at(10), 0u);
    k.clearRange(0, 3);
    EXPECT_EQ(k.count(), 1u);
    k.clearRange(40, 1000); // bounded by the cell count
    EXPECT_EQ(k.count(), 0u);
    k.set(99, 4);
    k.resize(99);
    EXPECT_EQ(k.count(), 0u);
}

// Random edits against a plain map, over several pages of cells and with more distinct key
// high halves than the compact form keeps in its list.
TEST(CellKeys, MatchesAPlainMapUnderRandomEdits) {
    constexpr std::uint32_t kCells = 200'000;
    CellKeys k(kCells);
    std::map<std::uint32_t, GuidKey> model;
    std::mt19937 rng(7);
    auto anyCell = [&] { return static_cast<std::uint32_t>(rng() % kCells); };
    auto anyKey = [&]() -> GuidKey {
        // Mostly a few high halves, as keys made in one sitting; sometimes one of thousands.
        const GuidKey high = rng() % 4 ? rng() % 3 + 1 : rng() % 5000 + 10;
        return high << 32 | rng();
    };
    for (int step = 0; step < 40'000; ++step) {
        const unsigned op = rng() % 100;
        if (op < 70) {
            const std::uint32_t cell = anyCell();
            const GuidKey key = op < 60 ? anyKey() : 0;
            k.set(cell, key);
            if (key)
                model[cell] = key;
            else
                model.erase(cell);
        } else if (op < 72) {
            const std::uint32_t first = anyCell();
            const std::uint32_t last = first + rng() % 70'000;
            k.clearRange(first, last);
            model.erase(model.lower_bound(first), model.upper_bound(last));
        } else {
            const std::uint32_t cell = anyCell();
            ASSERT_EQ(k.at(cell), model.contains(cell) ? model[cell] : 0u) << cell;
            const auto before = k.atOrBefore(cell);
            const auto it = model.upper_bound(cell);
            ASSERT_EQ(before.has_value(), it != model.begin());
            if (before) {
                ASSERT_EQ(before->cell, std::prev(it)->first);
            }
            const auto after = k.after(cell);
            ASSERT_EQ(after.has_value(), it != model.end());
            if (after) {
                ASSERT_EQ((CellKeys::Entry{after->cell, after->key}), (CellKeys::Entry{it->first, it->second}));
            }
        }
    }
    ASSERT_EQ(k.count(), model.size());
    std::size_t i = 0;
    k.forEach([&](std::uint32_t cell, GuidKey key) {
        ASSERT_EQ((CellKeys::Entry{cell, key}), k.entry(i));
        ++i;
    });
    auto m = model.begin();
    for (i = 0; i < k.count(); ++i, ++m)
        ASSERT_EQ(k.entry(i), (CellKeys::Entry{m->first, m->second}));

    // A copy compares equal; shrinking the cell count drops what lies past it, pages and all.
    CellKeys copy = k;
    EXPECT_EQ(copy, k);
    copy.resize(70'000);
    EXPECT_NE(copy, k);
    model.erase(model.lower_bound(70'000), model.end());
    ASSERT_EQ(copy.count(), model.size());
    EXPECT_EQ(copy.after(69'999), std::nullopt);
    copy.resize(kCells);
    copy.set(150'000, 9);
    EXPECT_EQ(copy.at(150'000), 9u);
    EXPECT_EQ(copy.atOrBefore(149'999)->cell, std::prev(model.end())->first);
}

TEST(ChannelTable, ArraysFollowTheKind) {
    ChannelTable t;
    ChannelSpec plain = spec(1, "plain", 1);
    ChannelSpec seg = spec(2, "segment", 1);
    seg.segment = 1;
    ChannelSpec special = spec(3, "special", 1);
    special.special = 1;
    ChannelSpec master = spec(4, "master", 1);
    master.lightingSegment = 1;
    ChannelSpec sub = spec(5, "sub");
    sub.lightingSegment = 2;
    for (const auto& s : {plain, seg, special, master, sub})
        ASSERT_TRUE(t.add(s, 120));

    struct Expect {
        GuidKey key;
        bool levels, copy, colors, members, preview;
    };
    const Expect rows[] = {
        {1, true, true, true, false, true},     {2, true, true, true, true, false},
        {3, false, false, false, false, false}, {4, true, false, false, false, false},
        {5, true, false, false, true, false},
    };
    for (const auto& r : rows) {
        const RawChan& c = *t.findByKey(r.key);
        EXPECT_EQ(c.ChanEffects.size(), 120u) << c.name;
        EXPECT_EQ(c.levels.size(), r.levels ? 120u : 0u) << c.name;
        EXPECT_EQ(c.hasCopyArray, r.copy) << c.name;
        EXPECT_EQ(c.colors.size(), r.colors ? 120u : 0u) << c.name;
        EXPECT_EQ(c.hasMemberList, r.members) << c.name;
        EXPECT_EQ(c.preview != nullptr, r.preview) << c.name;
    }
}

TEST(ChannelTable, AddWithExistingKeyChangesItInPlace) {
    ChannelTable t;
    RawChan* first = *t.add(spec(7, "Tree"), 50);
    first->ChanEffects.set(4, 99);
    ChannelSpec again = spec(7, "Tree Left", 1);
    again.controller = 2;
    again.controllerChannel = 17;
    again.color = 0x0000FF;
    RawChan* second = *t.add(again, 50);
    EXPECT_EQ(first, second);
    EXPECT_EQ(t.size(), 1u);
    EXPECT_EQ(second->name, "Tree Left");
    EXPECT_EQ(second->controller, 2);
    EXPECT_EQ(second->controllerChannel, 17);
    EXPECT_EQ(second->colors.size(), 50u);     // became RGB: colour array added
    EXPECT_EQ(second->ChanEffects.at(4), 99u); // effects kept
    EXPECT_EQ(t.findByName("Tree Left"), second);
    EXPECT_EQ(t.findByName("Tree"), nullptr);
}

TEST(ChannelTable, RefusesThe30001stChannel) {
    ChannelTable t;
    for (GuidKey k = 1; k <= ChannelTable::kMaxChannels; ++k)
        ASSERT_TRUE(t.add(spec(k, "c"), 0));
    const auto r = t.add(spec(999999, "one too many"), 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Error Adding Raw Channel - Max Limit Reached of 30000");
    EXPECT_EQ(t.size(), 30000u);
    // An existing key is still changed in place in a full table.
    EXPECT_TRUE(t.add(spec(5, "renamed"), 0));
}

TEST(ChannelTable, NthMemberCountsOnlyKnownChannels) {
    ChannelTable t;
    ChannelSpec parent = spec(1, "parent");
    parent.segment = 1;
    RawChan& p = **t.add(parent, 10);
    t.add(spec(2, "a"), 10);
    t.add(spec(3, "b"), 10);
    p.members.setSlot(0, 2);
    p.members.setSlot(1, 0);   // empty slot
    p.members.setSlot(2, 777); // no such channel
    p.members.setSlot(3, 3);
    EXPECT_EQ(t.nthMember(p, 1)->name, "a");
    EXPECT_EQ(t.nthMember(p, 2)->name, "b");
    EXPECT_EQ(t.nthMember(p, 3), nullptr);
    EXPECT_EQ(t.nthMember(p, 0), nullptr);
}

TEST(ChannelTable, ClearCellsRecursesOnceThroughCyclicMemberLists) {
    ChannelTable t;
    ChannelSpec segA = spec(1, "A");
    segA.segment = 1;
    ChannelSpec segB = spec(2, "B");
    segB.segment = 1;
    RawChan& a = **t.add(segA, 20);
    RawChan& b = **t.add(segB, 20);
    RawChan& leaf = **t.add(spec(3, "leaf"), 20);
    a.members.add(2);
    a.members.add(3);
    a.members.add(3); // repeated
    b.members.add(1); // cycle back to A
    for (RawChan* c : {&a, &b, &leaf})
        for (std::uint32_t cell = 0; cell < 20; ++cell)
            c->ChanEffects.set(cell, 100 + cell);

    t.clearCells(a, 5, 9);
    for (RawChan* c : {&a, &b, &leaf}) {
        EXPECT_EQ(c->ChanEffects.at(4), 104u) << c->name;
        EXPECT_EQ(c->ChanEffects.at(5), 0u) << c->name;
        EXPECT_EQ(c->ChanEffects.at(9), 0u) << c->name;
        EXPECT_EQ(c->ChanEffects.at(10), 110u) << c->name;
    }
    int visits = 0;
    t.forEachMemberRecursive(a, [&](RawChan&) { ++visits; });
    EXPECT_EQ(visits, 2);

    // A plain channel clears only itself.
    t.clearCells(leaf, 0, 100);
    EXPECT_EQ(leaf.ChanEffects.count(), 0u);
    EXPECT_EQ(a.ChanEffects.at(0), 100u);
}

TEST(ChannelTable, MasterLightingIsCreatedOnce) {
    FixedClock clock({2020, 1, 1, 12, 0, 0});
    KeyGenerator keys(clock);
    ChannelTable t;
    t.add(spec(1, "x"), 10);
    RawChan& m = t.ensureMasterLighting(keys, 10);
    EXPECT_EQ(m.name, "Master Lighting Control");
    EXPECT_EQ(m.h_LightingSegment, 1);
    EXPECT_EQ(m.color, 0xFFFFFFu);
    EXPECT_EQ(m.h_RGB, 0);
    EXPECT_EQ(m.controller, 0);
    EXPECT_FALSE(m.hasMemberList);
    EXPECT_EQ(&t.ensureMasterLighting(keys, 10), &m);
    EXPECT_EQ(t.size(), 2u);
}

TEST(Document, ResolutionIsLockedOnceChannelsExist) {
    MyDocument doc;
    ChannelTable t;
    EXPECT_TRUE(changeResolution(doc, t, 1));
    EXPECT_EQ(doc.h_Resolution25MsecUnits, 1);
    t.add(spec(1, "x"), 10);
    const auto r = changeResolution(doc, t, 4);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "I'm Sorry - Once Channels have been Acquired, the Timing can not be Changed");
    EXPECT_EQ(doc.h_Resolution25MsecUnits, 1);
}

// Before the first channel the cells follow the resolution over the whole song.
TEST(Document, ResolutionChangeRecountsTheCellsOfTheSong) {
    struct Case {
        std::uint16_t from;
        std::uint16_t to;
        std::uint32_t cells;
    };
    const Case cases[] = {{2, 1, 7201}, {2, 4, 1801}, {1, 2, 3601}, {4, 4, 1801}};
    for (const Case& c : cases) {
        MyDocument doc;
        ChannelTable t;
        doc.h_Resolution25MsecUnits = c.from;
        doc.attachSongLength(7200); // three minutes
        ASSERT_TRUE(changeResolution(doc, t, c.to));
        EXPECT_EQ(doc.numberOfTimeCells(), c.cells) << c.from << " to " << c.to;
        EXPECT_EQ(static_cast<std::uint64_t>(doc.numberOfTimeCells() - 1) * doc.milliSecPerTimeUnit(), 180000u);
    }
    MyDocument noSong;
    ASSERT_TRUE(changeResolution(noSong, ChannelTable{}, 1));
    EXPECT_EQ(noSong.numberOfTimeCells(), 0u); // set when the song comes
}

TEST(Document, DefaultsAndCellCountRules) {
    MyDocument doc;
    doc.h_NumPixelsTimeunit = 5;
    doc.reset();
    EXPECT_EQ(doc.songLength25ms, 19200u);
    EXPECT_EQ(doc.h_Resolution25MsecUnits, 2);
    EXPECT_EQ(doc.h_NumPixelsTimeunit, 20u);
    EXPECT_EQ(doc.h_GrayScaleLeftPane, 255);
    EXPECT_EQ(doc.DefaultRampDnStart, 100.0f);
    EXPECT_EQ(doc.h_BP_BandWidth, 1000.0);

    doc.h_Resolution25MsecUnits = 3; // unknown values count as 100 ms
    EXPECT_EQ(doc.milliSecPerTimeUnit(), 100u);
    doc.h_Resolution25MsecUnits = 2;
    const std::uint32_t len = MyDocument::songLengthOfFrames(44100 * 60); // one minute
    EXPECT_EQ(len, 2401u);
    doc.attachSongLength(len);
    EXPECT_EQ(doc.numberOfTimeCells(), 2401u / 2 + 1);
    doc.attachSongLength(10); // never grows or changes once set
    EXPECT_EQ(doc.numberOfTimeCells(), 1201u);
}

} // namespace
} // namespace vxo
