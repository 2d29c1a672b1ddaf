/*
 * Exercises the grid's direct edits on single channels: moving and resizing an effect, deciding
 * which effects a drag may take, and placing new effects over a box of rows. Each case builds
 * channels through EditorFixture, places effects, and calls the editing function with the
 * fixture's session, store and renderer. It then reads back the channel's effect map, the stored
 * record's length and the rendered levels and colours. The cases fix how far an edit may go before
 * it meets a neighbouring effect or the channel's last cell, which rows placing skips, and how
 * segment parents carry edits to their members.
 */
#include "EditorFixture.h"
#include "editor/GridEditing.h"

namespace vxo::test {
namespace {

class GridEditingTest : public EditorFixture {
protected:
    // Reads the length of the record keyed at a cell. When no record is found, the length of a
    // default EffectData comes back.
    std::uint16_t lengthAt(const RawChan& c, std::uint32_t cell) {
        return store.readEffect(c.ChanEffects.at(cell)).value_or(EffectData{}).E_Length;
    }
};

TEST_F(GridEditingTest, MoveGoesAsFarAsTheNeighboursAndTheLastCellAllow) {
    struct Case {
        std::uint32_t from, to, expected;
    };
    // Effects at 2 (3 cells), 10 (4 cells), 20 (3 cells) and 34 (4 cells) of 40.
    const Case cases[] = {
        {10, 14, 14}, {10, 18, 16}, {10, 30, 16}, // onto the neighbour: the cell before it
        {10, 6, 6},   {10, 3, 5},   {10, 0, 5},   {10, 10, 10},
        {34, 39, 36}, // the whole effect stays inside the channel
        {2, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh channel so earlier moves do not shift the neighbours.
        // Moving 10 to 18 would cover 18..21 and reach the effect at 20, so it stops at 16 and
        // ends at 19. Moving to 3 stops at 5, the cell after 4. Moving 34 to 39 stops at 36 so its
        // four cells end at 39.
        RawChan& ch = channel("row");
        place(ch, 2, kLevel, 3);
        place(ch, 10, kLevel, 4);
        place(ch, 20, kLevel, 3);
        place(ch, 34, kLevel, 4);
        const GuidKey moved = ch.ChanEffects.at(c.from);
        EXPECT_EQ(moveEffect(session, store, renderer, ch, c.from, c.to), c.expected) << c.from << "->" << c.to;
        // The same key sits at the returned cell and the count stays four, so a move neither
        // copies nor drops an effect.
        EXPECT_EQ(ch.ChanEffects.at(c.expected), moved);
        EXPECT_EQ(ch.ChanEffects.count(), 4u);
    }
}

TEST_F(GridEditingTest, MoveOfASegmentParentMovesItsMembersAndTheDragEndClearsTheOldCells) {
    RawChan& a = channel("a");
    RawChan& b = channel("b");
    RawChan& parent = parentOf("both", {&a, &b});
    place(parent, 4, kLevel, 3);
    place(a, 4, kLevel, 3);
    place(b, 4, kLevel, 3);
    renderer.renderChannel(parent);
    // Moving the parent from 4 to 8 also moves the members' effects at 4. Each channel then holds
    // a key at 8 and none at 4, and cell 9, inside the moved 8..10, is lit to 100.
    EXPECT_EQ(moveEffect(session, store, renderer, parent, 4, 8), 8u);
    for (RawChan* c : {&parent, &a, &b}) {
        EXPECT_EQ(c->ChanEffects.at(4), 0u) << c->name;
        EXPECT_NE(c->ChanEffects.at(8), 0u) << c->name;
        EXPECT_EQ(c->levels[9], 100.0f) << c->name;
    }
    // The old first cell is checked dark on all three channels only after endEffectDrag, and the
    // session is then marked modified.
    endEffectDrag(renderer, parent);
    for (RawChan* c : {&parent, &a, &b})
        EXPECT_EQ(c->levels[4], 0.0f) << c->name;
    EXPECT_TRUE(session.flags().modified);
}

TEST_F(GridEditingTest, ResizeRules) {
    struct Case {
        std::uint32_t to;
        bool resized;
        std::uint16_t length;
    };
    // The effect at 10 (4 cells) with a neighbour starting at 20 in 40 cells.
    const Case cases[] = {
        {12, true, 3}, {10, true, 1},  {19, true, 10}, {13, false, 4},
        {9, false, 4}, {21, false, 4}, {39, false, 4}, {40, false, 4},
    };
    // The target is the new last cell: 12 gives length 3, and 19 gives 10, ending just before the
    // neighbour at 20. Asking for 13, the current end, reports no resize. Asking for 9 (before the
    // start), 21 (on the neighbour), or 39 and 40 (past it) is refused and leaves length 4.
    for (const Case& c : cases) {
        RawChan& ch = channel("row");
        place(ch, 10, kLevel, 4);
        place(ch, 20, kLevel, 3);
        EXPECT_EQ(resizeEffect(session, store, renderer, ch, 10, c.to), c.resized) << c.to;
        EXPECT_EQ(lengthAt(ch, 10), c.length) << c.to;
    }
    // A lone effect may reach the last cell but not past it.
    RawChan& lone = channel("lone");
    // With no neighbour, 30..31 can grow to end at 39, giving length 10 and lighting that last
    // cell.
    place(lone, 30, kLevel, 2);
    EXPECT_TRUE(resizeEffect(session, store, renderer, lone, 30, 39));
    EXPECT_EQ(lengthAt(lone, 30), 10);
    EXPECT_EQ(lone.levels[39], 100.0f);
}

TEST_F(GridEditingTest, ResizeCutsPixelPlaneEffectsAndRefusesTriggers) {
    RawChan& plane = channel("plane");
    plane.pixelPlane = 1;
    EffectData pp = session.newEffect();
    pp.E_Cmd = kPixelPlane;
    pp.E_Length = 4;
    pp.E_MaxPixelPlaneTics = 3;
    pp.E_PixelPlaneExtend = 2;
    // The pixel-plane effect has length 4, E_MaxPixelPlaneTics 3 and E_PixelPlaneExtend 2. Asked
    // to end at 20, it is resized to 6 cells rather than 21.
    place(plane, 0, pp);
    EXPECT_TRUE(resizeEffect(session, store, renderer, plane, 0, 20));
    EXPECT_EQ(lengthAt(plane, 0), 6);

    RawChan& trigger = channel("Trigger", 0, 0, 0, 1);
    place(trigger, 0, kLevel, 10);
    // On the Trigger channel a resize is refused, while a move of the same effect goes through to
    // cell 5.
    EXPECT_FALSE(resizeEffect(session, store, renderer, trigger, 0, 20));
    EXPECT_EQ(moveEffect(session, store, renderer, trigger, 0, 5), 5u);
}

TEST_F(GridEditingTest, WhichEffectsADragMayTake) {
    RawChan& plain = channel("plain");
    RawChan& plane = channel("plane");
    plane.pixelPlane = 1;
    RawChan& trigger = channel("Trigger", 0, 0, 0, 1);
    EffectData level;
    level.E_Cmd = kLevel;
    EffectData mismatch = level;
    mismatch.E_SegmentMismatchEffect = 1;
    EffectData pixel;
    pixel.E_Cmd = kPixelPlane;
    struct Case {
        const RawChan* channel;
        const EffectData* effect;
        bool move, resize;
    };
    // A segment-mismatch placeholder can be neither moved nor resized. A pixel-plane effect can be
    // dragged only on a channel whose pixelPlane is set. A Trigger channel allows moving but not
    // resizing.
    const Case cases[] = {
        {&plain, &level, true, true},     {&plain, &mismatch, false, false}, {&plain, &pixel, false, false},
        {&plane, &pixel, true, true},     {&trigger, &level, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dragAllowed(*c.channel, *c.effect, DragMode::Move), c.move) << c.channel->name;
        EXPECT_EQ(dragAllowed(*c.channel, *c.effect, DragMode::Resize), c.resize) << c.channel->name;
    }
}

TEST_F(GridEditingTest, PlacingSkipsBusyAndControlRowsAndStaysInsideTheChannel) {
    RawChan& free1 = channel("free1");
    RawChan& busy = channel("busy");
    RawChan& control = channel("Trigger", 0, 0, 0, 1);
    RawChan& rgb = channel("rgb", 1);
    rgb.color = 0x00FF00;
    place(busy, 6, kLevel, 2); // starts inside the box
    GridRows rows;
    rows.rows = {free1.key, busy.key, control.key, rgb.key};

    // The box spans cells 5..9 on rows 0..3. busy is skipped because an effect starts at 6 inside
    // the box, and the Trigger row is skipped as a control row. free1 and rgb each get a five-cell
    // ramp whose start value is the document default, and rgb's cells take the chosen colour.
    const auto placed = placeEffects(session, store, renderer, rows, GridBox{5, 9, 0, 3}, kRampUp,
                                     PlaceColor::Chosen, 0x0000FF);
    ASSERT_EQ(placed.size(), 2u);
    // Results come in row order, each naming the channel, the start cell and the key placed there.
    EXPECT_EQ(placed[0], (PlacedEffect{free1.key, 5, free1.ChanEffects.at(5)}));
    EXPECT_EQ(placed[1].channel, rgb.key);
    EXPECT_EQ(busy.ChanEffects.count(), 1u);
    EXPECT_EQ(control.ChanEffects.count(), 0u);
    const EffectData ramp = *store.readEffect(free1.ChanEffects.at(5));
    EXPECT_EQ(ramp.E_Length, 5);
    EXPECT_EQ(ramp.E_StartValue, session.document().DefaultRampUpStart);
    EXPECT_EQ(free1.levels[9], 100.0f);
    EXPECT_EQ(rgb.colors[7], 0x0000FFu);

    // A box already covered by an effect begun before it is left alone; the panel's plain
    // buttons give the channel's colour; a box past the channel's cells is cut at its end.
    const auto again = placeEffects(session, store, renderer, rows, GridBox{8, 12, 0, 0}, kLevel,
                                    PlaceColor::Channel, 0x0000FF);
    // free1's ramp covers 5..9, so a box beginning at 8 places nothing.
    EXPECT_TRUE(again.empty());
    placeEffects(session, store, renderer, rows, GridBox{36, 45, 3, 3}, kLevel, PlaceColor::Channel, 0x0000FF);
    // The box 36..45 is cut to 36..39, four cells, in the channel's green.
    EXPECT_EQ(lengthAt(rgb, 36), 4);
    EXPECT_EQ(rgb.colors[39], 0x00FF00u);
}

TEST_F(GridEditingTest, PlacingOnASegmentParentMirrorsOntoItsMembers) {
    RawChan& a = channel("a");
    RawChan& parent = parentOf("p", {&a});
    GridRows rows;
    rows.rows = {parent.key};
    ASSERT_EQ(placeEffects(session, store, renderer, rows, GridBox{0, 3, 0, 0}, kLevel, PlaceColor::Chosen, 0)
                  .size(),
              1u);
    // The member gets its own effect at cell 0, under a key different from the parent's, and
    // renders the document's default level.
    EXPECT_NE(a.ChanEffects.at(0), 0u);
    EXPECT_NE(a.ChanEffects.at(0), parent.ChanEffects.at(0));
    EXPECT_EQ(a.levels[3], session.document().DefaultLevel);
}

} // namespace
} // namespace vxo::test
