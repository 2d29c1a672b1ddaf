/*
 * Tests the box and row commands of EffectCommands and the enabling rules of the effect menu. Each
 * test builds rows with row(), which appends the channel's key to the rows list; the commands
 * address rows by their index in that list. Effects go in through put(), which stores a record,
 * sets its start cell and renders the row, so rendered levels and colours match the store before a
 * command runs. Results are read back three ways: start cells from starts(), records from the
 * store through at(), and rendered levels or colours. Refusals are checked through the prompts the
 * commands post, and through start maps or store contents that stay the same.
 */
#include "editor/EffectCommands.h"
#include "EditorFixture.h"
#include "editor/EffectMenu.h"
#include "support/StoreDigest.h"

#include <functional>

#include <gtest/gtest.h>

namespace vxo {
namespace {

// Colours are laid out as 0x00BBGGRR, so red sits in the low byte and blue in the high one; the
// chase expectations below depend on this order.
constexpr std::uint32_t kRed = 0x0000FF; // 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;

class EffectCommandsTest : public test::EditorFixture {
protected:
    // Declared before cmds so it is constructed first, because members are initialised in
    // declaration order and cmds is built from it.
    std::vector<GuidKey> rows;
    EffectCommands cmds{session, store, renderer, rows};

    // Adds a channel and makes it the next row index. rgb set to 1 marks a colour row, and a
    // nonzero cells value gives a row shorter than the rest, such as the 20-cell and 12-cell rows
    // below.
    RawChan& row(const std::string& name, std::uint8_t rgb = 0, std::uint32_t cells = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.cellCount = cells;
        RawChan& c = *session.addChannel(s);
        rows.push_back(c.key);
        return c;
    }
    // The level value is always set to 100, so any cell covered by a Level effect renders as 100.
    // The row is rendered straight away so its levels reflect the store before any command runs.
    GuidKey put(RawChan& c, std::uint32_t cell, std::uint16_t cmd, std::uint16_t length, float start = 0,
                float end = 0) {
        EffectData e;
        e.E_Cmd = cmd;
        e.E_Length = length;
        e.E_StartValue = start;
        e.E_EndValue = end;
        e.E_LevelValue = 100;
        const GuidKey k = place(c, cell, e);
        renderer.renderChannel(c);
        return k;
    }
    // Reads the record whose key starts at this cell. When no start is there, the test fails with
    // the cell number, and a default record is returned.
    EffectData at(const RawChan& c, std::uint32_t cell) {
        EffectData e;
        EXPECT_EQ(store.readEffect(c.ChanEffects.at(cell), e), kStoreOk) << "no effect at " << cell;
        return e;
    }
    // Reduces starts() to its cells, for tests that do not care which keys sit there.
    std::vector<std::uint32_t> startCells(const RawChan& c) {
        std::vector<std::uint32_t> out;
        for (auto [cell, key] : starts(c))
            out.push_back(cell);
        return out;
    }
};

TEST_F(EffectCommandsTest, HorizontalMirrorTurnsRampsAndPlacesThemMirrored) {
    RawChan& c = row("a");
    put(c, 12, kRampUp, 5, 0, 100);
    put(c, 26, kLevel, 2);
    // Box cells 10..29: an effect ending at cell e is mirrored to start at 10+29-e. The ramp at
    // 12..16 goes to 23, the level at 26..27 goes to 12, and the ramp turns into a ramp down with
    // its values swapped.
    ASSERT_TRUE(cmds.mirrorHorizontal({0, 0, 10, 29}));
    EXPECT_EQ(startCells(c), (std::vector<std::uint32_t>{12, 23}));
    const EffectData down = at(c, 23);
    EXPECT_EQ(down.E_Cmd, kRampDown);
    EXPECT_EQ(down.E_Length, 5);
    EXPECT_EQ(down.E_StartValue, 100.0f);
    EXPECT_EQ(down.E_EndValue, 0.0f);
    EXPECT_EQ(at(c, 12).E_Cmd, kLevel);
    // The new level covers only 12..13, so cell 15 going dark shows the whole row was rendered
    // again, not only the new cells.
    EXPECT_EQ(c.levels[15], 0.0f); // rendered whole: the ramp's old place is dark
    EXPECT_GT(c.levels[23], 0.0f);
}

TEST_F(EffectCommandsTest, MirrorsRefuseBoxesThatCutAnEffect) {
    RawChan& a = row("a");
    RawChan& b = row("b");
    // Covers 8..11, so it reaches into the box starting at 10 without its start being inside.
    put(a, 8, kLevel, 4);  // starts before the box and covers its first cell
    // Covers 28..31, past a box that ends at 29.
    put(b, 28, kLevel, 4); // ends after the box
    struct Case {
        SelectionBox box;
        bool vertical;
        std::string_view message;
    } cases[] = {
        {{0, 1, 10, 25}, true, kMirrorNoStart},
        {{0, 1, 10, 25}, false, kMirrorNoStart},
        {{1, 1, 20, 29}, true, kMirrorNotComplete},
        {{1, 1, 20, 29}, false, kMirrorNotComplete},
    };
    // Each case must post exactly one message and leave both rows' starts untouched, for either
    // mirror direction.
    for (const Case& k : cases) {
        prompts.clear();
        const auto before = starts(a), beforeB = starts(b);
        EXPECT_FALSE(k.vertical ? cmds.mirrorVertical(k.box) : cmds.mirrorHorizontal(k.box));
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(k.message)});
        EXPECT_EQ(starts(a), before);
        EXPECT_EQ(starts(b), beforeB);
    }
}

TEST_F(EffectCommandsTest, VerticalMirrorSwapsRowsAroundTheMiddle) {
    RawChan& a = row("a");
    RawChan& b = row("b");
    RawChan& c = row("c");
    const GuidKey ka = put(a, 2, kLevel, 3);
    const GuidKey kb = put(b, 4, kLevel, 1);
    const GuidKey outside = put(c, 20, kLevel, 2);
    // Rows 0..2 swap around row 1: a's effect moves to row c, b stays, and c's effect at 20 lies
    // outside cells 0..9 and is kept.
    ASSERT_TRUE(cmds.mirrorVertical({0, 2, 0, 9}));
    EXPECT_TRUE(starts(a).empty());
    EXPECT_EQ(starts(b), (std::vector<std::pair<std::uint32_t, GuidKey>>{{4, kb}}));
    EXPECT_EQ(starts(c), (std::vector<std::pair<std::uint32_t, GuidKey>>{{2, ka}, {20, outside}}));
    EXPECT_EQ(a.levels[2], 0.0f);
    // The moved level covers 2..4 on row c, and row a renders dark where it used to be.
    EXPECT_EQ(c.levels[3], 100.0f);
}

TEST_F(EffectCommandsTest, PasteCopiesRecordsDropsCoveredStartsAndStopsAtTheChannelEnd) {
    RawChan& src = row("src", 1);
    RawChan& dst = row("dst", 1);
    RawChan& shortRow = row("short", 1, 20);
    src.color = 0x00AA00;
    const GuidKey k = put(src, 0, kLevel, 6);
    put(src, 8, kRampUp, 2, 0, 100);
    const GuidKey doomed = put(dst, 13, kLevel, 1); // under the pasted 6-cell effect
    ASSERT_TRUE(cmds.copy({0, 0, 0, 9}));
    // The copied box holds a level at 0 (length 6) and a ramp at 8. Pasted at cell 10, they start
    // at 10 and 18, and the pasted level covers 10..15 over dst's start at 13.
    ASSERT_TRUE(cmds.paste(1, 10));
    EXPECT_EQ(startCells(dst), (std::vector<std::uint32_t>{10, 18}));
    const EffectData pasted = at(dst, 10);
    EXPECT_NE(pasted.E_Guid, k);
    EXPECT_EQ(pasted.E_Length, 6);
    EXPECT_EQ(pasted.E_RGBcolor, 0x00AA00u); // an RGB source without colour gives its channel's
    EXPECT_FALSE(store.readEffect(doomed) == std::nullopt); // the record stays, its start goes
    // Cell 15 is the last cell of the pasted 6-cell level.
    EXPECT_EQ(dst.levels[15], 100.0f);

    // Onto a 20-cell row at cell 16: the ramp would start at 24, the level is cut to 4 cells.
    ASSERT_TRUE(cmds.copy({0, 0, 0, 9}));
    // The level copied to 16 would run to 21 on a 20-cell row, so it is cut to 16..19. The ramp
    // would start at 24 and is dropped.
    ASSERT_TRUE(cmds.paste(2, 16));
    EXPECT_EQ(startCells(shortRow), std::vector<std::uint32_t>{16});
    EXPECT_EQ(at(shortRow, 16).E_Length, 4);
}

TEST_F(EffectCommandsTest, BadPastesChangeNothing) {
    RawChan& src = row("src");
    RawChan& dst = row("dst");
    put(src, 0, kLevel, 4);
    // No copy has been made yet.
    EXPECT_FALSE(cmds.paste(1, 0));
    EXPECT_EQ(prompts.messages().back(), kNothingCopied);

    EffectData mismatch;
    mismatch.E_Cmd = kLevel;
    mismatch.E_Length = 2;
    mismatch.E_SegmentMismatchEffect = 1;
    place(dst, 2, mismatch);
    const auto before = starts(dst);
    ASSERT_TRUE(cmds.copy({0, 0, 0, 3}));
    // The pasted 4-cell box at cell 0 would cover the mismatch effect at 2 on dst, so the paste is
    // refused.
    EXPECT_FALSE(cmds.paste(1, 0));
    EXPECT_EQ(prompts.messages().back(), kPasteOverProtected);
    // Row 2 does not exist, since only two rows are listed.
    EXPECT_FALSE(cmds.paste(2, 30)); // past the last row
    EXPECT_EQ(prompts.messages().back(), kPasteOffBottom);
    EXPECT_EQ(starts(dst), before);

    EXPECT_FALSE(cmds.copy({0, 5, 0, 3})); // past the last row
    EXPECT_EQ(prompts.messages().back(), kBoxOutside);
    // The sequence has 40 cells, so cells 30..40 reach past the last one.
    EXPECT_FALSE(cmds.fastDelete({0, 1, 30, 40}, false)); // past the last cell
    EXPECT_EQ(starts(dst), before);
}

// Source rows 0..1 onto row 1: row 1 is written before it is read as a source, yet row 2
// receives row 1 as it was.
TEST_F(EffectCommandsTest, WholeChannelPasteTakesTheSourcesAsTheyWereAndSkipsControlRows) {
    RawChan& a = row("a");
    RawChan& b = row("b");
    RawChan& c = row("c");
    ChannelSpec s;
    s.key = session.newKey();
    s.name = "trigger";
    s.special = 1;
    RawChan& trigger = *session.addChannel(s);
    rows.push_back(trigger.key);
    RawChan& d = row("d", 0, 12);
    put(a, 2, kLevel, 3);
    put(b, 5, kRampUp, 2, 0, 100);
    put(b, 30, kLevel, 2);
    // Sources 0..1 go onto rows 1..2. b keeps its own starts and gains a's level at 2, and c
    // receives b's ramp and level, not the copy of a just written into b.
    ASSERT_TRUE(cmds.pasteWholeChannels(1, 0, 1)); // the range in either order
    EXPECT_EQ(startCells(b), (std::vector<std::uint32_t>{2, 5, 30}));
    EXPECT_EQ(startCells(c), (std::vector<std::uint32_t>{5, 30}));
    EXPECT_EQ(at(c, 5).E_Cmd, kRampUp);
    // c's ramp covers 5..6 and reaches its end value of 100 at cell 6.
    EXPECT_EQ(c.levels[6], 100.0f);
    EXPECT_FALSE(cmds.copyBox()); // the copy buffer is not involved

    // Rows 1..2 onto row 3: the trigger row is skipped, row d keeps below its own 12 cells.
    ASSERT_TRUE(cmds.pasteWholeChannels(1, 2, 3));
    EXPECT_TRUE(starts(trigger).empty());
    EXPECT_EQ(startCells(d), std::vector<std::uint32_t>{5});
    // Targets past the last row are left out, a source past it is refused.
    ASSERT_TRUE(cmds.pasteWholeChannels(0, 2, 4));
    EXPECT_EQ(startCells(d), (std::vector<std::uint32_t>{2, 5}));
    EXPECT_FALSE(cmds.pasteWholeChannels(0, 5, 0));
    EXPECT_EQ(prompts.messages().back(), kBoxOutside);
    // The target list still includes the trigger row; it is left out when the paste is written.
    EXPECT_EQ(cmds.wholeChannelTargets(0, 2, 3), (std::vector<RawChan*>{&trigger, &d}));
}

TEST_F(EffectCommandsTest, RemoveAllEffectsKeepsProtectedAndPixelPlaneEffects) {
    RawChan& m = channel("member");
    RawChan& p = parentOf("parent", {&m});
    rows.push_back(p.key);
    put(p, 1, kLevel, 3);
    place(m, 1, kLevel, 3);
    EffectData mismatch;
    mismatch.E_Cmd = kLevel;
    mismatch.E_Length = 2;
    mismatch.E_SegmentMismatchEffect = 1;
    place(p, 10, mismatch);
    EffectData label;
    label.E_Cmd = kLevel;
    label.E_Length = 2;
    label.E_SpecialEffect = 1;
    place(p, 20, label);
    EffectData plane;
    plane.E_Cmd = kPixelPlane;
    plane.E_Length = 2;
    place(p, 25, plane);
    p.ChanEffects.set(30, 0x7777); // a start whose record is gone
    // Only the parent's plain level and the effects they stand for are removed. The mismatch,
    // special and pixel-plane effects stay, and the start at 30 with no record is also gone
    // afterwards.
    EXPECT_EQ(cmds.removeAllEffects(0), 2);
    EXPECT_EQ(startCells(p), (std::vector<std::uint32_t>{10, 20, 25}));
    EXPECT_TRUE(starts(m).empty());
    // The removed level covered 1..3.
    EXPECT_EQ(p.levels[2], 0.0f); // rendered whole

    RawChan& pixels = row("pixels");
    pixels.pixelPlane = 1;
    put(pixels, 3, kLevel, 2);
    // On a pixel-plane row nothing is removed, not even a plain level.
    EXPECT_EQ(cmds.removeAllEffects(1), 0);
    EXPECT_EQ(startCells(pixels), std::vector<std::uint32_t>{3});
    // Row index 7 does not exist, so the call removes nothing and returns 0.
    EXPECT_EQ(cmds.removeAllEffects(7), 0); // past the last row
}

TEST_F(EffectCommandsTest, EveryBoxCommandRefusesABoxOutsideTheSequence) {
    std::vector<RawChan*> r;
    for (const char* name : {"a", "b", "c"}) {
        r.push_back(&row(name, 1));
        put(*r.back(), 2, kLevel, 3);
        put(*r.back(), 32, kRampUp, 3, 0, 100);
    }
    // Each command runs against the same three bad boxes, so a new box command only needs an entry
    // here.
    const std::pair<const char*, std::function<void(const SelectionBox&)>> commands[] = {
        {"copy",
         [&](const SelectionBox& b) {
             cmds.copy(b);
         }},
        {"mirror vertical",
         [&](const SelectionBox& b) {
             cmds.mirrorVertical(b);
         }},
        {"mirror horizontal",
         [&](const SelectionBox& b) {
             cmds.mirrorHorizontal(b);
         }},
        {"delete",
         [&](const SelectionBox& b) {
             cmds.deleteBox(b, progress);
         }},
        {"fast delete",
         [&](const SelectionBox& b) {
             cmds.fastDelete(b, false);
         }},
        {"effect colour",
         [&](const SelectionBox& b) {
             cmds.effectColor(b, kBlue);
         }},
        {"fill",
         [&](const SelectionBox& b) {
             cmds.fill(b, 50, kBlue);
         }},
        {"chase vertical",
         [&](const SelectionBox& b) {
             cmds.chaseVertical(b, kRed, kBlue);
         }},
        {"chase horizontal",
         [&](const SelectionBox& b) {
             cmds.chaseHorizontal(b, kRed, kBlue, true, false);
         }},
        {"remove chase",
         [&](const SelectionBox& b) {
             cmds.removeChase(b);
         }},
        {"clip right",
         [&](const SelectionBox& b) {
             cmds.groupAction(GroupAction::ClipRight, b);
         }},
        {"fill right",
         [&](const SelectionBox& b) {
             cmds.groupAction(GroupAction::FillRight, b);
         }},
        {"clip left",
         [&](const SelectionBox& b) {
             cmds.groupAction(GroupAction::ClipLeft, b);
         }},
        {"fill left",
         [&](const SelectionBox& b) {
             cmds.groupAction(GroupAction::FillLeft, b);
         }},
        {"move group",
         [&](const SelectionBox& b) {
             cmds.moveGroup(b, 2);
         }},
        {"chase group",
         [&](const SelectionBox& b) {
             cmds.chaseGroup(b, BoxCorner::BottomRight, 2);
         }},
    };
    // The store digest and each row's start map are snapshots taken before any command runs, and
    // every refusal must leave both unchanged.
    const test::StoreDigest store0 = test::digestOf(store);
    std::vector<CellKeys> keys0;
    for (RawChan* c : r)
        keys0.push_back(c->ChanEffects);
    // Past the last row, past the last cell (the sequence has 40), and drawn backwards.
    for (const SelectionBox box :
         {SelectionBox{0, 3, 0, 5}, SelectionBox{0, 2, 30, 45}, SelectionBox{2, 0, 0, 5}})
        for (const auto& [name, run] : commands) {
            prompts.clear();
            run(box);
            // Each refusal must post at least one prompt, the last being kBoxOutside. The box is
            // named in the failure text to tell the three cases apart.
            ASSERT_FALSE(prompts.messages().empty()) << name << " " << box.lastRow << "/" << box.lastCell;
            EXPECT_EQ(prompts.messages().back(), kBoxOutside) << name;
            for (std::size_t i = 0; i < r.size(); ++i)
                EXPECT_EQ(r[i]->ChanEffects, keys0[i]) << name;
            EXPECT_EQ(test::digestOf(store), store0) << name;
        }
}

TEST_F(EffectCommandsTest, CopyOfAControlChannelDropsTheMarkOnly) {
    RawChan& a = row("a");
    ChannelSpec s;
    s.key = session.newKey();
    s.name = "trigger";
    s.special = 1;
    rows.push_back(session.addChannel(s)->key);
    put(a, 1, kLevel, 2);
    // The box takes in the trigger row at index 1. The copy still succeeds, with a single message
    // saying the special row was not copied.
    ASSERT_TRUE(cmds.copy({0, 1, 0, 5}));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kSpecialNotCopied)});
    // No copy box is recorded, but row a holds its copied data.
    EXPECT_FALSE(cmds.copyBox());
    EXPECT_TRUE(a.hasCopyArray);
}

TEST_F(EffectCommandsTest, VerticalChaseStepsEachRowAndEndsOnTheEndColour) {
    std::vector<RawChan*> r;
    for (int i = 0; i < 5; ++i) {
        r.push_back(&row("rgb" + std::to_string(i), 1));
        put(*r.back(), 3, kLevel, 2);
    }
    // Red to blue over 5 rows gives 4 steps of 255/4 = 63.75 per channel, truncated. Row 1 gets
    // red 255-63.75 = 191 (0xBF) and blue 63 (0x3F); row 2 gets 127 (0x7F) for both.
    ASSERT_TRUE(cmds.chaseVertical({0, 4, 0, 9}, kRed, kBlue));
    const std::uint32_t expected[] = {0x0000FF, 0x3F00BF, 0x7F007F, 0xBF003F, 0xFF0000};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(at(*r[i], 3).E_RGBcolor, expected[i]) << i;
        // Cell 4 is the level's last cell, so the rendered colour follows the record.
        EXPECT_EQ(r[i]->colors[4], expected[i]) << i;
    }
    EXPECT_FALSE(cmds.chaseVertical({0, 1, 0, 9}, kRed, kBlue)); // fewer than 3 rows
}

TEST_F(EffectCommandsTest, HorizontalChaseGivesEachEffectItsStretchOfTheGradient) {
    RawChan& c = row("rgb", 1);
    put(c, 9, kLevel, 8); // c0 + 4 in a 20-cell box
    // Box cells 5..24 span 19 steps. The effect at 9 sits 4 cells in and is 8 long, so its colours
    // are taken at offsets 4 and 4+8 = 12.
    ASSERT_TRUE(cmds.chaseHorizontal({0, 0, 5, 24}, kRed, kBlue, false, false));
    EffectData e = at(c, 9);
    EXPECT_EQ(e.E_TotalRgbTime, 8u);
    EXPECT_EQ(e.E_OCcolorStart, chaseColor(kRed, kBlue, 4, 19));
    EXPECT_EQ(e.E_OCcolorEnd, chaseColor(kRed, kBlue, 12, 19));
    // Per channel, red is 255 - 4 x 255/19 = 201 (0xC9) and blue is 4 x 255/19 = 53 (0x35).
    EXPECT_EQ(chaseColor(kRed, kBlue, 4, 19), 0x3500C9u); // 255 - 4 x 255/19 = 201.3

    // One cell wide: no slope, no division by zero.
    put(c, 30, kLevel, 3);
    // A one-cell box has a span of 0, so both ends take the start colour.
    ASSERT_TRUE(cmds.chaseHorizontal({0, 0, 30, 30}, kRed, kBlue, false, false));
    e = at(c, 30);
    EXPECT_EQ(e.E_OCcolorStart, kRed);
    EXPECT_EQ(e.E_OCcolorEnd, kRed);

    // Removing the chase clears the run time and both colours to 0.
    ASSERT_TRUE(cmds.removeChase({0, 0, 0, 39}));
    e = at(c, 9);
    EXPECT_EQ(e.E_TotalRgbTime, 0u);
    EXPECT_EQ(e.E_OCcolorStart, 0u);
    EXPECT_EQ(e.E_OCcolorEnd, 0u);
}

TEST_F(EffectCommandsTest, FillCreatesLevelsInTheGapsOfRgbRows) {
    RawChan& c = row("rgb", 1);
    RawChan& plain = row("plain");
    put(c, 2, kLevel, 3); // 2..4
    put(c, 0, kLevel, 5); // starts before the box and covers its first cells, over the one at 2
    // The box covers rows 0..1 and cells 1..9 at level 60. Row c is covered through 4 by its two
    // effects, so a single 5-cell level fills 5..9. The plain row gets nothing.
    cmds.fill({0, 1, 1, 9}, 60, kBlue);
    EXPECT_EQ(startCells(c), (std::vector<std::uint32_t>{0, 2, 5}));
    EXPECT_EQ(at(c, 5).E_Length, 5);
    EXPECT_EQ(at(c, 5).E_LevelValue, 60.0f);
    EXPECT_EQ(at(c, 5).E_RGBcolor, kBlue);
    EXPECT_EQ(c.levels[9], 60.0f);
    EXPECT_TRUE(starts(plain).empty());
}

TEST_F(EffectCommandsTest, GroupActionsClipAndFillToTheBoxEdges) {
    struct Case {
        GroupAction action;
        std::uint32_t start, length; // the row's effect before
        std::uint32_t newStart, newLength;
    } cases[] = {
        {GroupAction::ClipRight, 15, 10, 15, 6}, // ends at 24, box ends at 20
        {GroupAction::FillRight, 12, 3, 12, 9},  // lengthened to end at 20
        {GroupAction::FillRight, 12, 9, 12, 9},  // already reaches c1: left alone
        {GroupAction::ClipLeft, 5, 10, 10, 5},   // cut to start at c0
        {GroupAction::FillLeft, 14, 2, 10, 6},   // moved to c0, longer by as much
        {GroupAction::ClipRight, 12, 3, 12, 3},  // inside the box: nothing
    };
    // Each case clears the rows so its one row is row 0, and the box spans cells 10..20. For
    // example, ClipLeft on 5..14 starts at 10 and keeps 10..14, a length of 5; FillLeft on 14..15
    // moves the start to 10 and grows to 6.
    for (const Case& k : cases) {
        rows.clear();
        RawChan& c = row("r");
        put(c, k.start, kLevel, static_cast<std::uint16_t>(k.length));
        cmds.groupAction(k.action, {0, 0, 10, 20});
        ASSERT_EQ(startCells(c), std::vector<std::uint32_t>{k.newStart}) << int(k.action);
        EXPECT_EQ(at(c, k.newStart).E_Length, k.newLength) << int(k.action);
        // The effect's new last cell must render at full level.
        EXPECT_EQ(c.levels[k.newStart + k.newLength - 1], 100.0f);
    }
}

TEST_F(EffectCommandsTest, ProtectedEffectsAreNeitherMovedNorStretched) {
    RawChan& c = row("r");
    EffectData word;
    word.E_Cmd = kLevel;
    word.E_Length = 3;
    word.E_SpecialEffect = 1;
    place(c, 12, word);
    // Returns the number of effects changed: none, since the special effect is protected.
    EXPECT_EQ(cmds.groupAction(GroupAction::FillRight, {0, 0, 10, 20}), 0);
    // The returned box moves by 4 even though the protected effect stays at 12.
    EXPECT_EQ(cmds.moveGroup({0, 0, 10, 20}, 4).firstCell, 14u);
    EXPECT_EQ(startCells(c), std::vector<std::uint32_t>{12});
}

// The group moves whole or stays whole: never part of it left behind with the box gone on.
TEST_F(EffectCommandsTest, MoveGroupMovesAllOrNone) {
    RawChan& a = row("a");
    RawChan& b = row("b");
    put(a, 10, kLevel, 3);
    put(a, 16, kLevel, 2); // outside the box: blocks a's move of 5
    put(b, 12, kLevel, 4);
    const SelectionBox box{0, 1, 10, 15};
    // An effect would reach another; the box would leave the sequence at either end.
    for (std::int64_t refused : {5, -11, 25}) {
        EXPECT_EQ(cmds.moveGroup(box, refused), box) << refused;
        EXPECT_EQ(startCells(a), (std::vector<std::uint32_t>{10, 16})) << refused;
        EXPECT_EQ(startCells(b), std::vector<std::uint32_t>{12}) << refused;
    }

    // a's effect moves to 12..14 and b's to 14..17. a's effect at 16 lies outside the old box and
    // does not move.
    const SelectionBox moved = cmds.moveGroup(box, 2);
    EXPECT_EQ(moved, (SelectionBox{0, 1, 12, 17}));
    EXPECT_EQ(startCells(a), (std::vector<std::uint32_t>{12, 16}));
    EXPECT_EQ(startCells(b), std::vector<std::uint32_t>{14});
    EXPECT_EQ(b.levels[12], 0.0f);
    EXPECT_EQ(b.levels[17], 100.0f);

    // Up to the last cell: both of a's effects now lie in the box and go along.
    EXPECT_EQ(cmds.moveGroup(moved, 22), (SelectionBox{0, 1, 34, 39}));
    EXPECT_EQ(startCells(a), (std::vector<std::uint32_t>{34, 38}));
    EXPECT_EQ(startCells(b), std::vector<std::uint32_t>{36});
}

TEST_F(EffectCommandsTest, ChaseGroupSpreadsRowsInProportion) {
    std::vector<RawChan*> r;
    for (int i = 0; i < 5; ++i) {
        r.push_back(&row("r" + std::to_string(i)));
        put(*r.back(), 2, kLevel, 2);
    }
    // Bottom-right corner pulled 8 cells: the top row stays, row d moves trunc(d x 8 / 4 + 0.1).
    EXPECT_EQ(cmds.chaseGroup({0, 4, 0, 5}, BoxCorner::BottomRight, 8), 4);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(startCells(*r[i]), std::vector<std::uint32_t>{static_cast<std::uint32_t>(2 + 2 * i)}) << i;

    // Top-left pulled 40: row d above the bottom moves 10 x d; the second row would reach the
    // effect at 34 and stops the spreading there.
    put(*r[1], 34, kLevel, 2);
    // Row 3 moves 10 to 18 and row 2 moves 20 to 26. Row 1 would move 30, from 4 to 34, onto its
    // own effect, so it and the row above stay where they are. The return is 2.
    EXPECT_EQ(cmds.chaseGroup({0, 4, 0, 12}, BoxCorner::TopLeft, 40), 2);
    const std::uint32_t after[] = {2, 4, 26, 18, 10};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(startCells(*r[i]).front(), after[i]) << i;

    // One row high: no slope.
    EXPECT_EQ(cmds.chaseGroup({2, 2, 0, 9}, BoxCorner::TopLeft, 5), 0);
}

TEST_F(EffectCommandsTest, DeleteClearsStartsKeepsMismatchAndRendersTheRowsAgain) {
    RawChan& c = row("a");
    put(c, 8, kLevel, 4); // covers c0
    put(c, 14, kLevel, 2);
    EffectData mismatch;
    mismatch.E_Cmd = kLevel;
    mismatch.E_Length = 2;
    mismatch.E_SegmentMismatchEffect = 1;
    place(c, 17, mismatch);
    put(c, 30, kLevel, 2);
    // The effect at 8..11 reaches into cells 10..20 and is deleted whole. The effect at 14 goes
    // too, the mismatch effect at 17 stays, and the one at 30 lies outside.
    cmds.deleteBox({0, 0, 10, 20}, progress);
    EXPECT_EQ(startCells(c), (std::vector<std::uint32_t>{17, 30}));
    // No levels of the deleted effects stay behind for placements or the outputs.
    EXPECT_EQ(c.levels[9], 0.0f);
    EXPECT_EQ(c.levels[14], 0.0f);
    EXPECT_EQ(c.levels[30], 100.0f);

    // Deletes the effect covering cell 31, which starts at 30.
    EXPECT_TRUE(cmds.deleteOne(0, 31));
    EXPECT_EQ(startCells(c), std::vector<std::uint32_t>{17});
    EXPECT_EQ(c.levels[30], 0.0f);
    // No effect covers cell 2, so the call returns false.
    EXPECT_FALSE(cmds.deleteOne(0, 2));
}

TEST_F(EffectCommandsTest, FastDeleteAsksAndClearsMembersToo) {
    RawChan& m = channel("member");
    RawChan& p = parentOf("parent", {&m});
    rows.push_back(p.key);
    place(p, 5, kLevel, 2);
    place(m, 5, kLevel, 2);
    prompts.queueAnswer(Answer::No);
    // With the question answered No, nothing is deleted and the member keeps its start.
    EXPECT_FALSE(cmds.fastDelete({0, 0, 0, 9}, true));
    EXPECT_EQ(prompts.entries().back().text, kFastDeleteQuestion);
    EXPECT_EQ(starts(m).size(), 1u);
    // Without asking, both the parent row and its member are cleared.
    EXPECT_TRUE(cmds.fastDelete({0, 0, 0, 9}, false));
    EXPECT_TRUE(starts(p).empty());
    EXPECT_TRUE(starts(m).empty());
}

TEST_F(EffectCommandsTest, EffectColourAndChannelColourTouchRgbRowsOnly) {
    RawChan& rgb = row("rgb", 1);
    RawChan& plain = row("plain");
    put(rgb, 1, kLevel, 2);
    put(plain, 1, kLevel, 2);
    // The box covers both rows, but only the colour row's effect takes the colour, and it renders
    // on cell 2.
    cmds.effectColor({0, 1, 0, 5}, kBlue);
    EXPECT_EQ(at(rgb, 1).E_RGBcolor, kBlue);
    EXPECT_EQ(rgb.colors[2], kBlue);
    EXPECT_EQ(at(plain, 1).E_RGBcolor, 0u);
    // The colour goes to the colour row in the box and also to row 1, the clicked row, even though
    // that row is plain.
    cmds.channelColor(1, kRed, SelectionBox{0, 1, 0, 5});
    EXPECT_EQ(rgb.color, kRed);
    EXPECT_EQ(plain.color, kRed); // the clicked row itself
}

TEST(EffectMenu, ItemsNeedWhatTheyActOn) {
    auto enabled = [](const EffectMenuContext& c) {
        std::vector<std::string_view> out;
        for (const EffectMenuItem& i : effectMenuItems(c))
            if (i.enabled)
                out.push_back(i.text);
        return out;
    };
    using V = std::vector<std::string_view>;
    // With nothing clicked or selected, only four of the 20 items are enabled.
    EXPECT_EQ(enabled({}), (V{kMenuToolBar, kMenuHome, kMenuEnd, kMenuLabels}));
    EffectMenuContext click;
    click.effectAtClick = true;
    click.rgbRowAtClick = true;
    EXPECT_EQ(enabled(click),
              (V{kMenuToolBar, kMenuModify, kMenuChannelColor, kMenuDeleteOne, kMenuHome, kMenuEnd, kMenuLabels}));
    EffectMenuContext twoRows = click;
    twoRows.box = SelectionBox{0, 1, 0, 5};
    const V boxItems{
        kMenuToolBar,        kMenuModify,           kMenuChannelColor, kMenuEffectColor, kMenuChaseHorizontal,
        kMenuRemoveChase,    kMenuGroupAction,      kMenuFill,         kMenuCopy,        kMenuPaste,
        kMenuMirrorVertical, kMenuMirrorHorizontal, kMenuHome,         kMenuEnd,         kMenuLabels,
        kMenuFastDelete};
    // A two-row box enables the box commands but not delete-one.
    EXPECT_EQ(enabled(twoRows), boxItems); // no delete-one with a box; vertical chase needs 3 rows
    EffectMenuContext threeRows = twoRows;
    threeRows.box->lastRow = 2;
    // A third row adds exactly one item, the vertical chase, which needs at least 3 rows.
    EXPECT_EQ(enabled(threeRows).size(), boxItems.size() + 1);
    EXPECT_EQ(effectMenuItems({}).size(), 20u);
    EffectMenuContext trigger;
    trigger.triggerRowAtClick = true;
    // A trigger row under the click enables only the trigger item beyond the always-on items.
    EXPECT_EQ(enabled(trigger), (V{kMenuToolBar, kMenuHome, kMenuEnd, kMenuTrigger, kMenuLabels}));
    EffectMenuContext dragging;
    dragging.dragOrPreviewEditing = true;
    // While dragging or editing a preview, the labels item is turned off as well, leaving three
    // items.
    EXPECT_EQ(enabled(dragging), (V{kMenuToolBar, kMenuHome, kMenuEnd})) << "no label import during a drag";
}

} // namespace
} // namespace vxo
