// Replays the library files kept from fuzzing (tests/data/fuzz-regressions/library) through the
// fuzz program's own feeding code.
#include "library_input.h"
#include "support/FuzzRegressions.h"

namespace vxo::test {
namespace {

// Every kept input is fed through the fuzz program's own code in a scratch folder; feedLibrary
// returns true when the invariants hold.
TEST(LibraryFuzzRegressionTest, KeptInputsHoldTheInvariants) {
    replayFuzzRegressions("library",
                          [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
                              EXPECT_TRUE(fuzz::feedLibrary(bytes, scratch));
                          });
}

// The seed folder is found from VXO_TEST_DATA by going two folders up and then into
// fuzz/corpus/library_fuzz. Each seed runs in its own temporary folder. Requiring at least two
// seeds makes an empty or wrongly placed folder fail.
TEST(LibraryFuzzRegressionTest, TheSeedsHoldTheInvariants) {
    const char* data = std::getenv("VXO_TEST_DATA");
    ASSERT_NE(data, nullptr);
    const auto seeds = std::filesystem::path(data) / ".." / ".." / "fuzz" / "corpus" / "library_fuzz";
    std::size_t fed = 0;
    for (const auto& e : std::filesystem::directory_iterator(seeds)) {
        SCOPED_TRACE(e.path().filename().string());
        const auto text = readWholeFile(e.path());
        ASSERT_TRUE(text);
        TempDir scratch;
        EXPECT_TRUE(fuzz::feedLibrary({reinterpret_cast<const std::uint8_t*>(text->data()), text->size()},
                                      scratch.path()));
        ++fed;
    }
    EXPECT_GE(fed, 2u);
}

} // namespace
} // namespace vxo::test
