// Replays the conversion profiles kept from fuzzing (tests/data/fuzz-regressions/rgb-profile):
// each loads and converts no more than the channels allow; the sanitizer run checks memory.
#include "channel_files_input.h"
#include "support/FuzzRegressions.h"

namespace vxo {
namespace {

TEST(RgbProfileFuzzRegressions, KeptProfilesLoadAndConvertCleanly) {
    test::replayFuzzRegressions(
        "rgb-profile", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            EXPECT_TRUE(fuzz::feedRgbProfile(bytes, scratch));
        });
}

} // namespace
} // namespace vxo
