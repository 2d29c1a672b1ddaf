// Replays every input the block-reader fuzz target once crashed on (tests/data/fuzz-regressions/
// blocks), through the same entry point. Each must be read or refused with a message.
#include "SequenceBlocksInput.h"
#include "support/FuzzRegressions.h"

namespace vxo {
namespace {

TEST(FuzzRegression, EveryStoredInputIsReadOrRefusedWithAMessage) {
    test::replayFuzzRegressions(
        "blocks", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            const auto outcome = fuzz::feedSequenceBlocks(bytes, scratch);
            if (outcome.wholeFile && !outcome.accepted) {
                EXPECT_FALSE(outcome.messages.empty());
            }
        });
}

} // namespace
} // namespace vxo
