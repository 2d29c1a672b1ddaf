/*
 * Drives GridEditor, which runs each grid command through an undo history, over three RGB rows
 * holding a few effects. A parameterised suite runs each command once and checks three things: it
 * records exactly one step, it reports the cells it changed, and undo restores what the rows show
 * while redo brings the result back. Further tests check that refused commands record nothing.
 * They also check that a move gesture blocks other edits and undo until endGesture makes it one
 * step. Last, edits recorded during a row press join the press's step until endDrag.
 */
#include "editor/GridEditor.h"
#include "EditorFixture.h"
#include "editor/EffectCommands.h"

#include <functional>
#include <map>
#include <string>

#include <gtest/gtest.h>

namespace vxo {
namespace {

constexpr std::uint32_t kRed = 0x0000FF; // 0x00BBGGRR
constexpr std::uint32_t kBlue = 0xFF0000;

// Three RGB rows with a few effects; every command goes through the one editing call.
class GridEditorTest : public test::EditorFixture {
protected:
    // rows is declared before editor, and members are built in declaration order, so the vector
    // exists when editor is constructed from it; SetUp fills it afterwards.
    std::vector<GuidKey> rows;
    GridEditor editor{session, store, rows};

    void SetUp() override {
        EditorFixture::SetUp();
        for (const char* name : {"a", "b", "c"}) {
            RawChan& c = channel(name, 1);
            rows.push_back(c.key);
        }
        // Row 0 has a ramp up on 2..5 and a level on 10..12, row 1 a ramp down on 5..10, and row 2
        // a level on 20..21. The cells named in the cases below refer to these.
        put(row(0), 2, kRampUp, 4);
        put(row(0), 10, kLevel, 3);
        put(row(1), 5, kRampDown, 6);
        put(row(2), 20, kLevel, 2);
        // Rendering here gives the levels and colours that the first shown() call records as the
        // starting state.
        for (std::uint32_t r = 0; r < 3; ++r)
            editor.renderer().renderChannel(row(r));
    }
    RawChan& row(std::uint32_t r) { return *editor.commands().row(r); }
    void put(RawChan& c, std::uint32_t cell, std::uint16_t cmd, std::uint16_t length) {
        EffectData e;
        e.E_Cmd = cmd;
        e.E_Length = length;
        e.E_StartValue = cmd == kRampDown ? 100 : 0;
        e.E_EndValue = cmd == kRampDown ? 0 : 100;
        e.E_LevelValue = 80;
        e.E_RGBcolor = kRed;
        place(c, cell, e);
    }

    // What the grid shows of the rows: each effect by cell with its record, and the levels and
    // colours rendered from them. Records nothing points at (left for the purge) do not count.
    struct RowState {
        std::map<std::uint32_t, EffectData> effects;
        std::vector<float> levels;
        std::vector<std::uint32_t> colors;
        std::uint32_t color = 0;
        bool operator==(const RowState&) const = default;
    };
    std::vector<RowState> shown() {
        std::vector<RowState> out;
        for (std::uint32_t r = 0; r < rows.size(); ++r) {
            RowState s;
            row(r).ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) {
                EffectData e = store.readEffect(key).value_or(EffectData{});
                e.E_Guid = 0; // a redo may place the same effect under another key
                s.effects[cell] = e;
            });
            s.levels = row(r).levels;
            s.colors = row(r).colors;
            s.color = row(r).color;
            out.push_back(std::move(s));
        }
        return out;
    }
    // True when some touched entry names the row's channel and its inclusive cell range holds the
    // cell.
    bool touches(const EditResult& r, std::uint32_t rowIndex, std::uint32_t cell) {
        for (const TouchedChannel& t : r.touched)
            if (t.channel == rows[rowIndex] && t.firstCell <= cell && cell <= t.lastCell)
                return true;
        return false;
    }
};

// One grid command under test: run performs it through the editor, and row and cell name a place
// the command must report as touched.
struct CommandCase {
    const char* name;
    std::function<EditOutcome(GridEditor&, Progress&)> run;
    std::uint32_t row, cell; // one cell the command changes
};

class GridEditorCommandTest : public GridEditorTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(GridEditorCommandTest, RecordsOneStepThatUndoesToTheShownState) {
    const auto before = shown();
    const auto done = GetParam().run(editor, progress);
    ASSERT_TRUE(done.has_value());
    ASSERT_NE(done->step, nullptr) << "the command changed nothing";
    // The returned step is the one the history recorded last, and it is the only one there.
    EXPECT_EQ(done->step, editor.history().lastRecorded());
    EXPECT_EQ(editor.history().depth(), 1u);
    EXPECT_TRUE(touches(*done, GetParam().row, GetParam().cell));
    const auto after = shown();
    // If the command left the shown rows unchanged, the undo and redo checks below would prove
    // nothing.
    ASSERT_NE(after, before);

    const auto undone = editor.undo();
    ASSERT_TRUE(undone.has_value());
    // Undo reports the same touched channels and cells as the command did.
    EXPECT_EQ(undone->touched, done->touched);
    EXPECT_EQ(shown(), before);
    ASSERT_TRUE(editor.redo().has_value());
    EXPECT_EQ(shown(), after);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, GridEditorCommandTest,
    ::testing::Values(
        CommandCase{"Paste",
                    [](GridEditor& e, Progress&) {
                        // Boxes here are rows first, then cells. This copies row 0, cells 2..5,
                        // which hold the ramp, and pastes it onto row 2 at cell 30.
                        e.commands().copy({0, 0, 2, 5});
                        return e.paste(2, 30);
                    },
                    2, 30},
        CommandCase{"DeleteBox",
                    [](GridEditor& e, Progress& p) {
                        // Rows 0..1, cells 0..12 take in both of row 0's effects and row 1's ramp
                        // down, which starts at 5.
                        return e.deleteBox({0, 1, 0, 12}, p);
                    },
                    1, 5},
        CommandCase{"DeleteOne", [](GridEditor& e, Progress&) { return e.deleteOne(0, 11); }, 0, 10},
        CommandCase{"EffectColour",
                    [](GridEditor& e, Progress&) {
                        // Every row over cells 0..39 is recoloured blue; row 2's level at 20 is
                        // among the changes.
                        return e.effectColor({0, 2, 0, 39}, kBlue);
                    },
                    2, 20},
        CommandCase{"Fill",
                    [](GridEditor& e, Progress&) {
                        // Row 2 holds no effect on cells 0..5, so the fill writes new light at
                        // level 50.
                        return e.fill({2, 2, 0, 5}, 50.0f, kBlue);
                    },
                    2, 0},
        CommandCase{"Mirror",
                    [](GridEditor& e, Progress&) {
                        // Row 0 cells 0..19 contain both of its effects whole; the refused case
                        // below starts the box at 3 instead.
                        return e.mirrorHorizontal({0, 0, 0, 19});
                    },
                    0, 2},
        CommandCase{"Chase",
                    [](GridEditor& e, Progress&) {
                        // Three rows here; the same call over two rows is refused below.
                        return e.chaseVertical({0, 2, 0, 39}, kRed, kBlue);
                    },
                    1, 5},
        CommandCase{"RemoveAll", [](GridEditor& e, Progress&) { return e.removeAllEffects(0, 1); }, 1, 5},
        CommandCase{"Place",
                    [](GridEditor& e, Progress&) {
                        // A four-cell level of 40 on 30..33 of row 1, where the row is empty.
                        return e.placeEffect(*e.commands().row(1), 30, 4, kLevel, kBlue, 40.0f);
                    },
                    1, 31},
        CommandCase{"ChannelColour",
                    [](GridEditor& e, Progress&) { return e.channelColor(1, kBlue, std::nullopt); }, 1, 0}),
    [](const ::testing::TestParamInfo<CommandCase>& param) { return std::string(param.param.name); });

TEST_F(GridEditorTest, ARefusedCommandRecordsNothing) {
    const std::pair<const char*, std::function<EditOutcome()>> cases[] = {
        {"paste with nothing copied",
         [&] {
             return editor.paste(1, 0);
         }},
        {"box outside the sequence",
         [&] {
             return editor.deleteBox({0, 1, 30, 45}, progress);
         }},
        {"vertical chase of two rows",
         [&] {
             return editor.chaseVertical({0, 1, 0, 9}, kRed, kBlue);
         }},
        {"mirror of part of an effect",
         [&] {
             // The box starts at 3, inside row 0's ramp on 2..5.
             return editor.mirrorHorizontal({0, 0, 3, 19});
         }},
        {"no row",
         [&] {
             // There are only rows 0..2.
             return editor.removeAllEffects(7, 9);
         }},
    };
    const auto before = shown();
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        const auto outcome = run();
        ASSERT_FALSE(outcome.has_value());
        EXPECT_EQ(outcome.error(), EditError::Refused);
        // After each refusal the history has nothing to undo and the rows look as before.
        EXPECT_FALSE(editor.history().canUndo());
        EXPECT_EQ(shown(), before);
    }
    // Undo on an empty history fails with Nothing, an error distinct from Refused.
    EXPECT_EQ(editor.undo().error(), EditError::Nothing);
}

TEST_F(GridEditorTest, AGestureHoldsOtherEditsBackAndEndsAsOneStep) {
    editor.beginMove({0, 1, 0, 12});
    // While the move gesture is open, other commands and undo both fail with Busy instead of
    // changing the rows.
    EXPECT_EQ(editor.deleteBox({0, 1, 0, 12}, progress).error(), EditError::Busy);
    EXPECT_EQ(editor.undo().error(), EditError::Busy);
    // Moves add up: the box at cell 0 moved by 3 starts at 3, and the next move by 2 brings the
    // total shift to 5.
    const SelectionBox moved = editor.moveGroupBy(3);
    EXPECT_EQ(moved.firstCell, 3u);
    editor.moveGroupBy(2);
    // endGesture folds both moves into a single history step.
    const auto done = editor.endGesture();
    ASSERT_TRUE(done.has_value());
    ASSERT_NE(done->step, nullptr);
    EXPECT_EQ(editor.history().depth(), 1u);
    EXPECT_TRUE(touches(*done, 0, 7));  // the ramp now starts at 2 + 5
    EXPECT_TRUE(touches(*done, 1, 10)); // and the other row's ramp at 5 + 5
    EXPECT_TRUE(editor.undo().has_value());
    // Undo puts row 0's ramp back at cell 2.
    EXPECT_NE(row(0).ChanEffects.at(2), GuidKey{0});
}

TEST_F(GridEditorTest, APressOnARowIsOneStepWithWhatTheGridDidMeanwhile) {
    editor.beginDrag(2);
    RawChan* c = &row(2);
    // The edit runs through record while the press on row 2 is still open.
    const auto placed = editor.record("Place", std::span<RawChan* const>(&c, 1), [&] {
        put(*c, 30, kLevel, 2);
        return true;
    });
    ASSERT_TRUE(placed.has_value());
    // Joined to the press's step, kept when that ends: the channel may have changed anywhere.
    EXPECT_EQ(placed->step, nullptr);
    EXPECT_EQ(placed->channels(), std::vector<GuidKey>{rows[2]});
    // The whole channel counts as touched, so cell 0, far from the new effect at 30, is included.
    EXPECT_TRUE(touches(*placed, 2, 0));
    // Nothing is undoable yet; the step is recorded when endDrag closes the press.
    EXPECT_FALSE(editor.history().canUndo());

    const auto done = editor.endDrag();
    ASSERT_TRUE(done.has_value());
    ASSERT_NE(done->step, nullptr);
    EXPECT_EQ(done->step->description, "Drag Effect");
    EXPECT_EQ(editor.history().depth(), 1u);
    EXPECT_TRUE(touches(*done, 2, 30));
    // A second endDrag has no press to close and fails with Nothing.
    EXPECT_EQ(editor.endDrag().error(), EditError::Nothing);
}

} // namespace
} // namespace vxo
