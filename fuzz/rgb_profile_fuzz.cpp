// libFuzzer target: an RGB conversion profile loaded and converted (see channel_files_input.h).
#include "ScratchFolder.h"
#include "channel_files_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-rgb-profile");
    if (!vxo::fuzz::feedRgbProfile({data, size}, folder.path))
        std::abort(); // more conversions than the channels allow
    return 0;
}
