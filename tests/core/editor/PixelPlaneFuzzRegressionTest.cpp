// Replays the pixel-plane effect files kept from fuzzing (tests/data/fuzz-regressions/pixel-plane):
// each renders within the members' arrays with levels in 0..100; the sanitizer run checks memory.
#include "channel_files_input.h"
#include "support/FuzzRegressions.h"
#include "support/TempDir.h"

namespace vxo {
namespace {

TEST(PixelPlaneFuzzRegressions, KeptFilesRenderWithinBounds) {
    const auto inputs = test::fuzzRegressions("pixel-plane");
    ASSERT_FALSE(inputs.empty()) << "VXO_TEST_DATA unset or no inputs kept";
    for (const auto& input : inputs) {
        test::TempDir scratch;
        EXPECT_TRUE(fuzz::feedPixelPlaneFile(input.bytes, scratch.path())) << input.name;
    }
}

} // namespace
} // namespace vxo
