// Replays the pixel-plane effect files kept from fuzzing (tests/data/fuzz-regressions/pixel-plane):
// each renders within the members' arrays with levels in 0..100; the sanitizer run checks memory.
#include "channel_files_input.h"
#include "support/FuzzRegressions.h"

namespace vxo {
namespace {

TEST(PixelPlaneFuzzRegressions, KeptFilesRenderWithinBounds) {
    test::replayFuzzRegressions(
        "pixel-plane", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            EXPECT_TRUE(fuzz::feedPixelPlaneFile(bytes, scratch));
        });
}

} // namespace
} // namespace vxo
