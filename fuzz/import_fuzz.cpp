// libFuzzer target: the Vixen, LOR and Audacity label imports into a new sequence.
#include "ScratchFolder.h"
#include "import_input.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-import");
    vxo::fuzz::feedImport(std::string_view(reinterpret_cast<const char*>(data), size), folder.path);
    return 0;
}
