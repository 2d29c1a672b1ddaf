// libFuzzer target: a show schedule file read and followed (see schedule_input.h).
#include "ScratchFolder.h"
#include "schedule_input.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const vxo::fuzz::ScratchFolder folder("vxo-fuzz-schedule");
    if (!vxo::fuzz::feedSchedule({data, size}, folder.path))
        std::abort();
    return 0;
}
