// Replays every input kept from fuzzing the XML sequence import (and the hostile ones written
// for its bounds): each must load or be refused with a message, never crash. The sanitizer run
// of the tests checks the memory side.
#include "support/FuzzRegressions.h"
#include "support/TempDir.h"
#include "xml_sequence_input.h"

namespace vxo {
namespace {

TEST(XmlFuzzRegressions, KeptInputsLoadOrAreRefusedCleanly) {
    const auto inputs = test::fuzzRegressions("xml");
    ASSERT_FALSE(inputs.empty());
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        test::TempDir scratch;
        fuzz::feedXmlSequence(
            std::string_view(reinterpret_cast<const char*>(input.bytes.data()), input.bytes.size()),
            scratch.path());
    }
}

} // namespace
} // namespace vxo
