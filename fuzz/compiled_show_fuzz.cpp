// libFuzzer target: a compiled song (.vxoIdata), as the show loads it.
#include "ScratchFolder.h"
#include "show_inputs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-compiled-show");
    if (!vxo::fuzz::feedCompiledShow({data, size}, folder.path))
        std::abort(); // a trigger that does not read back as written
    return 0;
}
