// libFuzzer target: a library file listed, its layouts loaded and its effect groups inserted.
#include "ScratchFolder.h"
#include "library_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vxo::fuzz::ScratchFolder folder("vxo-fuzz-library");
    if (!vxo::fuzz::feedLibrary({data, size}, folder.path))
        std::abort();
    return 0;
}
