/*
 * Tests custom effect groups. TemplateEditorModel validates a named list of rows and writes it
 * into a TemplateTable as a chain of slots linked by previous and next keys. findGroupSlot,
 * chainSlots and chainLength locate, walk and measure those chains. validateExecution checks the
 * execution dialog settings. CustomGroupRunner places a group's chain on the channels listed in
 * rows, inside a selection box, in butted, period, chase or random mode, with random draws from
 * Ranmar. The fixture's rows list is what the runner reads, so channels must be added to it before
 * execute.
 */
#include "editor/CustomGroups.h"
#include "EditorFixture.h"
#include "Overlaps.h"
#include "editor/Ranmar.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using Row = TemplateEditorModel::Row;

// Builds one editor row. Fields the caller omits stay zero, and reorder is left for addGroup to
// number.
Row element(std::string type, std::int64_t length, float start = 0, float end = 0, float level = 0,
            std::int64_t specific = 0) {
    Row r;
    r.type = std::move(type);
    r.length = length;
    r.start = start;
    r.end = end;
    r.level = level;
    r.specific = specific;
    return r;
}

class CustomGroupsTest : public test::EditorFixture {
protected:
    std::vector<GuidKey> rows;
    Ranmar rng;
    // Members initialise in declaration order, so rows and rng must stay above runner, which is
    // given references to both.
    CustomGroupRunner runner{session, store, renderer, rows, rng};
    // Aliases the session's template table, so addGroup and the direct edits below work on the
    // same table.
    TemplateTable& table = session.tables().templates;

    // Creates the channel and appends its key to rows, so rows are ordered by creation.
    RawChan& row(const std::string& name, std::uint8_t rgb = 0) {
        RawChan& c = channel(name, rgb);
        rows.push_back(c.key);
        return c;
    }
    void addGroup(const std::string& name, std::vector<Row> elements) {
        TemplateEditorModel m(table);
        m.name = name;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // Reorder is numbered from 1 in list order, so the written chain keeps the order the
            // test gives.
            elements[i].reorder = static_cast<std::int64_t>(i) + 1;
            m.rows.push_back(elements[i]);
        }
        // An ASSERT inside a helper returns only from the helper, and the calling test goes on.
        ASSERT_EQ(m.validate(), std::nullopt);
        ASSERT_EQ(m.apply(table, session.keys()), std::nullopt);
    }
    std::vector<std::uint32_t> startCells(const RawChan& c) {
        std::vector<std::uint32_t> out;
        for (auto [cell, key] : starts(c))
            out.push_back(cell);
        return out;
    }
    ExecutionSettings settings(const std::string& group, int mode) {
        ExecutionSettings s;
        s.groupName = group;
        s.mode = mode;
        return s;
    }
};

// Each case breaks one rule, and the expected text names the first failure. A two-character name
// counts as missing, and row numbers count from 1, so a zero length in the second row reports Row
// 2.
TEST_F(CustomGroupsTest, EditorChecksRowsInOrder) {
    addGroup("Taken", {element("Level", 2, 0, 0, 50)});
    struct Case {
        std::string name;
        std::vector<Row> rows;
        std::string message;
    } cases[] = {
        {"Taken", {element("Level", 1)}, "Name Already Exists - Please Change"},
        {"ab", {element("Level", 1)}, "Name of Effect Group Missing"},
        {"Fresh", {}, "No Effect - Please use Cancel"},
        {"Fresh", {element("Level", 1), element("Level", 0)}, "Effect Length of 0 - Row 2 is invalid"},
        {"Fresh", {element("None", 3)}, "Some Effect Types are Still Identified as None"},
        {"Fresh",
         {element("Ramp_Up", 3, 60, 20)},
         "Ramp Up Start and End Values Reversed - Row 1 is invalid"},
        {"Fresh",
         {element("Ramp_Down", 3, 20, 60)},
         "Ramp Down Start and End Values Reversed - Row 1 is invalid"},
        {"Fresh", {element("Ramp_Up", 3, 20, 101)}, "Start and End Values  Invalid - Row 1 is invalid"},
        {"Fresh", {element("Level", 3, 0, 0, -1)}, "Level Value  Invalid - Row 1 is invalid"},
        {"Fresh", {element("Specific", 3, 0, 0, 0, 256)}, "Specific Value  Invalid - Row 1 is invalid"},
        {"Fresh", {element("Strobe", 3)}, "Unknown Type = Strobe"},
    };
    for (const Case& k : cases) {
        TemplateEditorModel m(table);
        m.name = k.name;
        m.rows = k.rows;
        EXPECT_EQ(m.validate(), k.message);
    }
}

TEST_F(CustomGroupsTest, EditorWritesAChainSortedByReorderAndModifyKeepsTheName) {
    TemplateEditorModel m(table);
    m.name = "Pulse";
    m.rows = {element("Ramp_Down", 4, 100, 0), element("Ramp_Up", 2, 0, 100), element("Level", 3, 0, 0, 80)};
    // Reorder 3, 1, 2 sorts the chain as Ramp_Up (2), Level (3), Ramp_Down (4), so chainLength is
    // 2 + 3 + 4 = 9.
    m.rows[0].reorder = 3;
    m.rows[1].reorder = 1;
    m.rows[2].reorder = 2;
    ASSERT_EQ(m.apply(table, session.keys()), std::nullopt);
    const auto first = findGroupSlot(table, "Pulse");
    ASSERT_TRUE(first);
    auto chain = chainSlots(table, *first);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(table.slots()[chain[0]].h_Type, kRampUp);
    EXPECT_EQ(table.slots()[chain[1]].h_LevelValue, 80.0f);
    EXPECT_EQ(table.slots()[chain[2]].h_Type, kRampDown);
    // Only the first slot of a chain carries the group name.
    EXPECT_EQ(table.slots()[chain[1]].h_Name, "");
    EXPECT_EQ(chainLength(table, *first), 9u);

    // Loaded from the existing chain: setting a new name has no effect on a modify, as the later
    // name check shows.
    TemplateEditorModel modify(table, *first);
    ASSERT_EQ(modify.rows.size(), 3u);
    modify.name = "ignored";
    // Removing the Level row leaves 2 + 4 = 6 cells. Two slots stay in use, so the old three-slot
    // chain is freed.
    modify.removeRow(1);
    ASSERT_EQ(modify.validate(), std::nullopt);
    ASSERT_EQ(modify.apply(table, session.keys()), std::nullopt);
    EXPECT_EQ(groupNames(table), std::vector<std::string>{"Pulse"});
    EXPECT_EQ(chainLength(table, *findGroupSlot(table, "Pulse")), 6u);
    EXPECT_EQ(table.inUseCount(), 2u);

    // Save As New leaves the group it came from whole.
    TemplateEditorModel copy(table, *findGroupSlot(table, "Pulse"));
    copy.saveAsNew = true;
    copy.name = "Pulse2";
    // Removing the Ramp_Up from the copy leaves the Ramp_Down alone, giving 4 cells, while Pulse
    // keeps its 6.
    copy.removeRow(0);
    ASSERT_EQ(copy.validate(), std::nullopt);
    ASSERT_EQ(copy.apply(table, session.keys()), std::nullopt);
    EXPECT_EQ(chainLength(table, *findGroupSlot(table, "Pulse")), 6u);
    EXPECT_EQ(chainLength(table, *findGroupSlot(table, "Pulse2")), 4u);
}

TEST_F(CustomGroupsTest, AFullTableIsCompactedAndThenRefused) {
    // 998 single-element groups, then free most of them: the next edit compacts.
    for (int i = 0; i < 998; ++i) {
        TemplateElement e;
        e.h_Name = "g" + std::to_string(i);
        e.h_Guid = session.newKey();
        e.h_Type = kLevel;
        e.h_Length = 1;
        ASSERT_TRUE(table.append(e));
    }
    // Frees g0 to g989 and keeps g990 to g997 in use.
    for (std::size_t i = 0; i < 990; ++i)
        table.slot(i).inUse = 0;
    // The add compacts the table: 8 surviving slots plus 3 new ones gives 11, with g990 first.
    addGroup("Three", {element("Level", 1), element("Level", 1), element("Level", 1)});
    EXPECT_EQ(table.slots().size(), 11u);
    EXPECT_EQ(groupNames(table).front(), "g990");

    while (table.slots().size() < TemplateTable::kMaxElements) {
        TemplateElement e;
        e.h_Guid = session.newKey();
        e.h_Name = "f" + std::to_string(table.slots().size());
        e.h_Type = kLevel;
        e.h_Length = 1;
        table.append(e);
    }
    // A copy kept to prove that the refused apply leaves the table untouched.
    const TemplateTable before = table;
    TemplateEditorModel m(table);
    m.name = "Refused";
    m.rows = {element("Level", 1)};
    // With every slot filled, even a one-row group is refused with the table-full message.
    EXPECT_EQ(m.apply(table, session.keys()), std::string(kTemplateTableFull));
    EXPECT_EQ(table, before);
}

TEST_F(CustomGroupsTest, ChainWalksEndOnLoopsAndMissingKeys) {
    TemplateElement a, b;
    a.h_Guid = 1;
    a.h_NextGuid = 2;
    a.h_Name = "Loop";
    a.h_Length = 1;
    b.h_Guid = 2;
    b.h_PrevGuid = 1;
    b.h_NextGuid = 1; // back to the start
    b.h_Length = 1;
    table.append(a);
    table.append(b);
    // The walk stops when it comes back to the first key, so the loop is counted once, as 2 slots.
    EXPECT_EQ(chainSlots(table, 0).size(), 2u);
    table.slot(1).h_NextGuid = 99; // not in the table
    // A next key that no slot holds ends the walk at the last slot found.
    EXPECT_EQ(chainSlots(table, 0).size(), 2u);

    // A chain through every slot is walked to its 1,000th element and no further.
    table.clear();
    for (GuidKey k = 1; k <= TemplateTable::kMaxElements; ++k) {
        TemplateElement e;
        e.h_Guid = k;
        e.h_PrevGuid = k - 1;
        e.h_NextGuid = k + 1; // the last names a missing element
        e.h_Length = 1;
        table.append(e);
    }
    // The walk is capped at kMaxChainSteps even though every slot links to the next.
    EXPECT_EQ(chainSlots(table, 0).size(), kMaxChainSteps);
}

// Periods 4, 0 and 26 are refused and 8 is accepted. Coverage 36 and 1.5 fall outside 2 to 35. The
// chase cases test the row count first, then the X depth. A minimum above the maximum is refused
// when random intensity is on.
TEST_F(CustomGroupsTest, ExecutionDialogChecks) {
    struct Case {
        int mode;
        std::uint32_t period;
        float coverage;
        bool chase, randomIntensity;
        float min, max;
        std::uint32_t x, y, total;
        std::optional<std::string> message;
    } cases[] = {
        {ExecutionSettings::Period, 4, 20, false, false, 50, 100, 25, 3, 5, "Period Too Small"},
        {ExecutionSettings::Period, 0, 20, false, false, 50, 100, 25, 3, 5, "Period Too Small"},
        {ExecutionSettings::Period, 26, 20, false, false, 50, 100, 25, 3, 5, "Period Too Small"},
        {ExecutionSettings::Period, 8, 20, false, false, 50, 100, 25, 3, 5, std::nullopt},
        {ExecutionSettings::Random, 0, 36, false, false, 50, 100, 25, 3, 5,
         "Random Coverage Out of Range - 2 to 35"},
        {ExecutionSettings::Random, 0, 1.5f, false, false, 50, 100, 25, 3, 5,
         "Random Coverage Out of Range - 2 to 35"},
        {ExecutionSettings::Butted, 0, 20, true, false, 50, 100, 25, 1, 5, "Not Enough Channels for Chase"},
        {ExecutionSettings::Butted, 0, 20, true, false, 50, 100, 3, 5, 2,
         "Not Enough X depth for number of Channels Selected for Chase"},
        {ExecutionSettings::Butted, 0, 20, false, true, 60, 50, 25, 3, 5, "Random Min Max Reversed"},
    };
    for (const Case& k : cases) {
        ExecutionSettings s;
        s.mode = k.mode;
        s.period = k.period;
        s.coverage = k.coverage;
        s.chase = k.chase;
        s.randomIntensity = k.randomIntensity;
        s.minimum = k.min;
        s.maximum = k.max;
        EXPECT_EQ(validateExecution(s, k.x, k.y, k.total), k.message);
    }
    // Besides checking, validateExecution sets singleEffectOnly for a chase, and openExecution
    // sets it for these arguments.
    ExecutionSettings chase;
    chase.chase = true;
    EXPECT_EQ(validateExecution(chase, 21, 5, 3), std::nullopt);
    EXPECT_TRUE(chase.singleEffectOnly);
    ExecutionSettings longer;
    openExecution(longer, 8, 10);
    EXPECT_TRUE(longer.singleEffectOnly);
}

// Ten is 4 + 6 cells, so repeats from cell 5 start elements at 5, 9, 15 and 19, and a third repeat
// from 25 would run past 29. Period 8 over cells 2 to 26 starts at 2, 10 and 18. The chase gives
// each of five rows one start, 5 cells later per row.
TEST_F(CustomGroupsTest, ButtedPeriodAndChasePlacements) {
    addGroup("Ten", {element("Ramp_Up", 4, 0, 100), element("Ramp_Down", 6, 100, 0)});
    addGroup("Five", {element("Level", 5, 0, 0, 100)});
    addGroup("Three", {element("Level", 3, 0, 0, 100)});
    struct Case {
        std::string group;
        int mode;
        std::uint32_t period;
        bool chase;
        SelectionBox box;
        std::vector<std::vector<std::uint32_t>> expected; // chain starts per row
    } cases[] = {
        {"Ten", ExecutionSettings::Butted, 0, false, {0, 1, 5, 29}, {{5, 9, 15, 19}, {5, 9, 15, 19}}},
        {"Five", ExecutionSettings::Period, 8, false, {0, 0, 2, 26}, {{2, 10, 18}}},
        {"Three", ExecutionSettings::Butted, 0, true, {0, 4, 0, 20}, {{0}, {5}, {10}, {15}, {20}}},
    };
    for (const Case& k : cases) {
        // Cleared so each case runs only on its own new channels, while earlier channels stay in
        // the session.
        rows.clear();
        std::vector<RawChan*> r;
        for (std::size_t i = 0; i < k.expected.size(); ++i)
            r.push_back(&row(k.group + std::to_string(i)));
        ExecutionSettings s = settings(k.group, k.mode);
        s.period = k.period;
        s.chase = k.chase;
        ASSERT_TRUE(runner.execute(k.box, s)) << k.group;
        for (std::size_t i = 0; i < r.size(); ++i)
            EXPECT_EQ(startCells(*r[i]), k.expected[i]) << k.group << " row " << i;
    }
}

TEST_F(CustomGroupsTest, RowsWithAnEffectInTheBoxAndSpecialRowsGetNothing) {
    addGroup("Five", {element("Level", 5, 0, 0, 100)});
    RawChan& busy = row("busy");
    RawChan& free = row("free", 1);
    free.color = 0x00FF00;
    // A Level of 0 still counts as an effect in the box, so the busy row keeps only its own effect
    // at 18.
    place(busy, 18, kLevel, 4, 0); // a dark level still counts: the row is skipped
    ChannelSpec s;
    s.key = session.newKey();
    s.name = "word";
    s.special = 2;
    rows.push_back(session.addChannel(s)->key);
    // The free row fits four 5-cell repeats in cells 0 to 19. The row made with special set gets
    // nothing.
    ASSERT_TRUE(runner.execute({0, 2, 0, 19}, settings("Five", ExecutionSettings::Butted)));
    EXPECT_EQ(startCells(busy), std::vector<std::uint32_t>{18});
    EXPECT_EQ(startCells(free), (std::vector<std::uint32_t>{0, 5, 10, 15}));
    EffectData e;
    ASSERT_EQ(store.readEffect(free.ChanEffects.at(5), e), kStoreOk);
    // A placed effect is named from the group and element type, and it takes the channel's colour.
    EXPECT_EQ(e.name(), "Five_Level");
    EXPECT_EQ(e.E_RGBcolor, 0x00FF00u);
    EXPECT_TRUE(starts(*session.channels().findByKey(rows[2])).empty());
}

// Each repeat is 2 + 1 = 3 cells, so 40 cells give 13 repeats. At 35 % that is 4 placements, each
// adding two effects, for 8 starts.
TEST_F(CustomGroupsTest, DarkStepsOfOneRandomRunNeverLandOnEachOther) {
    // Specific and Level 0 steps render no light; the effects, not the levels, keep them apart.
    Row specific = element("Specific", 2);
    specific.specific = 128;
    addGroup("Dark", {specific, element("Level", 1, 0, 0, 0)});
    RawChan& a = row("a");
    ExecutionSettings s = settings("Dark", ExecutionSettings::Random);
    s.coverage = 35;
    // A fixed seed makes the random draws, and so the expected counts, repeatable.
    rng.seed(1802, 9373);
    const auto placed = runner.execute({0, 0, 0, 39}, s);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, 4); // 13 repeats x 35 %
    EXPECT_EQ(starts(a).size(), 8u);
    EXPECT_EQ(test::firstOverlapIn(session, store), std::nullopt);
}

TEST_F(CustomGroupsTest, RandomIntensityReplacesOnlyFullValues) {
    addGroup("Mix", {element("Level", 1, 0, 0, 100), element("Level", 1, 0, 0, 80)});
    std::vector<RawChan*> r;
    for (int i = 0; i < 30; ++i)
        r.push_back(&row("r" + std::to_string(i)));
    ExecutionSettings s = settings("Mix", ExecutionSettings::Butted);
    s.randomIntensity = true;
    // The minimum is cut to 50, so every replaced value is a whole number from 50 to 100. The 80
    // element is not at full value and is left as it is.
    s.minimum = 50.7f; // truncated to 50
    s.maximum = 100.0f;
    ASSERT_TRUE(runner.execute({0, 29, 0, 1}, s));
    float low = 100, high = 0;
    for (RawChan* c : r) {
        EffectData a, b;
        ASSERT_EQ(store.readEffect(c->ChanEffects.at(0), a), kStoreOk);
        ASSERT_EQ(store.readEffect(c->ChanEffects.at(1), b), kStoreOk);
        EXPECT_EQ(a.E_LevelValue, std::trunc(a.E_LevelValue));
        low = std::min(low, a.E_LevelValue);
        high = std::max(high, a.E_LevelValue);
        EXPECT_EQ(b.E_LevelValue, 80.0f);
    }
    EXPECT_GE(low, 50.0f);
    EXPECT_LE(high, 100.0f);
    // Across 30 rows the draws must differ, which shows the value really was replaced.
    EXPECT_LT(low, high);
}

TEST_F(CustomGroupsTest, RandomPlacementsStayInsideAndGiveUpAfterTheCollisionLimit) {
    addGroup("Two", {element("Level", 2, 0, 0, 100)});
    RawChan& a = row("a");
    RawChan& b = row("b");
    ExecutionSettings s = settings("Two", ExecutionSettings::Random);
    s.coverage = 35;
    rng.seed(1802, 9373);
    // A 2-cell group over 40 cells gives 20 repeats. At 35 % that is 7 a row, or 14 for two rows,
    // and every start plus 2 stays within cell 40.
    const auto placed = runner.execute({0, 1, 0, 39}, s);
    ASSERT_TRUE(placed);
    EXPECT_EQ(*placed, 14); // 20 repeats x 35 % = 7 a row
    for (RawChan* c : {&a, &b})
        for (auto [cell, key] : starts(*c))
            EXPECT_LE(cell + 2u, 40u);

    // Below a row with an effect starting at every cell every pick collides; the limit ends
    // the loop with its message.
    rows.clear();
    // With an effect starting at every cell of the row above, every pick collides. The collision
    // limit ends the loop, and kRandomWontLock is shown once.
    RawChan& above = row("above");
    for (std::uint32_t cell = 0; cell < 40; ++cell)
        place(above, cell, kLevel, 1);
    RawChan& free = row("free");
    prompts.clear();
    ASSERT_TRUE(runner.execute({0, 1, 0, 39}, s));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kRandomWontLock)});
    EXPECT_EQ(starts(above).size(), 40u);
    EXPECT_LE(starts(free).size(), 7u);
}

// Each refusal shows its message and places nothing.
TEST_F(CustomGroupsTest, BadExecutionsChangeNothing) {
    RawChan& a = row("a");
    EXPECT_FALSE(runner.execute({0, 0, 0, 9}, settings("Missing", ExecutionSettings::Butted)));
    EXPECT_EQ(prompts.messages().back(), kNoGroupElements);
    addGroup("Five", {element("Level", 5, 0, 0, 100)});
    // A box covering rows 0 to 3 reaches past the only listed row.
    EXPECT_FALSE(runner.execute({0, 3, 0, 9}, settings("Five", ExecutionSettings::Butted)));
    EXPECT_EQ(prompts.messages().back(), kBoxOutside);
    ExecutionSettings chase = settings("Five", ExecutionSettings::Butted);
    chase.chase = true; // one row: refused as the dialog would
    EXPECT_FALSE(runner.execute({0, 0, 0, 9}, chase));
    EXPECT_EQ(prompts.messages().back(), kNotEnoughChase);
    EXPECT_TRUE(starts(a).empty());
}

} // namespace
} // namespace vxo
