// libFuzzer target: one datagram of the show network, as the remote receiver parses it.
#include "show_inputs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!vxo::fuzz::feedDatagram({data, size}))
        std::abort(); // a frame that is not in the datagram or out of range
    return 0;
}
