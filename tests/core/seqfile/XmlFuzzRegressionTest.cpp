// Replays every input kept from fuzzing the XML sequence import (and the hostile ones written
// for its bounds): each must load or be refused with a message, never crash. The sanitizer run
// of the tests checks the memory side.
#include "support/FuzzRegressions.h"
#include "xml_sequence_input.h"

namespace vxo {
namespace {

TEST(XmlFuzzRegressions, KeptInputsLoadOrAreRefusedCleanly) {
    test::replayFuzzRegressions(
        "xml", [](const std::vector<std::uint8_t>& bytes, const std::filesystem::path& scratch) {
            fuzz::feedXmlSequence(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                  scratch);
        });
}

} // namespace
} // namespace vxo
