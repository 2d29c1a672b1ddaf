// Replays the conversion profiles kept from fuzzing (tests/data/fuzz-regressions/rgb-profile):
// each loads and converts no more than the channels allow; the sanitizer run checks memory.
#include "channel_files_input.h"
#include "support/FuzzRegressions.h"
#include "support/TempDir.h"

namespace vxo {
namespace {

TEST(RgbProfileFuzzRegressions, KeptProfilesLoadAndConvertCleanly) {
    const auto inputs = test::fuzzRegressions("rgb-profile");
    ASSERT_FALSE(inputs.empty()) << "VXO_TEST_DATA unset or no inputs kept";
    for (const auto& input : inputs) {
        test::TempDir scratch;
        EXPECT_TRUE(fuzz::feedRgbProfile(input.bytes, scratch.path())) << input.name;
    }
}

} // namespace
} // namespace vxo
