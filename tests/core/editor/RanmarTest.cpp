/*
 * Tests Ranmar, a seeded generator of uniform doubles. The checks cover published reference
 * values, the fallback to the default seeds when a seed is missing or out of range, draws staying
 * in [0, 1) at the edge seeds, and seeding from a clock's day number and time of day.
 */
#include "editor/Ranmar.h"
#include "support/Clock.h"
#include "support/DateTime.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

// Marsaglia and Zaman's published check: after 20,000 draws from seeds 1802 and 9373 the
// next six numbers times 4096 x 4096 are these integers.
TEST(Ranmar, PublishedTestValues) {
    Ranmar rng;
    rng.seed(1802, 9373);
    for (int i = 0; i < 20000; ++i)
        rng.uniform();
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    for (double e : expected)
        EXPECT_EQ(rng.uniform() * 4096.0 * 4096.0, e);
}

// An unseeded generator, a first seed above 31328 and a negative second seed all have to give the
// same stream as seeds 1802 and 9373.
TEST(Ranmar, UnseededAndOutOfRangeSeedsUseTheDefaults) {
    Ranmar reference;
    reference.seed(1802, 9373);
    Ranmar unseeded, tooBig, negative;
    tooBig.seed(31329, 5);
    negative.seed(5, -1);
    for (int i = 0; i < 100; ++i) {
        const double r = reference.uniform();
        EXPECT_EQ(unseeded.uniform(), r);
        EXPECT_EQ(tooBig.uniform(), r);
        EXPECT_EQ(negative.uniform(), r);
    }
}

TEST(Ranmar, DrawsStayInTheUnitIntervalForEdgeSeeds) {
    // The lowest seeds, the highest accepted seeds (31328 and 30081) and a small pair.
    for (auto [a, b] : {std::pair{0, 0}, {31328, 30081}, {1, 1}}) {
        Ranmar rng;
        rng.seed(a, b);
        for (int i = 0; i < 5000; ++i) {
            const double u = rng.uniform();
            ASSERT_GE(u, 0.0);
            ASSERT_LT(u, 1.0);
        }
    }
}

TEST(Ranmar, SeedsFromTheDayNumberAndSecondsSinceMidnight) {
    const LocalTime t{2026, 12, 13, 21, 30, 15};
    FixedClock clock(t);
    Ranmar fromClock, expected;
    seedFromClock(fromClock, clock);
    // The reduction mod 31327 and mod 30080 keeps both seeds inside their accepted ranges, so
    // clock seeding never hits the default fallback.
    expected.seed(dayNumber(t) % 31327, t.secondsSinceMidnight() % 30080);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fromClock.uniform(), expected.uniform());
}

} // namespace
} // namespace vxo
