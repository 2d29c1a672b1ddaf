/*
 * Checks the helpers the grid draws with: scaling a colour by a level, listing the effects a row
 * shows in a visible cell range, the hover text of an effect, and the time ruler's ticks, labels
 * and play-mark and loop-end rules. The row and hover tests use EditorFixture's channels and
 * store, while the colour and ruler tests build their inputs directly. Times are cells multiplied
 * by a resolution counted in 25 ms units, so 2 units make 50 ms per cell.
 */
#include "EditorFixture.h"
#include "editor/GridCells.h"
#include "editor/TimeRuler.h"

namespace vxo::test {
namespace {

TEST(GridCells, ARampFromZeroShowsBlackThenScaledColours) {
    EffectData ramp;
    ramp.E_Cmd = kRampUp;
    ramp.E_Length = 5;
    ramp.E_StartValue = 0;
    ramp.E_EndValue = 100;
    std::vector<float> levels(5);
    writeLevels(levels, ramp, 0, 5);
    // With a 0 to 100 ramp over five cells, each expected blue byte is 255 scaled by the cell's
    // level and rounded down. A quarter of the way gives 63 (0x3F), half gives 127 (0x7F), and the
    // first cell, at level 0, is black.
    const std::uint32_t expected[] = {0x000000, 0x00003F, 0x00007F, 0x0000BF, 0x0000FF};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(levelScaledColor(0x0000FF, levels[i]), expected[i]) << i;
    // Levels are clamped: above 100 the colour comes back unchanged, and below 0 the result is
    // black.
    EXPECT_EQ(levelScaledColor(0x804020, 150.0f), 0x804020u);
    EXPECT_EQ(levelScaledColor(0xFFFFFF, -1.0f), 0u);
}

class RowEffectsTest : public EditorFixture {};

TEST_F(RowEffectsTest, EffectsOfAVisibleRangeAndTheMissingOnes) {
    RawChan& c = channel("row");
    place(c, 2, kLevel, 6);  // begun left of the range, still covering it
    place(c, 12, kLevel, 8); // runs past the range
    c.ChanEffects.set(20, 999); // no such record
    place(c, 30, kLevel, 2);    // beyond the range
    EffectLooks looks(store);
    std::vector<RowEffect> out;
    std::vector<std::uint32_t> missing;
    // The visible range is cells 5 to 24. The effect at 2 covers 2..7 and is listed with first
    // clipped to 5 while start stays 2. The one at 12 covers 12..19. The key at 20 has no record,
    // so it goes into missing instead of out. The effect at 30 lies outside the range and is not
    // listed.
    rowEffects(c, looks, 5, 24, out, missing);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::tie(out[0].start, out[0].first, out[0].last), std::make_tuple(2u, 5u, 7u));
    EXPECT_EQ(std::tie(out[1].start, out[1].first, out[1].last), std::make_tuple(12u, 12u, 19u));
    EXPECT_EQ(missing, std::vector<std::uint32_t>{20});

    // On a channel named Trigger built with these arguments, an effect is shown as ten cells
    // whatever its length. The one at 35 would reach 44 and is cut at 39, the last cell here.
    RawChan& trigger = channel("Trigger", 0, 0, 0, 1);
    place(trigger, 35, kLevel, 1);
    // The test clears missing itself; out holds only the new result afterwards, as its size of 1
    // shows.
    missing.clear();
    rowEffects(trigger, looks, 0, 100, out, missing); // 10 cells, cut at the channel's last
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].last, 39u);
}

TEST_F(RowEffectsTest, HoverTexts) {
    RawChan& rgb = channel("arch", 1);
    EffectData e = session.newEffect();
    e.E_Cmd = kLevel;
    e.E_Length = 4;
    e.E_LevelValue = 80;
    e.setName("Arch");
    rgb.colors[10] = 0x030201;
    rgb.colors[13] = 0x0000FF;
    // Two 25 ms units per cell make 50 ms, so cell 10 starts at 0.500 s and 4 tics last 0.200 s.
    session.document().h_Resolution25MsecUnits = 2;
    // The start colour is the channel's colour at cell 10 and the end colour is the one at cell
    // 13, the effect's last cell. Read as 0x00BBGGRR, 0x030201 prints R 1 G 2 B 3.
    EXPECT_EQ(effectDescription(e, rgb, 10, session.document()),
              "Control Name = Arch\r\nID = " + std::to_string(e.E_Guid) +
                  "\r\n\r\nLevel Intensity\r\nLevel = 80\r\n\r\nStarting at 0.500 Seconds\r\nOver 4 Tics or "
                  "0.200 Seconds\r\nStart Color: R 1 G 2 B 3\r\nEnd Color R 255 G 0 B 0");
    e.E_Cmd = kRampDown;
    e.E_StartValue = 100;
    e.E_EndValue = 0;
    RawChan& plain = channel("plain");
    // A channel without per-cell colours leaves both colour fields empty after their labels. A
    // ramp prints starting and ending levels in place of a single Level line.
    EXPECT_EQ(effectDescription(e, plain, 0, session.document()),
              "Control Name = Arch\r\nID = " + std::to_string(e.E_Guid) +
                  "\r\n\r\nRamp Down\r\nStarting Level = 100\r\nEnding Level = 0\r\nStarting at 0.000 "
                  "Seconds\r\nOver 4 Tics or 0.200 Seconds\r\nStart Color: \r\nEnd Color ");
    e.E_Cmd = kSpecific;
    // kSpecific yields only the not-found text, with no name or timing lines.
    EXPECT_EQ(effectDescription(e, plain, 0, session.document()), "Control Command Not Found");
}

TEST(TimeRuler, TicksAndLabels) {
    struct Case {
        std::uint32_t cell;
        std::uint16_t grid;
        RulerTick tick;
        const char* label;
    };
    // At 2 units, cells 1200 and 1190 are 60 s and 59.5 s; a minutes prefix appears only from one
    // minute on. At 4 units, 650 cells are 65 s. At 1 unit, cell 16 (0.4 s) is labelled, cell 12
    // gets a 0.4 tick and cell 10 a 0.2 tick.
    const Case cases[] = {
        {1200, 2, {0.6, true}, "1:  0.0"}, {1190, 2, {0.6, true}, "59.5"}, {1195, 2, {0.4, false}, ""},
        {1197, 2, {0.2, false}, ""},       {16, 1, {0.6, true}, "0.4"},    {12, 1, {0.4, false}, ""},
        {10, 1, {0.2, false}, ""},         {650, 4, {0.6, true}, "1:  5.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rulerTick(c.cell, c.grid), c.tick) << c.cell;
        // Only labelled ticks carry text, so the label is checked just for those.
        if (c.tick.labelled) {
            EXPECT_EQ(rulerLabel(c.cell, c.grid), c.label) << c.cell;
        }
    }
    // The mark text has no padding: 1210 cells of 50 ms is 60.5 s, printed as 1:0.5.
    EXPECT_EQ(markTimeText(1210, 2), "1:0.5");
}

TEST(TimeRuler, PlayMarkAndLoopEnd) {
    MyDocument doc;
    // A fresh document has no play mark, so its text is empty and a loop end cannot be set.
    EXPECT_EQ(playMarkText(doc), "");
    EXPECT_EQ(setLoopEnd(doc, 50), std::nullopt); // no play mark: nothing happens
    EXPECT_EQ(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, 0u);
    setPlayMark(doc, 40);
    // 40 cells print as 2.000 s, so a default document runs at 50 ms per cell.
    EXPECT_EQ(playMarkText(doc), "2.000 Secs");
    // A loop end on the mark's own cell or before it is refused with kLoopBeforeStart, and the
    // stored loop end stays 0.
    for (std::uint32_t refused : {40u, 10u}) {
        EXPECT_EQ(setLoopEnd(doc, refused), kLoopBeforeStart);
        EXPECT_EQ(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, 0u);
    }
    EXPECT_EQ(setLoopEnd(doc, 41), std::nullopt);
    EXPECT_EQ(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, 41u);
    setPlayMark(doc, 60); // a new play mark clears the loop end
    EXPECT_EQ(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, 0u);
    // The first cell is a play mark like any other.
    setPlayMark(doc, 0);
    EXPECT_EQ(playMarkText(doc), "0.000 Secs");
    EXPECT_EQ(setLoopEnd(doc, 0), kLoopBeforeStart);
    EXPECT_EQ(setLoopEnd(doc, 8), std::nullopt);
    EXPECT_EQ(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, 8u);
}

} // namespace
} // namespace vxo::test
