// libFuzzer target: a play list file, as the editor and the show runner read it.
#include "ScratchFolder.h"
#include "show_inputs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-play-list");
    if (!vxo::fuzz::feedPlayList({data, size}, folder.path))
        std::abort(); // a song name that could reach outside the export folder
    return 0;
}
