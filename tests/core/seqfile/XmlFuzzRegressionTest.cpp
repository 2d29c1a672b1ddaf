// Replays every input kept from fuzzing the XML sequence import (and the hostile ones written
// for its bounds): each must load or be refused with a message, never crash. The sanitizer run
// of the tests checks the memory side.
#include "support/Files.h"
#include "support/TempDir.h"
#include "xml_sequence_input.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace vxo {
namespace {

TEST(XmlFuzzRegressions, KeptInputsLoadOrAreRefusedCleanly) {
    const char* data = std::getenv("VXO_TEST_DATA");
    ASSERT_NE(data, nullptr);
    std::vector<std::filesystem::path> inputs;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(data) / "fuzz-regressions/xml"))
        if (entry.is_regular_file())
            inputs.push_back(entry.path());
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const auto bytes = readWholeFile(input);
        ASSERT_TRUE(bytes.has_value());
        test::TempDir scratch;
        fuzz::feedXmlSequence(*bytes, scratch.path());
    }
}

} // namespace
} // namespace vxo
