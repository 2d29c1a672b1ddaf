/*
 * Tests reading and parsing of output timing: delay texts per universe, the sync universe text,
 * settings read for the universes of a run, and overrides for a run. Then it tests the telemetry
 * that counts sent, missed and repeated cells and gives lateness percentiles and a plot per cell.
 */
#include "output/OutputTiming.h"
#include "output/TimingTelemetry.h"

#include <gtest/gtest.h>

using namespace vxo;

TEST(OutputTiming, DelayAndSyncTextsAreCheckedAndTheSettingsReadPerUniverse) {
    // Accepted delays have a universe from 1 to 63999 and milliseconds from 0 to 1000. Any missing
    // side, negative value or unit suffix is rejected.
    const struct {
        const char* text;
        bool ok;
        std::uint32_t universe, ms;
    } delays[] = {
        {"1=0", true, 1, 0},          {"7=1000", true, 7, 1000}, {"63999=5", true, 63999, 5},
        {"7=1001", false, 0, 0},      {"0=10", false, 0, 0},     {"64000=10", false, 0, 0},
        {"7", false, 0, 0},           {"=7", false, 0, 0},       {"7=", false, 0, 0},
        {"7=-1", false, 0, 0},        {"7=10ms", false, 0, 0},
    };
    for (const auto& d : delays) {
        SCOPED_TRACE(d.text);
        const auto parsed = parseUniverseDelay(d.text);
        // On a mismatch the parser's error text is printed.
        ASSERT_EQ(parsed.has_value(), d.ok) << (parsed ? "" : parsed.error());
        if (d.ok) {
            EXPECT_EQ(*parsed, std::make_pair(d.universe, d.ms));
        }
    }
    // The sync universe accepts 0, unlike the universe of a delay.
    EXPECT_EQ(parseSyncUniverse("0").value(), 0);
    EXPECT_EQ(parseSyncUniverse("63999").value(), 63999);
    EXPECT_FALSE(parseSyncUniverse("64000"));
    EXPECT_FALSE(parseSyncUniverse("x"));

    MemorySettings settings;
    settings.setValue(kSyncUniverseKey, "9");
    setUniverseDelay(settings, 2, 40);
    setUniverseDelay(settings, 3, 5000); // kept within 1000
    // The non-numeric delay for universe 4 is the only problem reported, and it names its settings
    // key.
    settings.setValue(universeDelayKey(4), "soon");
    // A stored delay of 0 leaves universe 5 out of the map.
    settings.setValue(universeDelayKey(5), "0");
    settings.setValue(universeDelayKey(6), "30"); // not a universe of this run
    const std::uint32_t universes[] = {1, 2, 3, 4, 5};
    std::vector<std::string> problems;
    const OutputTiming t = readOutputTiming(settings, universes, &problems);
    EXPECT_EQ(t.syncUniverse, 9);
    EXPECT_EQ(t.delayMs, (std::map<std::uint32_t, std::uint32_t>{{2, 40}, {3, 1000}}));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("Output/UniverseDelay4"), std::string::npos);

    // A run's own values win; 0 takes a universe's delay away.
    TimingOverrides o;
    o.syncUniverse = 0;
    o.delayMs = {{2, 0}, {1, 15}};
    // Overrides merge key by key: 2 mapped to 0 is removed, 1 mapped to 15 is added, and 3 keeps
    // 1000.
    const OutputTiming run = withOverrides(t, o);
    EXPECT_EQ(run.syncUniverse, 0);
    EXPECT_EQ(run.delayMs, (std::map<std::uint32_t, std::uint32_t>{{1, 15}, {3, 1000}}));
    EXPECT_EQ(run.delayOf(3), 1000u);
    // A universe absent from the map has delay 0.
    EXPECT_EQ(run.delayOf(2), 0u);
}

TEST(TimingTelemetry, CountsMissedAndRepeatedCellsAndGivesPercentilesOfLateness) {
    TimingTelemetry t;
    EXPECT_EQ(t.stats().json(),
              "{\"cellsSent\":0,\"cellsMissed\":0,\"cellsDuplicated\":0,\"lateMs\":{\"p50\":0.00,\"p99\":0.00,\"max\":0.00}}");
    // Cells 3 (the start from a mark), 4, 4 again, 7 (5 and 6 missed).
    std::int64_t last = -1;
    for (std::uint32_t c : {3u, 4u, 4u, 7u}) {
        // Each call gets the previous cell: 4 after 4 counts a duplicate, and 7 after 4 counts 5
        // and 6 as missed.
        t.cellSent(c, last);
        last = c;
    }
    // 100 frames: 98 at 0.5 ms, one at 3 ms, one at 20 ms; one early frame counts as on time.
    for (int i = 0; i < 97; ++i)
        t.frameLeft(4, 500000);
    // The negative lateness shows as 0 in cell 3's plot entry.
    t.frameLeft(3, -200000);
    t.frameLeft(7, 3000000);
    t.frameLeft(7, 20000000);
    const TimingStats s = t.stats();
    EXPECT_EQ(s.cellsSent, 4u);
    EXPECT_EQ(s.cellsMissed, 2u);
    EXPECT_EQ(s.cellsDuplicated, 1u);
    EXPECT_NEAR(s.p50Ms, 0.51, 0.011);
    EXPECT_NEAR(s.p99Ms, 3.01, 0.011);
    EXPECT_DOUBLE_EQ(s.maxMs, 20.0);
    EXPECT_EQ(s.json(),
              "{\"cellsSent\":4,\"cellsMissed\":2,\"cellsDuplicated\":1,\"lateMs\":{\"p50\":0.51,\"p99\":3.01,\"max\":20.00}}");
    // The plot: each cell's worst frame, cells without a frame at -1.
    EXPECT_EQ(t.lateness(), (std::vector<float>{-1, -1, -1, 0, 0.5f, -1, -1, 20}));
    const auto generation = t.generation();
    // Reset empties the counts and the plot and changes the generation, so a holder of the old
    // generation can see the data was cleared.
    t.reset();
    EXPECT_NE(t.generation(), generation);
    EXPECT_EQ(t.stats().cellsSent, 0u);
    EXPECT_TRUE(t.lateness().empty());
}
