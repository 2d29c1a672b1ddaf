// No command writes an effect that starts inside another effect of its channel: each one
// refuses, clips or replaces, and the levels afterwards are the levels of the effects.
#include "EditorFixture.h"
#include "Overlaps.h"
#include "editor/CustomGroups.h"
#include "editor/EffectCommands.h"
#include "editor/EffectEditor.h"
#include "editor/GridEditing.h"
#include "editor/GridRows.h"
#include "editor/Mirror.h"
#include "editor/PixelPlaneFiles.h"
#include "editor/GridCells.h"
#include "editor/Ranmar.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace vxo {
namespace {

constexpr float kOld = 100.0f; // the level of the effects already there
constexpr float kNew = 60.0f;  // the level every command writes

// Refuse: where the range holds an effect, levels and starts stay as they were. Replace: every
// cell of the range ends at kNew. Clip: kNew only in cells no effect covered before.
enum class Policy { Refuse, Replace, Clip };

// Where the row stands before the command: the effect already there, and the cells written.
struct Situation {
    const char* name;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> existing; // start, length
    // Inclusive cell range the command writes.
    std::uint32_t first, last;
    // On a segment row the target is a parent with two members, whose levels must equal the
    // parent's afterwards.
    bool segmentRow = false;
    // Level of the existing effect; 0 makes a dark effect that still covers its cells.
    float existingLevel = kOld;
};

// One effect-writing command, asked to write a Level of kNew over [first, last] of a row.
struct Command {
    const char* name;
    Policy policy;
    // Writes over first..last of the given row; it may assert and return early.
    std::function<void(RawChan&, std::uint32_t, std::uint32_t)> write;
};

class OverlapTableTest : public test::EditorFixture {
protected:
    GridRows view;
    // rows aliases view.rows, so placing, the commands and custom groups all see the same rows.
    // view and rows are declared before cmds because members are built in declaration order.
    std::vector<GuidKey>& rows = view.rows;
    EffectCommands cmds{session, store, renderer, rows};
    Ranmar rng;
    RawChan* m_source = nullptr; // what the pastes copy

    void SetUp() override {
        EditorFixture::SetUp();
        session.document().DefaultLevel = kNew;
        // DefaultLevel is set to kNew so effects placed from document defaults carry the level the
        // checks expect. The source row is row 0, and it stays when the test cuts rows back to
        // one.
        m_source = &row("source");
    }
    // Adds an RGB channel and appends it to the rows the commands see; segment is passed through
    // to the fixture's channel.
    RawChan& row(const std::string& name, std::uint8_t segment = 0) {
        RawChan& c = channel(name, 1, segment);
        rows.push_back(c.key);
        return c;
    }
    std::uint32_t rowOf(const RawChan& c) const {
        // Index of the channel in rows, or rows.size() when it is not there.
        return static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), c.key) - rows.begin());
    }
    // Stores a new Level record and keys it at the cell. On a segment channel it mirrors the
    // record onto the members with mirrorAdd. Then it renders the channel and returns the key.
    GuidKey level(RawChan& c, std::uint32_t cell, std::uint16_t length, float value = kOld) {
        EffectData e = session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Length = length;
        e.E_LevelValue = value;
        EXPECT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(cell, e.E_Guid);
        if (c.h_SegmentChannel != 0)
            mirrorAdd(session, store, c, cell, e);
        renderer.renderChannel(c);
        return e.E_Guid;
    }
    // Every channel's levels are what its effects render to: nothing stayed behind.
    void expectLevelsOfTheEffects(const std::string& what) {
        ChannelTable& all = session.channels();
        // Levels are snapshotted first, then each channel is re-rendered on its own; any
        // difference means a command left levels that no effect accounts for.
        std::vector<std::vector<float>> before;
        for (std::size_t i = 0; i < all.size(); ++i)
            before.push_back(all[i].levels);
        for (std::size_t i = 0; i < all.size(); ++i)
            renderer.renderChannelOnly(all[i]);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].levels, before[i]) << what << ": levels of " << all[i].name << " left behind";
    }
    void pasteSource(std::uint32_t first, std::uint32_t last, std::uint32_t at) {
        // The source row then holds exactly one kNew effect, as long as the range, starting at at.
        m_source->ChanEffects.clear();
        level(*m_source, at, static_cast<std::uint16_t>(last - first + 1), kNew);
    }
    void run(const Command& cmd, const Situation& sit);
    std::vector<Command> commands() {
        return {
            {"place", Policy::Refuse,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 GridBox box{first, last, rowOf(c), rowOf(c)};
                 placeEffects(session, store, renderer, view, box, kLevel, PlaceColor::Channel, 0);
             }},
            {"paste", Policy::Replace,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 // The source effect starts at cell 0, and copying the one-cell box there takes
                 // that effect whole, so the paste lays it over first..last.
                 pasteSource(first, last, 0);
                 ASSERT_TRUE(cmds.copy({rowOf(*m_source), rowOf(*m_source), 0, 0}));
                 ASSERT_TRUE(cmds.paste(rowOf(c), first));
             }},
            {"whole-channel paste", Policy::Replace,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 // Here the source effect already sits at first, since the whole channel is pasted
                 // cell for cell onto the target row.
                 pasteSource(first, last, first);
                 ASSERT_TRUE(cmds.pasteWholeChannels(rowOf(*m_source), rowOf(*m_source), rowOf(c)));
             }},
            {"fill", Policy::Clip,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 cmds.fill({rowOf(c), rowOf(c), first, last}, kNew, 0x00FF00);
             }},
            {"modify", Policy::Refuse,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 // A one-cell effect at the first cell, lengthened over the range; where the first
                 // cell is taken there is nothing to modify.
                 if (renderer.effectCovering(c, first))
                     return;
                 const GuidKey k = level(c, first, 1, kNew);
                 EffectData e;
                 ASSERT_EQ(store.readEffect(k, e), kStoreOk);
                 EffectEditorModel model(e, session.document(), true);
                 // longest is the most cells the effect at first may span on this channel, and
                 // validate measures the requested length against it.
                 model.longest = longestEffectAt(session, renderer, c, first);
                 model.length = last - first + 1;
                 // validate returns no message when it accepts the length, so fits is true exactly
                 // then.
                 const bool fits = !model.validate();
                 const bool applied = applyEffectEdit(session, store, renderer, c, first, model.result());
                 EXPECT_EQ(applied, fits) << "the dialog and the edit judge alike";
                 if (!applied) // the command refused: the one-cell effect goes again
                     deleteEffectAt(session, c, first), renderer.renderChannel(c);
             }},
            {"drop pixel plane", Policy::Refuse,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 std::string line;
                 // One value of 255 per cell of the range, written to a file in the NutCracker
                 // home subfolder for the drop to read.
                 for (std::uint32_t i = first; i <= last; ++i)
                     line += "255 ";
                 std::ofstream(session.homeSubfolder("NutCracker") / "drop.txt") << line << '\n';
                 session.document().h_AudioPlayMarkTimeUnitPos = first;
                 session.document().h_AudioPlayMarkTimeUnitPosLoopEnd = last;
                 dropPixelPlaneEffect(session, store, renderer, {c.key}, "drop.txt");
             }},
            {"custom group", Policy::Refuse,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 TemplateEditorModel group(session.tables().templates);
                 // Groups are named by span, so a template made for one length is found and reused
                 // by later situations of the same length instead of being added again.
                 group.name = "Span" + std::to_string(last - first + 1);
                 if (!findGroupSlot(session.tables().templates, group.name)) {
                     group.rows.resize(1);
                     group.rows[0].type = "Level";
                     group.rows[0].length = last - first + 1;
                     group.rows[0].level = kNew;
                     ASSERT_EQ(group.apply(session.tables().templates, session.keys()), std::nullopt);
                 }
                 ExecutionSettings s;
                 s.groupName = group.name;
                 s.mode = ExecutionSettings::Butted;
                 CustomGroupRunner runner(session, store, renderer, rows, rng);
                 // execute takes its box rows first, then cells, like the other commands.
                 ASSERT_TRUE(runner.execute({rowOf(c), rowOf(c), first, last}, s));
             }},
        };
    }
};

// The existing effects, as cell ranges: "inside an effect" writes 14..16 within 10..19. "across an
// effect's start" writes 12..18 over an effect on 16..21. "at the last cell" writes 39 just after
// an effect on 30..38. "over the last cells" writes 36..39 within 30..39.
const Situation kSituations[] = {
    {"empty range", std::nullopt, 4, 8},
    {"inside an effect", std::pair{10u, std::uint16_t{10}}, 14, 16},
    {"across an effect's start", std::pair{16u, std::uint16_t{6}}, 12, 18},
    {"at the last cell", std::pair{30u, std::uint16_t{9}}, 39, 39},
    {"over the last cells of an effect", std::pair{30u, std::uint16_t{10}}, 36, 39},
    {"on a segment row", std::pair{10u, std::uint16_t{10}}, 14, 16, true},
    {"on a segment row, empty", std::nullopt, 20, 23, true},
    {"over a dark effect", std::pair{10u, std::uint16_t{10}}, 12, 14, false, 0.0f},
};

void OverlapTableTest::run(const Command& cmd, const Situation& sit) {
    // The two members are made for every run, but they are joined to the target only on a segment
    // row.
    RawChan& m1 = channel("m1", 1);
    RawChan& m2 = channel("m2", 1);
    RawChan& target = sit.segmentRow ? row("parent", 1) : row("target");
    if (sit.segmentRow) {
        target.members.add(m1.key);
        target.members.add(m2.key);
    }
    if (sit.existing)
        level(target, sit.existing->first, sit.existing->second, sit.existingLevel);
    // before, occupied and covered are taken before the command, so each policy is judged against
    // the row as it was.
    const std::vector<float> before = target.levels;
    const bool occupied = !renderer.effectsOverlapping(target, sit.first, sit.last).empty();
    std::vector<bool> covered(40);
    for (std::uint32_t cell = 0; cell < 40; ++cell)
        covered[cell] = renderer.effectCovering(target, cell).has_value();
    const auto startsBefore = starts(target);

    cmd.write(target, sit.first, sit.last);

    const std::string what = std::string(cmd.name) + ", " + sit.name;
    // After the command no effect anywhere may start inside another effect of its channel.
    EXPECT_EQ(test::firstOverlapIn(session, store), std::nullopt) << what;
    expectLevelsOfTheEffects(what);
    // Worked cases: with Clip, "inside an effect" writes only covered cells, so 14..16 keep kOld.
    // With Refuse, "across an effect's start" is occupied by 16..21, so 12..15 stay 0 and 16..18
    // stay kOld.
    for (std::uint32_t cell = sit.first; cell <= sit.last; ++cell) {
        float want = kNew;
        if (cmd.policy == Policy::Refuse && occupied)
            want = before[cell];
        else if (cmd.policy == Policy::Clip && covered[cell])
            want = before[cell];
        EXPECT_EQ(target.levels[cell], want) << what << ", cell " << cell;
    }
    // A refusal must leave the effect starts as they were, not only the levels.
    if (cmd.policy == Policy::Refuse && occupied) {
        EXPECT_EQ(starts(target), startsBefore) << what;
    }
    // Cells outside the range that were dark must stay dark; cells lit before are not checked.
    for (std::uint32_t cell = 0; cell < 40; ++cell)
        if (cell < sit.first || cell > sit.last)
            if (before[cell] == 0.0f) {
                EXPECT_EQ(target.levels[cell], 0.0f) << what << ": written outside, cell " << cell;
            }
    if (sit.segmentRow) {
        for (const RawChan* m : {&m1, &m2})
            EXPECT_EQ(m->levels, target.levels) << what << ": member " << m->name;
    }
}

TEST_F(OverlapTableTest, EveryCommandKeepsEffectsApartAndLevelsTrue) {
    // Every command meets every situation, each time on new channels appended after the source
    // row.
    for (const Command& cmd : commands())
        for (const Situation& sit : kSituations) {
            run(cmd, sit);
            // Each case on rows of its own.
            rows.resize(1);
        }
}

} // namespace
} // namespace vxo

namespace vxo {
namespace {

// Sequences written before the rule may hold overlaps: they load and render as they did, and
// every effect is seen, drawn and respected.
class LegacyOverlapTest : public test::EditorFixture {
protected:
    RawChan* row = nullptr;
    GuidKey longOne = 0, inside = 0;
    void SetUp() override {
        EditorFixture::SetUp();
        row = &channel("row");
        RawChan& c = *row;
        longOne = place(c, 2, kLevel, 20, 50); // 2..21
        inside = place(c, 5, kLevel, 3, 80);   // 5..7, inside it
        renderer.renderChannel(c);
    }
};

TEST_F(LegacyOverlapTest, RenderCoverDrawAndRefuseLookAtEveryEffect) {
    RawChan& c = *row;
    // Rendered as before: the later start wins where both lie.
    EXPECT_EQ(c.levels[6], 80.0f);
    EXPECT_EQ(c.levels[10], 50.0f);
    // The overlap check names the channel and the start cell of the effect that begins inside
    // another.
    EXPECT_EQ(test::firstOverlapIn(session, store), std::optional<std::string>("row: 5"));

    // Past the nearest start's end the earlier effect still covers the cell.
    const auto cov = renderer.effectCovering(c, 10);
    ASSERT_TRUE(cov);
    EXPECT_EQ(cov->key, longOne);
    EXPECT_EQ(renderer.effectCovering(c, 6)->key, inside); // the one whose levels show
    // Both effects cover cell 6, and both are returned.
    EXPECT_EQ(renderer.effectsOverlapping(c, 6, 6).size(), 2u);

    // The grid lists both, also when the view begins after the inner one.
    EffectLooks looks(store);
    std::vector<RowEffect> out;
    std::vector<std::uint32_t> missing;
    // From cell 0 the row lists both effects, the inner one second. From cell 10 only the outer
    // one is listed, shown from 10 to its end at 21.
    rowEffects(c, looks, 0, 39, out, missing);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(std::tie(out[1].start, out[1].first, out[1].last), std::make_tuple(5u, 5u, 7u));
    rowEffects(c, looks, 10, 39, out, missing);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(std::tie(out[0].start, out[0].first, out[0].last), std::make_tuple(2u, 10u, 21u));

    // Nothing is placed or dragged into the earlier effect's tail.
    GridRows view;
    view.rows.push_back(c.key);
    // Cells 12..14 lie past the inner effect's end at 7 but inside the outer 2..21, and placing
    // there is refused.
    EXPECT_TRUE(placeEffects(session, store, renderer, view, {12, 14, 0, 0}, kLevel, PlaceColor::Channel, 0)
                    .empty());
    const GuidKey later = place(c, 30, kLevel, 2);
    // The effect on 30..31, moved toward 15, stops at 22, the first cell after the outer effect's
    // end at 21, even though the nearest start before it is 5.
    EXPECT_EQ(moveEffect(session, store, renderer, c, 30, 15), 22u); // stops after the long one
    EXPECT_EQ(c.ChanEffects.at(22), later);
    // 5..9 would still lie within the outer 2..21, and the resize is refused.
    EXPECT_FALSE(resizeEffect(session, store, renderer, c, 5, 9)); // would not grow out of one
}

TEST_F(LegacyOverlapTest, ModifyRefusesALengthThatCoversTheNextEffect) {
    // A length of 100 on the effect at 10 would cover the one at 30.
    RawChan& other = channel("row2");
    const GuidKey k = place(other, 10, kLevel, 5);
    place(other, 30, kLevel, 5);
    EffectData e;
    ASSERT_EQ(store.readEffect(k, e), kStoreOk);
    EffectEditorModel model(e, session.document(), false);
    model.longest = longestEffectAt(session, renderer, other, 10);
    // From 10 the longest span is 20 cells, 10..29, ending just before the effect at 30.
    EXPECT_EQ(model.longest, 20u);
    model.length = 100;
    // The message is kLengthCoversNext followed by the longest length.
    EXPECT_EQ(model.validate(), std::string(kLengthCoversNext) + "20");
    EXPECT_FALSE(applyEffectEdit(session, store, renderer, other, 10, model.result()));
    // The refused apply leaves the stored length at 5.
    EXPECT_EQ(store.readEffect(k)->E_Length, 5);
    model.length = 20;
    EXPECT_EQ(model.validate(), std::nullopt);
    EXPECT_TRUE(applyEffectEdit(session, store, renderer, other, 10, model.result()));

    // An effect that already overlaps keeps its length through other edits.
    ASSERT_EQ(store.readEffect(longOne, e), kStoreOk);
    EffectEditorModel legacy(e, session.document(), false);
    legacy.longest = longestEffectAt(session, renderer, *row, 2);
    // From 2 the next start is the inner effect at 5, so longest is 3, well below the outer
    // effect's length of 20.
    EXPECT_EQ(legacy.longest, 3u);
    legacy.level = 30;
    // Changing only the level passes validation although the length exceeds longest, so an
    // existing overlap survives an unrelated edit.
    EXPECT_EQ(legacy.validate(), std::nullopt);
    EXPECT_TRUE(applyEffectEdit(session, store, renderer, *row, 2, legacy.result()));
}

TEST_F(LegacyOverlapTest, PasteLeavesSegmentMismatchPlaceholdersBehind) {
    // A segment parent whose members disagree shows a grey placeholder; pasting the parent's
    // row must not turn it into real light.
    RawChan& m1 = channel("m1", 1);
    RawChan& m2 = channel("m2", 1);
    RawChan& parent = parentOf("arch", {&m1, &m2}, 1);
    RawChan& target = channel("target", 1);
    EffectData grey = session.newEffect();
    grey.E_Cmd = kLevel;
    grey.E_Length = 10;
    grey.E_LevelValue = 100;
    grey.E_SegmentMismatchEffect = 1;
    // The grey placeholder covers 0..9 on the parent, and a real level of 70 covers 12..14.
    place(parent, 0, grey);
    place(parent, 12, kLevel, 3, 70);
    std::vector<GuidKey> rows{parent.key, target.key};
    EffectCommands cmds(session, store, renderer, rows);
    // The box is rows first, then cells: row 0 (the parent), cells 0..20, pasted onto row 1 (the
    // target) at cell 0.
    ASSERT_TRUE(cmds.copy({0, 0, 0, 20}));
    ASSERT_TRUE(cmds.paste(1, 0));
    // Only the level at 12 arrives. The placeholder is skipped, so cell 0 has no key, cell 5 stays
    // dark, and the report counts one skip.
    EXPECT_EQ(starts(target).size(), 1u);
    EXPECT_EQ(target.ChanEffects.at(0), 0u);
    EXPECT_EQ(target.levels[5], 0.0f);
    EXPECT_EQ(target.levels[12], 70.0f);
    EXPECT_EQ(cmds.pasteReport().placeholdersSkipped, 1);
}

TEST_F(LegacyOverlapTest, DeletingAPixelPlaneEffectDarkensItsMembers) {
    RawChan& pixel = channel("pixel", 1);
    RawChan& plane = channel("plane", 1, 1); // a parent, with a member list
    plane.pixelPlane = 1;
    plane.members.add(pixel.key);
    // Four values of 255 for the pixel panel effect, in a file in the NutCracker home subfolder.
    std::ofstream(session.homeSubfolder("NutCracker") / "dots.txt") << "255 255 255 255\n";
    // Added at cell 10 on the plane parent, the effect lights the member pixel, as its level of
    // 100 at cell 11 shows.
    ASSERT_TRUE(addPixelPanelEffect(session, store, renderer, plane, 10, "dots.txt"));
    EXPECT_EQ(pixel.levels[11], 100.0f);
    std::vector<GuidKey> rows{plane.key};
    EffectCommands cmds(session, store, renderer, rows);
    // Cell 12 lies inside the effect begun at 10, so deleteOne on row 0 removes it, and the
    // member's level and colour at 11 go to 0.
    ASSERT_TRUE(cmds.deleteOne(0, 12));
    EXPECT_EQ(pixel.levels[11], 0.0f);
    EXPECT_EQ(pixel.colors[11], 0u);
}

} // namespace
} // namespace vxo
