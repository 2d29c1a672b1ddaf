// libFuzzer target: the XML sequence import, with the render cache beside it.
#include "ScratchFolder.h"
#include "xml_sequence_input.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-xml");
    vxo::fuzz::feedXmlSequence(std::string_view(reinterpret_cast<const char*>(data), size), folder.path);
    return 0;
}
