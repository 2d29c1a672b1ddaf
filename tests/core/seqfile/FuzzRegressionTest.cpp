// Replays every input the block-reader fuzz target once crashed on (tests/data/fuzz-regressions/
// blocks), through the same entry point. Each must be read or refused with a message.
#include "SequenceBlocksInput.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace vxo {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> regressionInputs() {
    const char* data = std::getenv("VXO_TEST_DATA");
    if (!data)
        return {};
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "fuzz-regressions" / "blocks"))
        if (entry.is_regular_file() && entry.path().filename() != "README")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegression, EveryStoredInputIsReadOrRefusedWithAMessage) {
    const auto files = regressionInputs();
    ASSERT_FALSE(files.empty()) << "VXO_TEST_DATA unset or no inputs stored";
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.filename().string());
        std::ifstream in(file, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        test::TempDir dir;
        const auto outcome = fuzz::feedSequenceBlocks(bytes, dir.path());
        if (outcome.wholeFile && !outcome.accepted) {
            EXPECT_FALSE(outcome.messages.empty());
        }
    }
}

} // namespace
} // namespace vxo
