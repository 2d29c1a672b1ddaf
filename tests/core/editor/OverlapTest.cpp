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
#include "editor/Ranmar.h"

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace vxo {
namespace {

constexpr float kOld = 100.0f; // the level of the effects already there
constexpr float kNew = 60.0f;  // the level every command writes

enum class Policy { Refuse, Replace, Clip };

// Where the row stands before the command: the effect already there, and the cells written.
struct Situation {
    const char* name;
    std::optional<std::pair<std::uint32_t, std::uint16_t>> existing; // start, length
    std::uint32_t first, last;
    bool segmentRow = false;
    float existingLevel = kOld;
};

// One effect-writing command, asked to write a Level of kNew over [first, last] of a row.
struct Command {
    const char* name;
    Policy policy;
    std::function<void(RawChan&, std::uint32_t, std::uint32_t)> write;
};

class OverlapTableTest : public test::EditorFixture {
protected:
    GridRows view;
    std::vector<GuidKey>& rows = view.rows;
    EffectCommands cmds{session, store, renderer, rows};
    Ranmar rng;
    RawChan* m_source = nullptr; // what the pastes copy

    void SetUp() override {
        EditorFixture::SetUp();
        session.document().DefaultLevel = kNew;
        m_source = &row("source");
    }
    RawChan& row(const std::string& name, std::uint8_t segment = 0) {
        RawChan& c = channel(name, 1, segment);
        rows.push_back(c.key);
        return c;
    }
    std::uint32_t rowOf(const RawChan& c) const {
        return static_cast<std::uint32_t>(std::find(rows.begin(), rows.end(), c.key) - rows.begin());
    }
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
        std::vector<std::vector<float>> before;
        for (std::size_t i = 0; i < all.size(); ++i)
            before.push_back(all[i].levels);
        for (std::size_t i = 0; i < all.size(); ++i)
            renderer.renderChannelOnly(all[i]);
        for (std::size_t i = 0; i < all.size(); ++i)
            EXPECT_EQ(all[i].levels, before[i]) << what << ": levels of " << all[i].name << " left behind";
    }
    void pasteSource(std::uint32_t first, std::uint32_t last, std::uint32_t at) {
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
                 pasteSource(first, last, 0);
                 ASSERT_TRUE(cmds.copy({rowOf(*m_source), rowOf(*m_source), 0, 0}));
                 ASSERT_TRUE(cmds.paste(rowOf(c), first));
             }},
            {"whole-channel paste", Policy::Replace,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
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
                 model.longest = longestEffectAt(session, renderer, c, first);
                 model.length = last - first + 1;
                 const bool fits = !model.validate();
                 const bool applied = applyEffectEdit(session, store, renderer, c, first, model.result());
                 EXPECT_EQ(applied, fits) << "the dialog and the edit judge alike";
                 if (!applied) // the command refused: the one-cell effect goes again
                     deleteEffectAt(session, c, first), renderer.renderChannel(c);
             }},
            {"drop pixel plane", Policy::Refuse,
             [this](RawChan& c, std::uint32_t first, std::uint32_t last) {
                 std::string line;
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
                 ASSERT_TRUE(runner.execute({rowOf(c), rowOf(c), first, last}, s));
             }},
        };
    }
};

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
    RawChan& m1 = channel("m1", 1);
    RawChan& m2 = channel("m2", 1);
    RawChan& target = sit.segmentRow ? row("parent", 1) : row("target");
    if (sit.segmentRow) {
        target.members.add(m1.key);
        target.members.add(m2.key);
    }
    if (sit.existing)
        level(target, sit.existing->first, sit.existing->second, sit.existingLevel);
    const std::vector<float> before = target.levels;
    const bool occupied = !renderer.effectsOverlapping(target, sit.first, sit.last).empty();
    std::vector<bool> covered(40);
    for (std::uint32_t cell = 0; cell < 40; ++cell)
        covered[cell] = renderer.effectCovering(target, cell).has_value();
    const auto startsBefore = starts(target);

    cmd.write(target, sit.first, sit.last);

    const std::string what = std::string(cmd.name) + ", " + sit.name;
    EXPECT_EQ(test::firstOverlapIn(session, store), std::nullopt) << what;
    expectLevelsOfTheEffects(what);
    for (std::uint32_t cell = sit.first; cell <= sit.last; ++cell) {
        float want = kNew;
        if (cmd.policy == Policy::Refuse && occupied)
            want = before[cell];
        else if (cmd.policy == Policy::Clip && covered[cell])
            want = before[cell];
        EXPECT_EQ(target.levels[cell], want) << what << ", cell " << cell;
    }
    if (cmd.policy == Policy::Refuse && occupied) {
        EXPECT_EQ(starts(target), startsBefore) << what;
    }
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
    for (const Command& cmd : commands())
        for (const Situation& sit : kSituations) {
            run(cmd, sit);
            // Each case on rows of its own.
            rows.resize(1);
        }
}

} // namespace
} // namespace vxo
