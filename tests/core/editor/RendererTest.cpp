/*
 * Tests rendering: turning each channel's cell keys into levels and colours by reading effect
 * records from the store. It covers the writeLevels and gradientColor helpers, overlaps, dangling
 * keys, lighting and special channels, segment members and mirroring, pixel-plane files,
 * rebuildAll, and effectCovering. The rebuild tests compare a whole rebuild against per-channel
 * renders using snapshots of every channel's arrays and keys.
 */
#include "EditorFixture.h"
#include "editor/Mirror.h"
#include "store/StoreMessages.h"
#include "support/Files.h"
#include "support/Progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace vxo {
namespace {

// Builds a record with only its kind, length and the three level values set, leaving every other
// field at its default.
EffectData effect(std::uint16_t cmd, std::uint16_t length, float start = 0, float end = 0, float level = 0) {
    EffectData e;
    e.E_Cmd = cmd;
    e.E_Length = length;
    e.E_StartValue = start;
    e.E_EndValue = end;
    e.E_LevelValue = level;
    return e;
}

// Renders e into a zeroed array of `cells` starting at `start`, then returns only the covered
// cells, clipped at the array's end. With start 98, cells 100 and length 65535 it returns cells 98
// and 99.
std::vector<float> levelsOf(const EffectData& e, std::uint32_t cells = 100, std::uint32_t start = 0) {
    std::vector<float> levels(cells, 0.0f);
    writeLevels(levels, e, start, cells);
    return std::vector<float>(levels.begin() + start,
                              levels.begin() + std::min<std::uint32_t>(cells, start + e.E_Length));
}

TEST(WriteLevels, KindsByTheirRules) {
    using V = std::vector<float>;
    // Ramps never render 0: a zero endpoint shows as 1, while a single cell takes the end value
    // unless that value is 0.
    EXPECT_EQ(levelsOf(effect(kRampUp, 5, 0, 100)), (V{1, 25, 50, 75, 100}));
    EXPECT_EQ(levelsOf(effect(kRampUp, 1, 0, 40)), (V{40}));
    EXPECT_EQ(levelsOf(effect(kRampDown, 5, 100, 0)), (V{100, 75, 50, 25, 1}));
    EXPECT_EQ(levelsOf(effect(kRampDown, 1, 100, 0)), (V{1}));
    EXPECT_EQ(levelsOf(effect(kRampDown, 1, 100, 30)), (V{30}));
    EXPECT_EQ(levelsOf(effect(kLevel, 3, 0, 0, 0)), (V{0, 0, 0}));
    EXPECT_EQ(levelsOf(effect(kLevel, 2, 0, 0, 62.5f)), (V{62.5f, 62.5f}));
    EXPECT_EQ(levelsOf(effect(kPixelPlaneAllOff, 2)), (V{100, 100}));
    EXPECT_EQ(levelsOf(effect(kSpecific, 3)), (V{0, 0, 0}));
    EXPECT_EQ(levelsOf(effect(7, 3, 0, 0, 50)), (V{0, 0, 0})); // unused kinds render nothing
    // Cut at the sequence's end; a huge length does not write past the array.
    EXPECT_EQ(levelsOf(effect(kLevel, 65535, 0, 0, 10), 100, 98), (V{10, 10}));
}

// Each channel steps by 255 times i over the cell count, truncated. Over 4 cells that gives 63.75,
// 127.5 and 191.25, so the values are 0, 63, 127 and 191, and 255 is never reached.
TEST(Gradient, TruncatesPerComponentAndStopsShortOfTheEnd) {
    const std::uint32_t cells[] = {0, 1, 2, 3};
    const std::uint32_t reds[] = {0, 63, 127, 191};
    for (std::uint32_t i : cells)
        EXPECT_EQ(gradientColor(0x000000, 0x0000FF, i, 4), reds[i]) << i;
    EXPECT_EQ(gradientColor(0x00FF00AB, 0x0000FFAB, 0, 1), 0x00FF00ABu); // one cell: the start colour
    EXPECT_EQ(gradientColor(0x0000FF, 0x000000, 1, 4), 191u);            // downwards truncates toward zero
}

using RendererTest = test::EditorFixture;

// The first effect covers cells 2 to 11 at 40. The second ramps over cells 8 to 10 as 1, 50, 100
// and a green gradient over 3 cells. Cell 11 shows the first effect again.
TEST_F(RendererTest, OverlapsColoursAndDanglingKeys) {
    RawChan& c = channel("RGB", 1);
    EffectData first = effect(kLevel, 10, 0, 0, 40);
    first.E_RGBcolor = 0x0000FF;
    place(c, 2, first);
    EffectData second = effect(kRampUp, 3, 0, 100);
    second.E_TotalRgbTime = 3;
    second.E_OCcolorStart = 0x000000;
    second.E_OCcolorEnd = 0x00FF00;
    place(c, 8, second);
    const GuidKey gone = 0xDEAD;
    c.ChanEffects.set(20, gone); // no such record
    c.levels[30] = 77.0f;        // stale value from a deleted effect

    // Cell 30 reading 0 afterwards shows the whole array is cleared before the effects are
    // written.
    renderer.renderChannel(c);
    EXPECT_EQ(c.levels[1], 0.0f);
    EXPECT_EQ(c.levels[2], 40.0f);
    EXPECT_EQ(c.levels[7], 40.0f);
    EXPECT_EQ(c.levels[8], 1.0f); // the later effect wins the overlap
    EXPECT_EQ(c.levels[10], 100.0f);
    EXPECT_EQ(c.levels[11], 40.0f);
    EXPECT_EQ(c.levels[30], 0.0f);
    EXPECT_EQ(c.colors[2], 0x0000FFu);
    EXPECT_EQ(c.colors[8], 0x000000u);
    // 255 over 3 cells gives 85, or 0x55, in the green byte at the second cell.
    EXPECT_EQ(c.colors[9], 0x005500u);
    EXPECT_EQ(c.colors[11], 0x0000FFu);
    EXPECT_EQ(c.ChanEffects.at(20), 0u); // dangling key removed
}

// A failed read is not the same as a missing record, so the key survives, unlike the dangling key
// above.
TEST_F(RendererTest, AFailingStoreKeepsKeys) {
    RawChan& c = channel("x");
    const GuidKey k = place(c, 5, effect(kLevel, 2, 0, 0, 50));
    store.close(); // every read now fails without saying the record is gone
    renderer.renderChannel(c);
    EXPECT_EQ(c.ChanEffects.at(5), k);
}

TEST_F(RendererTest, LightingSpecialAndCellRender) {
    ChannelSpec m;
    m.key = 99;
    m.name = "Master";
    m.lightingSegment = 1;
    RawChan& master = *session.addChannel(m);
    // Cells of a lighting-segment channel outside every effect render as -1; inside a level-0
    // effect they read 0.
    renderer.renderChannel(master);
    EXPECT_EQ(master.levels[0], -1.0f);
    place(master, 3, effect(kLevel, 2, 0, 0, 0));
    renderer.renderChannel(master);
    EXPECT_EQ(master.levels[2], -1.0f);
    EXPECT_EQ(master.levels[3], 0.0f);

    RawChan& plain = channel("plain");
    plain.levels[0] = 5.0f;
    place(plain, 10, effect(kLevel, 2, 0, 0, 30));
    renderer.renderCell(plain, 10); // nothing else is cleared
    EXPECT_EQ(plain.levels[0], 5.0f);
    EXPECT_EQ(plain.levels[11], 30.0f);
}

// Roof and Eaves are members of each other, so rendering has to stop at channels already visited
// and still reach the leaf.
TEST_F(RendererTest, SegmentMembersRenderOnceEvenInCycles) {
    RawChan& parent = channel("Roof", 0, 1);
    RawChan& other = channel("Eaves", 0, 1);
    RawChan& leaf = channel("Roof 1");
    parent.members.add(other.key);
    parent.members.add(leaf.key);
    other.members.add(parent.key); // cycle
    place(leaf, 0, effect(kLevel, 1, 0, 0, 20));
    renderer.renderChannel(parent);
    EXPECT_EQ(leaf.levels[0], 20.0f);

    EffectData e = effect(kLevel, 4, 0, 0, 60);
    e.E_Guid = session.newKey();
    ASSERT_EQ(store.addEffect(e), kStoreOk);
    parent.ChanEffects.set(6, e.E_Guid);
    // Mirroring gives the member its own record; modify, move and delete then follow the parent's
    // cell.
    mirrorAdd(session, store, parent, 6, e);
    ASSERT_NE(leaf.ChanEffects.at(6), 0u);
    EXPECT_NE(leaf.ChanEffects.at(6), e.E_Guid); // each member has its own record
    e.E_LevelValue = 80;
    store.rewriteEffect(e);
    mirrorModify(session, store, parent, 6, e);
    renderer.renderChannel(parent);
    EXPECT_EQ(leaf.levels[6], 80.0f);
    mirrorMove(session, parent, 6, 9);
    EXPECT_EQ(leaf.ChanEffects.at(6), 0u);
    EXPECT_NE(leaf.ChanEffects.at(9), 0u);
    mirrorDelete(session, parent, 9);
    EXPECT_EQ(leaf.ChanEffects.at(9), 0u);
}

// The file's lines map to the members in order, skipping blank lines. With an extend of 2, each
// value fills two cells, so p1 gets three values over cells 4 to 9.
TEST_F(RendererTest, PixelPlaneFromItsEffectFile) {
    RawChan& plane = channel("Matrix", 1, 1);
    plane.pixelPlane = 1;
    RawChan& p1 = channel("Pixel 1", 1);
    RawChan& p2 = channel("Pixel 2", 1);
    plane.members.add(p1.key);
    plane.members.add(p2.key);
    std::ofstream(dir / "home" / "NutCracker" / "wave.txt") << "16711680 0 255\n\n   \n65280 65280\n1 2 3\n";
    EffectData e = effect(kPixelPlane, 6);
    e.setName("wave.txt");
    e.E_PixelPlaneExtend = 2;
    e.E_StartPixelPlaneRUIntensity = 50;
    e.E_StartPixelPlaneRUIntensityLength = 2;
    e.E_EndPixelPlaneRUIntensity = 20;
    e.E_EndPixelPlaneRUIntensityLength = 4;
    place(plane, 4, e);
    renderer.renderChannel(plane);
    // The fade-in runs over 2 cells from 50: 50, 75, then 100.
    EXPECT_EQ(p1.colors[4], 0x0000FFu); // 0xFF0000 in the file is red: stored with red low
    EXPECT_EQ(p1.levels[4], 50.0f);     // fade in
    EXPECT_EQ(p1.levels[5], 75.0f);
    EXPECT_EQ(p1.levels[6], 0.0f); // a 0 darkens its cells
    EXPECT_EQ(p1.colors[6], 0u);
    EXPECT_EQ(p1.colors[8], 0xFF0000u);
    // The fade-out runs over cells 6 to 9 in steps of 20 (100, 80, 60, 40), stopping one step
    // above its end value of 20.
    EXPECT_EQ(p1.levels[9], 40.0f);     // the fade-out's last cell, one step above its end value
    EXPECT_EQ(p2.colors[7], 0x00FF00u); // blank lines do not count
    // The fade-out falls from 100 as the fade-in rises from its start value.
    EXPECT_EQ(std::vector<float>(p2.levels.begin() + 4, p2.levels.begin() + 9),
              (std::vector<float>{50, 75, 100, 80, 0})); // then the line ended

    // Names that leave the NutCracker folder are refused with the same message as a missing file.
    for (const char* bad : {"../escape.txt", "/etc/passwd", "missing.txt"}) {
        prompts.clear();
        EffectData b = effect(kPixelPlane, 2);
        b.setName(bad);
        place(plane, 20, b);
        renderer.renderPixelPlane(plane);
        ASSERT_FALSE(prompts.messages().empty()) << bad;
        EXPECT_TRUE(prompts.messages().back().starts_with("Failed to Open PixelPlane Effect File ")) << bad;
    }
}

TEST_F(RendererTest, RebuildAllRendersTheMembersOfWantedParents) {
    RawChan& leaf = channel("Eaves 1");
    RawChan& eaves = parentOf("Eaves", {&leaf});
    RawChan& roof = parentOf("Roof", {&eaves});
    roof.controller = 1; // routed through universe 1
    RawChan& alone = channel("Not routed");
    UniverseRecord universe;
    universe.h_Universe = 1;
    session.tables().universes.append(universe);
    place(eaves, 0, effect(kLevel, 2, 0, 0, 30));
    place(leaf, 4, effect(kLevel, 2, 0, 0, 60));
    place(alone, 0, effect(kLevel, 2, 0, 0, 90));
    leaf.levels[10] = 77.0f; // left by a deleted effect

    // An output rebuild renders channels routed to an existing universe, and their members at
    // every depth. The unrouted channel keeps its zeroed arrays even though it has an effect.
    renderer.rebuildAll(RebuildFor::Output, progress);
    EXPECT_EQ(eaves.levels[0], 30.0f);
    EXPECT_EQ(leaf.levels[4], 60.0f); // a member's member too
    EXPECT_EQ(leaf.levels[10], 0.0f);
    EXPECT_EQ(alone.levels[0], 0.0f);

    // The preview display number puts Roof in the preview rebuild.
    roof.h_PreviewDisplayNumber = 1;
    leaf.levels[10] = 77.0f;
    renderer.rebuildAll(RebuildFor::Preview, progress);
    EXPECT_EQ(leaf.levels[10], 0.0f);
    EXPECT_EQ(alone.levels[0], 0.0f);
}

// Every channel's arrays and keys, to compare two renders.
struct Rendered {
    std::vector<std::vector<float>> levels;
    std::vector<std::vector<std::uint32_t>> colors;
    std::vector<CellKeys> keys;
    bool operator==(const Rendered&) const = default;
};

// Copies every channel's levels, colours and keys in table order, so a comparison also catches
// keys that were removed.
Rendered snapshot(ChannelTable& t) {
    Rendered r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        r.levels.push_back(t[i].levels);
        r.colors.push_back(t[i].colors);
        r.keys.push_back(t[i].ChanEffects);
    }
    return r;
}

// Routed channels of every kind the rebuild walks in one ordered read: overlaps, a gradient,
// lighting, a special channel, a segment with a member, dangling keys, a record used twice and
// keys placed against cell order.
class RebuildAllTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        UniverseRecord universe;
        universe.h_Universe = 1;
        session.tables().universes.append(universe);
        RawChan& rgb = channel("RGB", 1);
        RawChan& plain = channel("Plain");
        RawChan& special = channel("Special", 0, 0, 0, 1);
        RawChan& lighting = channel("Sub", 0, 0, 2);
        RawChan& member = channel("Member");
        RawChan& parent = parentOf("Parent", {&member});
        // Member is not routed; it is reached only through Parent.
        for (RawChan* c : {&rgb, &plain, &special, &lighting, &parent})
            c->controller = 1;
        EffectData gradient = effect(kRampUp, 6, 0, 100);
        gradient.E_TotalRgbTime = 6;
        gradient.E_OCcolorEnd = 0x00FF00;
        // Placed before the effect at cell 2, so the keys are not set in cell order.
        place(rgb, 20, gradient);
        place(rgb, 2, effect(kLevel, 10, 0, 0, 40)); // runs under the next one
        place(rgb, 8, effect(kRampDown, 3, 90, 10));
        const GuidKey shared = place(plain, 30, effect(kLevel, 4, 0, 0, 70));
        // The same record is used at cells 30 and 1.
        plain.ChanEffects.set(1, shared);
        place(plain, 12, effect(kSpecific, 5));
        place(special, 0, effect(kLevel, 3, 0, 0, 50));
        place(lighting, 4, effect(kRampUp, 5, 0, 60));
        place(parent, 3, effect(kLevel, 2, 0, 0, 25));
        place(member, 9, effect(kLevel, 38, 0, 0, 15)); // cut at the sequence's end
        // Keys with no record, which a render removes.
        rgb.ChanEffects.set(15, 0xDEAD);
        lighting.ChanEffects.set(0, 0xBEEF);
    }
    // Fills every cell with non-zero values, so any cell a render skips stands out in a snapshot.
    void scribble() {
        for (std::size_t i = 0; i < session.channels().size(); ++i) {
            RawChan& c = session.channels()[i];
            std::fill(c.levels.begin(), c.levels.end(), 55.0f);
            std::fill(c.colors.begin(), c.colors.end(), 0x123456u);
        }
    }
};

TEST_F(RebuildAllTest, GivesWhatRenderingEachChannelGives) {
    ChannelTable& t = session.channels();
    scribble();
    for (std::size_t i = 0; i < t.size(); ++i)
        renderer.renderChannelOnly(t[i]);
    const Rendered one = snapshot(t);
    EXPECT_EQ(t.findByName("RGB")->ChanEffects.at(15), 0u);
    EXPECT_EQ(t.findByName("Plain")->levels[1], 70.0f);

    // The dangling keys are put back, so the rebuild starts from the same input as the reference.
    t.findByName("RGB")->ChanEffects.set(15, 0xDEAD);
    t.findByName("Sub")->ChanEffects.set(0, 0xBEEF);
    scribble();
    EXPECT_TRUE(renderer.rebuildAll(RebuildFor::Output, progress));
    EXPECT_EQ(snapshot(t), one);
    EXPECT_TRUE(prompts.entries().empty());
}

// A store file damaged while the sequence is open: the rebuild says so and changes nothing,
// not even the keys it could not find.
TEST_F(RebuildAllTest, ADamagedStoreFileLeavesEverythingAsItWas) {
    {
        // 3000 records over five channels at cells 35 to 39 make the file large, over 200,000
        // bytes.
        EffectStore::Batch batch(store); // enough records to fill many pages
        for (int i = 0; i < 3000; ++i) {
            EffectData e = effect(kLevel, 1, 0, 0, 10);
            e.E_Guid = session.newKey();
            ASSERT_EQ(store.addEffect(e), kStoreOk);
            session.channels()[static_cast<std::size_t>(i % 5)].ChanEffects.set(35 + i % 5, e.E_Guid);
        }
        ASSERT_TRUE(batch.commit());
    }
    const std::filesystem::path file = dir / "Seq_EFFECT.dat";
    enum class Damage { CutShort, Garbled };
    for (Damage damage : {Damage::CutShort, Damage::Garbled}) {
        SCOPED_TRACE(damage == Damage::CutShort ? "cut short" : "garbled");
        // Reopening before the damage means the store already has the file open when its bytes
        // change.
        store.close();
        ASSERT_TRUE(store.open(dir.path(), "Seq"));
        const std::string good = *readWholeFile(file);
        ASSERT_GT(good.size(), 200'000u);
        if (damage == Damage::CutShort) {
            std::filesystem::resize_file(file, 8192);
        } else {
            std::string bad = good;
            // Overwrites everything except the first and last 8192 bytes.
            std::fill(bad.begin() + 8192, bad.end() - 8192, '\x5A');
            std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        }
        scribble();
        const Rendered before = snapshot(session.channels());
        prompts.clear();
        // The rebuild fails and every array and key is left as scribbled; the last prompt says the
        // levels were not rebuilt.
        EXPECT_FALSE(renderer.rebuildAll(RebuildFor::Output, progress));
        EXPECT_EQ(snapshot(session.channels()), before);
        const auto said = prompts.messages();
        EXPECT_NE(std::find(said.begin(), said.end(), storemsg::kIndexInterference), said.end());
        EXPECT_EQ(said.back(), kLevelsNotRebuilt);
        // The intact file is restored so the next case starts from it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << good;
    }
}

// An effect at 5 with length 3 covers cells 5 to 7 only; the result gives its key and its first
// and last cells.
TEST_F(RendererTest, EffectCovering) {
    RawChan& c = channel("x");
    const GuidKey k = place(c, 5, effect(kLevel, 3, 0, 0, 10));
    EXPECT_FALSE(renderer.effectCovering(c, 4));
    const auto cov = renderer.effectCovering(c, 7);
    ASSERT_TRUE(cov);
    EXPECT_EQ(cov->key, k);
    EXPECT_EQ(cov->first, 5u);
    EXPECT_EQ(cov->last, 7u);
    EXPECT_FALSE(renderer.effectCovering(c, 8));

    ChannelSpec s;
    s.key = 777;
    s.name = "special";
    s.special = 1;
    RawChan& sp = *session.addChannel(s);
    sp.ChanEffects.set(0, 12345); // special kind 1 covers 10 cells whatever the store holds
    EXPECT_EQ(renderer.effectCovering(sp, 9)->last, 9u);
    EXPECT_FALSE(renderer.effectCovering(sp, 10));
}

} // namespace
} // namespace vxo
