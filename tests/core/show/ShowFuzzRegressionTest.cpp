// Replays the datagrams, play lists and compiled songs kept from fuzzing
// (tests/data/fuzz-regressions/datagram, play-list, compiled-show) through the fuzz programs'
// own feeding code; the sanitizer run checks memory.
#include "show_inputs.h"
#include "support/FuzzRegressions.h"

namespace vxo {
namespace {

TEST(ShowFuzzRegressions, KeptDatagramsGiveOnlyFramesTheyHold) {
    test::replayFuzzRegressions("datagram",
                                [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path&) {
                                    EXPECT_TRUE(fuzz::feedDatagram(bytes));
                                });
}

TEST(ShowFuzzRegressions, KeptPlayListsNameSongsInsideTheExportFolder) {
    test::replayFuzzRegressions(
        "play-list", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            EXPECT_TRUE(fuzz::feedPlayList(bytes, scratch));
        });
}

TEST(ShowFuzzRegressions, KeptCompiledSongsLoadWithTriggersThatReadBack) {
    test::replayFuzzRegressions(
        "compiled-show", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            EXPECT_TRUE(fuzz::feedCompiledShow(bytes, scratch));
        });
}

} // namespace
} // namespace vxo
