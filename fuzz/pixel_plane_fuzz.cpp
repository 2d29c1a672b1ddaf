// libFuzzer target: a pixel plane rendered from its effect file (see channel_files_input.h).
#include "ScratchFolder.h"
#include "channel_files_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-pixel-plane");
    if (!vxo::fuzz::feedPixelPlaneFile({data, size}, folder.path))
        std::abort(); // a level or colour out of range
    return 0;
}
