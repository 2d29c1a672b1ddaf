/*
 * Tests the editor's undo history by wrapping edits in UndoStack::perform or a scoped
 * UndoStack::Recording, then comparing snapshots of the sequence taken before and after each undo
 * and redo. The fixture's state() snapshot holds each channel's cell keys, levels, per-cell
 * colours and colour, plus only the effect records those keys name. An undone add can leave its
 * record in the store without making two snapshots differ. Channels passed through row() form the
 * row list that EffectCommands and CustomGroupRunner use to turn row indices into channels. The
 * tests cover single steps, grid gestures, trigger edits, reverting a recording in progress, the
 * depth limit, a long random command run and an undone add that outlives a save and reopen.
 */
#include "editor/UndoStack.h"
#include "EditorFixture.h"
#include "Overlaps.h"
#include "channels/DisplayGroups.h"
#include "editor/CustomGroups.h"
#include "editor/EffectCommands.h"
#include "editor/EffectEditor.h"
#include "editor/GridEditing.h"
#include "editor/Mirror.h"
#include "editor/Ranmar.h"
#include "audio/SongFiles.h"
#include "seqfile/SequenceFile.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

namespace vxo {
namespace {

// One channel's part of a snapshot; the defaulted == compares every field, so a change to any cell
// key, level, cell colour or the channel colour makes two images differ.
struct ChannelImage {
    GuidKey key;
    CellKeys keys;
    std::vector<float> levels;
    std::vector<std::uint32_t> colors;
    std::uint32_t color;
    bool operator==(const ChannelImage&) const = default;
};

// Both vectors compare element by element in order, so two snapshots are equal only if channels
// and records also come in the same order.
struct State {
    std::vector<EffectData> records;
    std::vector<ChannelImage> channels;
    bool operator==(const State&) const = default;
};

class UndoStackTest : public test::EditorFixture {
protected:
    // Channel keys in grid row order; each row() call appends, so the first channel registered is
    // row 0.
    std::vector<GuidKey> rows;
    // The third argument caps the steps kept (see OldestStepsGoPastTheDepth); 1000 is above the
    // 600 commands of the random run, so no step is dropped there.
    UndoStack undo{session, store, 1000};
    // Members initialise in declaration order, so rows exists before cmds and groups are built
    // with it.
    EffectCommands cmds{session, store, renderer, rows};
    Ranmar rng;
    CustomGroupRunner groups{session, store, renderer, rows, rng};

    // Returns the same channel, so it can wrap channel() or parentOf() where a test also wants the
    // reference.
    RawChan& row(RawChan& c) {
        rows.push_back(c.key);
        return c;
    }
    // The channels and the records their cells name (an undone add leaves its record behind
    // for the purge).
    State state() {
        State s;
        std::set<GuidKey> named;
        for (std::size_t i = 0; i < session.channels().size(); ++i) {
            const RawChan& c = session.channels()[i];
            s.channels.push_back({c.key, c.ChanEffects, c.levels, c.colors, c.color});
            // Collect every key any cell names, so the record filter below keeps exactly the
            // records still in use.
            for (std::size_t k = 0; k < c.ChanEffects.count(); ++k)
                named.insert(c.ChanEffects.entry(k).key);
        }
        store.forEachEffect([&](const EffectData& e) {
            if (named.contains(e.E_Guid))
                s.records.push_back(e);
            return true;
        });
        return s;
    }
    // Counts every record in the store, named or not, unlike state(); this shows records that
    // remain after their keys are gone.
    std::size_t recordCount() {
        std::size_t n = 0;
        store.forEachEffect([&](const EffectData&) {
            ++n;
            return true;
        });
        return n;
    }
};

TEST_F(UndoStackTest, UndoAndRedoRestoreRecordsKeysMirrorsAndLevels) {
    RawChan& m1 = channel("m1");
    RawChan& m2 = channel("m2");
    // Only the parent is a row; m1 and m2 are still session channels, so state() covers their
    // cells and levels too.
    RawChan& p = row(parentOf("parent", {&m1, &m2}));
    const State start = state();
    // The lambda reports whether newEffect made a record, and the test needs perform's result to
    // be true.
    const auto made = undo.perform("Add Level", {&p}, [&] {
        // A Level effect at cell 4 with length 6 covers cells 4 to 9, so after mirrorAdd member m2
        // reads 100 at cell 5.
        auto e = newEffect(session, store, kLevel, p, 4, 6, 0);
        mirrorAdd(session, store, p, 4, *e);
        renderer.renderCell(p, 4);
        return e.has_value();
    });
    ASSERT_TRUE(made);
    const State added = state();
    ASSERT_EQ(added.records.size(), 3u); // the parent's and one per member
    EXPECT_EQ(m2.levels[5], 100.0f);
    EXPECT_EQ(undo.undoDescription(), "Add Level");

    // undo() gives a result that tests true when a step was taken, and nullptr when the history is
    // empty.
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(state(), start);
    EXPECT_EQ(recordCount(), 3u); // the keys went; the records wait for the purge
    EXPECT_TRUE(undo.canRedo());
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(state(), added);

    // A recording that changes nothing keeps no step; a new edit drops what could be redone.
    undo.perform("Nothing", {&p}, [] {});
    // Still one step: the empty recording added nothing.
    EXPECT_EQ(undo.depth(), 1u);
    ASSERT_TRUE(undo.undo());
    // Row 0 is p, the only row, so channelColor changes p's colour; this new step discards the
    // undone Add Level.
    undo.perform("Colour", {&p}, [&] { cmds.channelColor(0, 0x123456, std::nullopt); });
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(p.color, 0x123456u);
    // Clearing leaves nothing to undo, so undo() gives nullptr.
    undo.clear();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_EQ(undo.undo(), nullptr);
}

// The grid's own edits (placing into a box, dragging to move or resize) are recorded by
// wrapping them the same way.
TEST_F(UndoStackTest, WrapsTheGridsPlaceMoveAndResize) {
    RawChan& a = row(channel("a"));
    RawChan& b = row(channel("b", 1));
    // The grid's rows follow the same order, so a is grid row 0 and b row 1.
    grid.rows = rows;
    // states[k] is the snapshot after k recorded steps, starting with the snapshot before any
    // step.
    std::vector<State> states{state()};
    undo.perform("Place", {&a, &b}, [&] {
        placeEffects(session, store, renderer, grid, GridBox{2, 6, 0, 1}, kLevel, PlaceColor::Channel, 0);
    });
    states.push_back(state());
    undo.perform("Move", {&a}, [&] {
        moveEffect(session, store, renderer, a, 2, 10);
        endEffectDrag(renderer, a);
    });
    states.push_back(state());
    undo.perform("Resize", {&b}, [&] { resizeEffect(session, store, renderer, b, 2, 12); });
    states.push_back(state());
    ASSERT_EQ(undo.depth(), 3u);
    EXPECT_EQ(a.levels[12], 100.0f);
    EXPECT_EQ(b.levels[12], 100.0f);
    // Walks back through the steps: with four snapshots k runs 3, 2, 1, and each undo must restore
    // states[k - 1].
    for (std::size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(state(), states[k - 1]) << k;
    }
    // Redo until it reports nothing left; all three steps must come back to the last snapshot.
    while (undo.redo()) {
    }
    EXPECT_EQ(state(), states.back());
}

// Work outside the history (a display group's refresh of its segment parents) between an edit
// and its undo keeps what it did to other cells.
TEST_F(UndoStackTest, UndoPutsBackOnlyTheCellsTheStepChanged) {
    RawChan& a = row(channel("a"));
    undo.perform("Add", {&a}, [&] { newEffect(session, store, kLevel, a, 3, 2, 0); });
    // Captured before the undo so the redo can be checked to restore the same key, not a fresh
    // one.
    const GuidKey added = a.ChanEffects.at(3);
    // Placed outside any recording, so no step holds this effect; the undo must leave it at cell
    // 20.
    const GuidKey outside = place(a, 20, kLevel, 2);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(starts(a), (std::vector<std::pair<std::uint32_t, GuidKey>>{{20, outside}}));
    ASSERT_TRUE(undo.redo());
    EXPECT_EQ(starts(a), (std::vector<std::pair<std::uint32_t, GuidKey>>{{3, added}, {20, outside}}));
}

// A trigger edit changes the trigger list and a Trigger channel's cell together: one step,
// which clears what could be redone like any other edit.
TEST_F(UndoStackTest, TriggerEditsAreStepsAndClearRedo) {
    RawChan& t = row(channel("t"));
    // Leaves one undone step so the trigger edits can show whether they keep or clear redo.
    undo.perform("Other", {&t}, [&] { newEffect(session, store, kLevel, t, 30, 2, 0); });
    ASSERT_TRUE(undo.undo());
    ASSERT_TRUE(undo.canRedo());
    TriggerList& list = session.tables().triggers;
    const TriggerList before = list;
    const std::vector<RawChan*> channels{&t};
    auto edit = [&](const std::function<void()>& change) {
        // The recording lives only for this lambda; the step is kept, or not, when r goes out of
        // scope after change() runs.
        UndoStack::Recording r(undo, "Trigger Event", channels);
        // Adds the trigger list to what the recording watches, alongside the channel cells.
        r.addTriggers();
        change();
    };
    edit([] {}); // "OK" with nothing changed: no step, redo kept
    EXPECT_TRUE(undo.canRedo());
    edit([&] {
        TriggerEvent e;
        e.key = 77;
        e.eventName = "Go";
        list.append(e);
        // The cell holds the trigger's key, 77, so undo must take back both the list entry and the
        // cell together.
        t.ChanEffects.set(5, 77);
    });
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.depth(), 1u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(list, before);
    EXPECT_EQ(t.ChanEffects.at(5), 0u);
    ASSERT_TRUE(undo.redo());
    ASSERT_TRUE(list.find(77));
    EXPECT_EQ(t.ChanEffects.at(5), 77u);
    edit([&] { list.clear(); }); // a trigger removed in the editor, its key left in the cell
    // Undoing the removal brings back the entry with key 77.
    ASSERT_TRUE(undo.undo());
    EXPECT_TRUE(list.find(77));
}

// A gesture shows each try from where it began and leaves one step.
TEST_F(UndoStackTest, RevertTakesBackARecordingInProgress) {
    RawChan& a = row(channel("a"));
    const GuidKey first = place(a, 2, kLevel, 3);
    // Rendering first makes the levels in the start snapshot match the placed effect, so revert
    // and undo are compared against rendered levels.
    renderer.renderChannel(a);
    const State start = state();
    {
        const std::vector<RawChan*> channels{&a};
        UndoStack::Recording r(undo, "Chase", channels);
        for (std::uint32_t to : {6u, 9u}) {
            // Each revert puts the effect back at cell 2, which is why every try moves from 2
            // rather than from the previous target.
            r.revert();
            moveEffect(session, store, renderer, a, 2, to);
            endEffectDrag(renderer, a);
        }
        // After tries to 6 then 9, only the second try's result is visible, and the effect still
        // has its first key.
        EXPECT_EQ(starts(a), (std::vector<std::pair<std::uint32_t, GuidKey>>{{9, first}}));
        r.revert();
        EXPECT_EQ(state(), start);
        // The last try after the revert is what the single step records when the block closes.
        moveEffect(session, store, renderer, a, 2, 12);
    }
    EXPECT_EQ(undo.depth(), 1u);
    ASSERT_TRUE(undo.undo());
    EXPECT_EQ(state(), start);
}

TEST_F(UndoStackTest, OldestStepsGoPastTheDepth) {
    // A stack that keeps at most two steps; the loop below records three.
    UndoStack shallow(session, store, 2);
    RawChan& a = row(channel("a"));
    for (std::uint32_t cell : {1u, 5u, 9u})
        shallow.perform("Add", {&a}, [&] { newEffect(session, store, kLevel, a, cell, 2, 0); });
    EXPECT_TRUE(shallow.undo());
    EXPECT_TRUE(shallow.undo());
    EXPECT_FALSE(shallow.undo());
    // The oldest step, the add at cell 1, was dropped, so its effect stays after both possible
    // undos.
    EXPECT_EQ(starts(a).size(), 1u);
}

// A long random run of every editing command; undoing each step gives back the state before
// it, undoing all gives the start, redoing all gives the end.
TEST_F(UndoStackTest, RandomCommandRunUndoesToTheStartAndRedoesToTheEnd) {
    // m1 and m2 are members only; the rows are a, b, rgb1, rgb2, parent, rgb3 and short, indices 0
    // to 6, matching the row range of randomBox.
    RawChan& m1 = channel("m1", 1);
    RawChan& m2 = channel("m2", 1);
    row(channel("a"));
    row(channel("b"));
    row(channel("rgb1", 1));
    row(channel("rgb2", 1));
    row(parentOf("parent", {&m1, &m2}, 1));
    row(channel("rgb3", 1));
    {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = "short";
        s.rgb = 1;
        // With only 25 cells while boxes reach cell 39, edits must cope with boxes running past
        // this channel's end.
        s.cellCount = 25;
        row(*session.addChannel(s));
    }
    // The group template "Blink" that case 15 runs by name; apply returns std::nullopt when it
    // succeeds.
    TemplateEditorModel group(session.tables().templates);
    group.name = "Blink";
    group.rows.resize(2);
    group.rows[0].type = "Ramp_Up";
    group.rows[0].length = 2;
    group.rows[0].end = 100;
    group.rows[1].type = "Level";
    group.rows[1].length = 1;
    group.rows[1].level = 100;
    group.rows[1].reorder = 1;
    ASSERT_EQ(group.apply(session.tables().templates, session.keys()), std::nullopt);

    // A fixed seed gives the same command sequence on every run, so a failing step number can be
    // reproduced.
    std::mt19937 gen(20261213);
    auto pick = [&](std::uint32_t lo, std::uint32_t hi) {
        return std::uniform_int_distribution<std::uint32_t>(lo, hi)(gen);
    };
    auto randomBox = [&] {
        SelectionBox b;
        b.firstRow = pick(0, 6);
        b.lastRow = pick(b.firstRow, 6);
        b.firstCell = pick(0, 39);
        // The last cell is at most 15 past the first and never past 39: a first cell of 30 allows
        // last cells 30 to 39.
        b.lastCell = pick(b.firstCell, std::min(39u, b.firstCell + 15));
        return b;
    };
    auto color = [&] {
        return pick(0, 0xFFFFFF);
    };

    std::vector<State> states{state()};
    int recorded = 0;
    for (int i = 0; i < 600; ++i) {
        const SelectionBox box = randomBox();
        const auto channels = cmds.boxChannels(box);
        const std::span<RawChan* const> all(channels);
        // Depth before the command, used below to tell whether it recorded a step.
        const std::size_t depth = undo.depth();
        // Nineteen choices; placing takes two of them, so it comes up about twice as often as each
        // other command.
        switch (pick(0, 18)) {
        case 0:
        case 1: {
            RawChan* c = cmds.row(box.firstRow);
            const std::uint32_t cell = box.firstCell;
            const auto length = static_cast<std::uint16_t>(pick(1, 6));
            undo.perform("Place", {c}, [&] {
                // Refuses without changing anything when the effect would not fit: running past
                // cellCount, landing on a covered cell, or reaching the next effect's start. Cell
                // 20 with length 6 on the 25-cell channel gives 26 > 25 and is refused.
                if (cell + length > c->cellCount || renderer.effectCovering(*c, cell) ||
                    (c->ChanEffects.after(cell) && c->ChanEffects.after(cell)->cell < cell + length))
                    return;
                const std::uint16_t kinds[] = {kRampUp, kRampDown, kLevel};
                auto e = newEffect(session, store, kinds[pick(0, 2)], *c, cell, length, color());
                // Only segment channels get mirror copies on their members.
                if (e && c->h_SegmentChannel)
                    mirrorAdd(session, store, *c, cell, *e);
                renderer.renderCell(*c, cell);
            });
            break;
        }
        case 2: {
            cmds.copy(box);
            const std::uint32_t target = pick(0, 6);
            // The paste targets are worked out before recording so perform watches the rows the
            // paste will change.
            const auto to = cmds.pasteChannels(target);
            undo.perform("Paste", std::span<RawChan* const>(to), [&] { cmds.paste(target, pick(0, 39)); });
            break;
        }
        case 3:
            undo.perform("Delete", all, [&] { cmds.deleteBox(box, progress); });
            break;
        case 4:
            undo.perform("Fast Delete", all, [&] { cmds.fastDelete(box, false); });
            break;
        case 5:
            undo.perform("Effect Colour", all, [&] { cmds.effectColor(box, color()); });
            break;
        case 6:
            undo.perform("Fill", all, [&] { cmds.fill(box, static_cast<float>(pick(0, 100)), color()); });
            break;
        case 7:
            undo.perform("Chase V", all, [&] { cmds.chaseVertical(box, color(), color()); });
            break;
        case 8:
            undo.perform("Chase H", all,
                         [&] { cmds.chaseHorizontal(box, color(), color(), pick(0, 1), pick(0, 1)); });
            break;
        case 9:
            undo.perform("Remove Chase", all, [&] { cmds.removeChase(box); });
            break;
        case 10:
            undo.perform("Mirror V", all, [&] { cmds.mirrorVertical(box); });
            break;
        case 11:
            undo.perform("Mirror H", all, [&] { cmds.mirrorHorizontal(box); });
            break;
        case 12:
            undo.perform("Group", all, [&] { cmds.groupAction(static_cast<GroupAction>(pick(0, 3)), box); });
            break;
        case 13:
            undo.perform("Move", all,
                         [&] { cmds.moveGroup(box, static_cast<std::int64_t>(pick(0, 10)) - 5); });
            break;
        case 14:
            undo.perform("Chase Group", all, [&] {
                cmds.chaseGroup(box, static_cast<BoxCorner>(pick(0, 3)),
                                static_cast<std::int64_t>(pick(0, 12)) - 6);
            });
            break;
        case 15: {
            ExecutionSettings s;
            s.groupName = "Blink";
            s.mode = static_cast<int>(pick(0, 1));
            s.coverage = 30;
            s.randomIntensity = pick(0, 1);
            undo.perform("Custom Group", all, [&] { groups.execute(box, s); });
            break;
        }
        case 16: {
            RawChan* c = cmds.row(box.firstRow);
            undo.perform("Modify", {c}, [&] {
                // Finds the effect covering the box's first cell and rereads its record; with no
                // effect there or a failed read the step changes nothing.
                auto cov = renderer.effectCovering(*c, box.firstCell);
                EffectData e;
                if (!cov || store.readEffect(cov->key, e) != kStoreOk)
                    return;
                e.E_LevelValue = static_cast<float>(pick(0, 100));
                e.E_RGBcolor = color();
                if (pick(0, 1))
                    e.E_Length = static_cast<std::uint16_t>(pick(1, 12));
                // cov->first is the covering effect's start cell, where the edited record is
                // applied.
                applyEffectEdit(session, store, renderer, *c, cov->first, e);
            });
            break;
        }
        case 17: {
            const std::uint32_t target = pick(0, 6);
            const auto to = cmds.wholeChannelTargets(box.firstRow, box.lastRow, target);
            undo.perform("Paste Whole Channels", std::span<RawChan* const>(to),
                         [&] { cmds.pasteWholeChannels(box.firstRow, box.lastRow, target); });
            break;
        }
        case 18:
            undo.perform("Remove All Effects", {cmds.row(box.firstRow)},
                         [&] { cmds.removeAllEffects(box.firstRow); });
            break;
        }
        // After every command, no effect may start inside another.
        ASSERT_EQ(test::firstOverlapIn(session, store), std::nullopt)
            << "an effect starts inside another, step " << i;
        // A grown depth means a step was recorded and its snapshot is kept; otherwise the sequence
        // must be exactly as after the last step.
        if (undo.depth() > depth) {
            states.push_back(state());
            ++recorded;
        } else {
            ASSERT_EQ(state(), states.back())
                << "an edit changed the sequence but recorded nothing, step " << i;
        }
    }
    // At least a third of the 600 commands must have recorded a step, so the undo walk below
    // covers many kinds of edit.
    ASSERT_GT(recorded, 200);
    const State end = states.back();
    for (std::size_t k = states.size() - 1; k > 0; --k) {
        ASSERT_TRUE(undo.undo());
        ASSERT_EQ(state(), states[k - 1]) << "undo of step " << k;
    }
    EXPECT_FALSE(undo.canUndo());
    while (undo.redo()) {
    }
    EXPECT_EQ(state(), end);
}

// An undone add keeps its record: the file saved before the undo still finds it once the
// program closed without saving and opened the file again, and the first render keeps it.
TEST(UndoAcrossSave, UndoneAddKeepsTheRecordASavedFileNames) {
    test::TempDir dir;
    const std::filesystem::path path = dir / "Show.vxo";
    GuidKey added = 0;
    {
        test::App app(dir / "home");
        ASSERT_TRUE(newSequence(app.session, app.store, app.progress, path.string()));
        ASSERT_TRUE(createSilentTrack(app.session, 0, 2, 0));
        ChannelSpec spec;
        spec.key = app.session.newKey();
        spec.name = "A";
        RawChan& a = *app.session.addChannel(spec);
        Renderer renderer(app.session, app.store);
        // Built without a depth argument, so the stack's default depth applies.
        UndoStack undo(app.session, app.store);
        undo.perform("Place", {&a}, [&] {
            newEffect(app.session, app.store, kLevel, a, 3, 4, 0);
            renderer.renderCell(a, 3);
        });
        added = a.ChanEffects.at(3);
        ASSERT_NE(added, 0u);
        // Saved while the effect is in place, so the file names its key at cell 3.
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        // After the undo the cell is empty but the store still reads the record.
        ASSERT_TRUE(undo.undo());
        EXPECT_EQ(a.ChanEffects.at(3), 0u);
        EXPECT_TRUE(app.store.readEffect(added).has_value());
        ASSERT_TRUE(undo.redo());
        EXPECT_EQ(a.ChanEffects.at(3), added);
        // The last undo leaves the cell empty, then the app is destroyed without a second save.
        ASSERT_TRUE(undo.undo());
    } // closed without saving

    test::App again(dir / "home");
    // Reopening the saved file brings the key back at cell 3, so the record left behind by the
    // undo must still be in the store.
    ASSERT_TRUE(openSequence(again.session, again.store, again.progress, path.string()));
    RawChan& a = *again.session.channels().findByName("A");
    ASSERT_EQ(a.ChanEffects.at(3), added);
    Renderer(again.session, again.store).renderChannel(a);
    EXPECT_EQ(a.ChanEffects.at(3), added);
    // Cell 3 with length 4 covers cells 3 to 6, so the render finding the record shows as 100 at
    // cell 5.
    EXPECT_EQ(a.levels[5], 100.0f);
    // No prompt message was raised while opening and rendering.
    EXPECT_TRUE(again.prompts.messages().empty());
}

} // namespace
} // namespace vxo
