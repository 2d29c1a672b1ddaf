// The importers' conversion rules on their own: ticks to effects, LOR effects to effects,
// timing grids, Base64 and clipping, each as a table of cases.
#include "editor/Ranmar.h"
#include "import/Base64.h"
#include "import/LorEffects.h"
#include "import/VixenTicks.h"
#include "model/EffectData.h"

#include <gtest/gtest.h>

#include <set>

namespace vxo {
namespace {

// Expected levels go through the same vixenPercent conversion as the code under test, so cases are
// written in raw 0 to 255 values. For example, 255 gives 100.
float pc(int v) {
    return vixenPercent(static_cast<std::uint8_t>(v));
}
PlannedEffect level(std::int64_t cell, std::int64_t length, float value) {
    return plannedLevel(cell, length, value);
}
PlannedEffect ramp(std::int64_t cell, std::int64_t length, float from, float to) {
    return plannedRamp(cell, length, from, to);
}

struct TickCase {
    const char* name;
    std::vector<std::uint8_t> values;
    std::vector<PlannedEffect> expected;
};

TEST(VixenTicks, RunsRampsAndLoneValuesBecomeTheDocumentedEffects) {
    // Each case lists raw tick values and the effects they must give. In the first case, the ramp
    // covers ticks 0 to 3 and ends on the first 150, and the Level holds the two 150s that remain.
    // In the fall case, the ramp takes in the first 0 tick and ends at 0 there.
    const TickCase cases[] = {
        {"rise from dark, then a held run",
         {0, 50, 100, 150, 150, 150, 0},
         {ramp(0, 4, 0, pc(150)), level(4, 2, pc(150))}},
        {"a run at the very end is one Level", {0, 0, 80, 80, 80}, {level(2, 3, pc(80))}},
        {"a run hands its last cell to the rise after it",
         {40, 40, 40, 60, 80, 100, 0},
         {level(0, 2, pc(40)), ramp(2, 4, pc(40), pc(100))}},
        {"a run followed by a short rise keeps all its cells",
         {40, 40, 60, 80},
         {level(0, 2, pc(40)), level(2, 1, pc(60)), level(3, 1, pc(80))}},
        {"a fall runs down into the dark tick", {200, 150, 100, 50, 0, 0}, {ramp(0, 5, pc(200), 0)}},
        {"a lone value", {0, 30, 0}, {level(1, 1, pc(30))}},
        {"the last tick alone", {0, 0, 7}, {level(2, 1, pc(7))}},
        {"three rising ticks are too short for a ramp",
         {10, 20, 30},
         {level(0, 1, pc(10)), level(1, 1, pc(20)), level(2, 1, pc(30))}},
        {"a rise from dark needs two ticks after it",
         {0, 10, 20},
         {level(1, 1, pc(10)), level(2, 1, pc(20))}},
        {"all dark", {0, 0, 0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vixenTicksToEffects(c.values), c.expected);
    }
}

TEST(VixenTicks, RunsLongerThanARecordGoOnInTheNextEffect) {
    // No single effect covers more than 65535 cells, so 70000 full ticks become one Level of 65535
    // and a second of 4465 starting where the first ends.
    const std::vector<std::uint8_t> values(70000, 255);
    const auto effects = vixenTicksToEffects(values);
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(effects[0], level(0, 65535, 100));
    EXPECT_EQ(effects[1], level(65535, 70000 - 65535, 100));
}

TEST(Base64, DecodesTheStandardAlphabetAndPassesOverWhatIsNoBase64) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> bytes;
        std::uint64_t ignored;
    } cases[] = {
        {"AAEC", {0, 1, 2}, 0},   {"AQ==", {1}, 0},        {"AAE=", {0, 1}, 0}, {"AA\r\nEC", {0, 1, 2}, 0},
        {"A*A!EC", {0, 1, 2}, 2}, {"//8=", {255, 255}, 0}, {"A", {}, 0},        {"", {}, 0},
        {"AQ==AAAA", {1}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto r = decodeBase64(c.text);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.ignored, c.ignored);
    }
}

TEST(LorTiming, TheGridNameGivesTheCellLengthOnlyWhenItIsWhole) {
    struct Case {
        const char* type;
        const char* name;
        std::optional<std::uint16_t> units;
    } cases[] = {
        {"fixed", "Fixed Grid: 0.05", 2},
        {"fixed", "Fixed Grid: 0.025", 1},
        {"fixed", "Fixed Grid: 0.1", 4},
        {"fixed", "Fixed Grid: 0.10", 4},
        {"", "Fixed Grid: 0.05", 2},
        {"freeform", "Fixed Grid: 0.05", std::nullopt},
        {"fixed", "Fixed Grid: 0.2", std::nullopt},
        {"fixed", "Fixed Grid:", std::nullopt}, // nothing at position 12
        {"fixed", "Fixed Grid: ", std::nullopt},
        {"fixed", "Fixed", std::nullopt},
        {"fixed", "Timing Grid: 0.05", std::nullopt},
        {"fixed", "Fixed Grid: x", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lorGridResolution(c.type, c.name), c.units);
    }
}

// Start and end intensities default to 0 and 100, which is what the ramp cases lean on when they
// leave them out.
LorEffect lorEffect(const char* type, std::int64_t from, std::int64_t to,
                    std::optional<std::int64_t> intensity, std::int64_t start = 0, std::int64_t end = 100) {
    LorEffect e;
    e.type = type;
    e.startCentisecond = from;
    e.endCentisecond = to;
    e.intensity = intensity;
    e.startIntensity = start;
    e.endIntensity = end;
    return e;
}

TEST(LorEffects, IntensityAndShimmerBecomeTheDocumentedEffects) {
    // 50 ms cells: 20 a second, chunks of 4 cells.
    const LorCells cells = LorCells::of(2);
    struct Case {
        const char* name;
        LorEffect effect;
        std::vector<PlannedEffect> expected;
        bool skipped;
    } cases[] = {
        {"a rise over 10 cells",
         lorEffect("intensity", 0, 50, std::nullopt, 0, 100),
         {ramp(0, 10, 0, 100)},
         false},
        {"a fall over 10 cells",
         lorEffect("intensity", 0, 50, std::nullopt, 100, 0),
         {ramp(0, 10, 100, 0)},
         false},
        {"a steady intensity", lorEffect("intensity", 100, 200, 60), {level(20, 20, 60)}, false},
        {"defaults: 0 to 100", lorEffect("intensity", 0, 25, std::nullopt), {ramp(0, 5, 0, 100)}, false},
        {"a one-cell ramp is a Level of the larger",
         lorEffect("intensity", 0, 5, std::nullopt, 30, 80),
         {level(0, 1, 80)},
         false},
        {"ending at 0", lorEffect("intensity", 100, 0, 60), {}, true},
        {"ending before its start", lorEffect("intensity", 200, 100, 60), {}, true},
        {"shorter than a cell", lorEffect("intensity", 100, 102, 60), {}, true},
        {"starting before the song", lorEffect("intensity", -100, 100, 60), {}, true},
        {"a shimmer lights every other chunk",
         lorEffect("shimmer", 0, 50, 50),
         {level(0, 4, 50), level(8, 2, 50)},
         false},
        {"a ramped shimmer alternates its two values",
         lorEffect("shimmer", 0, 50, std::nullopt, 20, 90),
         {level(0, 4, 20), level(4, 4, 90), level(8, 2, 20)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ranmar rng;
        const LorPlan plan = planLorEffect(c.effect, cells, rng, 100000);
        EXPECT_TRUE(plan.used);
        EXPECT_EQ(plan.skipped, c.skipped);
        EXPECT_EQ(plan.effects, c.expected);
    }
}

TEST(LorEffects, OtherTypesAreNotUsedAndOutOfRangeIntensitiesAreBroughtInside) {
    Ranmar rng;
    EXPECT_FALSE(planLorEffect(lorEffect("fade", 0, 100, 50), LorCells::of(2), rng, 1000).used);
    // The intensity 150 is clamped to 100 and counted once. 0 to 100 cs at 20 cells a second gives
    // a Level of length 20.
    const LorPlan plan = planLorEffect(lorEffect("intensity", 0, 100, 150), LorCells::of(2), rng, 1000);
    EXPECT_EQ(plan.valuesClamped, 1u);
    EXPECT_EQ(plan.effects, std::vector<PlannedEffect>{level(0, 20, 100)});
}

TEST(LorEffects, TwinklesFlashInAThirdOfTheChunksWithinTheEffect) {
    struct Case {
        std::uint16_t units;
        LorEffect effect;
        int lowest;
        int highest;
    } cases[] = {
        {2, lorEffect("twinkle", 100, 400, 80), 10, 80},                // 60 cells, 4-cell chunks
        {1, lorEffect("twinkle", 0, 300, std::nullopt, 0, 40), 10, 40}, // a 0 start counts as 10
        {4, lorEffect("twinkle", 0, 1000, std::nullopt, 70, 30), 30, 70},
    };
    for (const auto& c : cases) {
        const LorCells cells = LorCells::of(c.units);
        // The expected span is recomputed the way the cases need it. For example, in the first
        // case s = 100 × 20 / 100 = 20 and len = 80 − 20 = 60, so slots = (60 + 4) / 4 = 16 and 16
        // / 3 = 5 flashes are expected.
        const std::int64_t s = c.effect.startCentisecond * cells.perSecond / 100;
        const std::int64_t len = c.effect.endCentisecond * cells.perSecond / 100 - s;
        const std::int64_t slots = (len + cells.chunk) / cells.chunk;
        Ranmar rng;
        const LorPlan plan = planLorEffect(c.effect, cells, rng, 100000);
        ASSERT_EQ(static_cast<std::int64_t>(plan.effects.size()), slots / 3);
        std::set<std::int64_t> starts;
        for (const PlannedEffect& e : plan.effects) {
            EXPECT_EQ(e.cmd, kLevel);
            EXPECT_GE(e.cell, s);
            // Every flash must lie within the effect, where one cell past its end is allowed, run
            // 1 to chunk cells long and keep its level between the case's two bounds.
            EXPECT_LE(e.cell + e.length, s + len + 1);
            EXPECT_GE(e.length, 1);
            EXPECT_LE(e.length, cells.chunk);
            EXPECT_GE(e.level, std::min(c.lowest, c.highest));
            EXPECT_LE(e.level, std::max(c.lowest, c.highest));
            starts.insert(e.cell);
        }
        // The same seeds give the same twinkle.
        Ranmar again;
        // Default-built Ranmar objects start from the same state, so the twinkle layout must
        // repeat exactly.
        EXPECT_EQ(planLorEffect(c.effect, cells, again, 100000).effects, plan.effects);
    }
    Ranmar rng;
    // 0 to 10 cs is 2 cells, so slots = (2 + 4) / 4 = 1 and 1 / 3 = 0 flashes.
    EXPECT_TRUE(planLorEffect(lorEffect("twinkle", 0, 10, 50), LorCells::of(2), rng, 1000).effects.empty())
        << "two cells make no third of a chunk";
}

TEST(LorEffects, AHugeEffectIsLaidOutOnlyAsFarAsTheChannelReaches) {
    Ranmar rng;
    // The last argument is how far the channel reaches, 1000 cells. The check lets the last effect
    // start at most 8 cells beyond it.
    const LorPlan plan = planLorEffect(lorEffect("shimmer", 0, 2000000000, 50), LorCells::of(1), rng, 1000);
    ASSERT_FALSE(plan.effects.empty());
    EXPECT_LE(plan.effects.back().cell, 1000 + 8);
}

TEST(LorEffects, EffectsReachingTheGridsEndStopTwoCellsBeforeTheLastCell) {
    struct Case {
        std::int64_t cell, length, cells;
        bool kept;
        std::int64_t lengthAfter;
    } cases[] = {
        {0, 10, 100, true, 10},     {0, 99, 100, true, 99},
        {0, 100, 100, true, 98},    {95, 10, 100, true, 3},
        {97, 10, 100, true, 1},     {98, 10, 100, false, 0},
        {150, 10, 100, false, -52}, {10, 4000000000LL, 100, true, 88}, // wide: no 16-bit wrap before the clip
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        PlannedEffect e = level(c.cell, c.length, 50);
        EXPECT_EQ(clipToChannel(e, c.cells), c.kept);
        if (c.kept) {
            EXPECT_EQ(e.length, c.lengthAfter);
        }
    }
}

} // namespace
} // namespace vxo
