// Replays every input the block-reader fuzz target once crashed on (tests/data/fuzz-regressions/
// blocks), through the same entry point. Each must be read or refused with a message.
#include "SequenceBlocksInput.h"
#include "support/FuzzRegressions.h"
#include "support/TempDir.h"

namespace vxo {
namespace {

TEST(FuzzRegression, EveryStoredInputIsReadOrRefusedWithAMessage) {
    const auto inputs = test::fuzzRegressions("blocks");
    ASSERT_FALSE(inputs.empty()) << "VXO_TEST_DATA unset or no inputs stored";
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        test::TempDir dir;
        const auto outcome = fuzz::feedSequenceBlocks(input.bytes, dir.path());
        if (outcome.wholeFile && !outcome.accepted) {
            EXPECT_FALSE(outcome.messages.empty());
        }
    }
}

} // namespace
} // namespace vxo
