// Replays the schedule files kept from fuzzing (tests/data/fuzz-regressions/schedule): each
// reads, and what the schedule says plays is always a set event running at that moment.
#include "schedule_input.h"
#include "support/FuzzRegressions.h"

namespace vxo {
namespace {

TEST(ScheduleFuzzRegressions, KeptSchedulesReadAndPlayOnlyRunningEvents) {
    test::replayFuzzRegressions("schedule", [](const std::vector<std::uint8_t>& bytes,
                                               const std::filesystem::path& scratch) {
        EXPECT_TRUE(fuzz::feedSchedule(bytes, scratch));
    });
}

} // namespace
} // namespace vxo
