// libFuzzer target for the readers of the binary sequence file (see SequenceBlocksInput.h).
#include "SequenceBlocksInput.h"

#include <cstdlib>
#include <unistd.h>

namespace {

const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("vxo-fuzz-blocks-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vxo::fuzz::feedSequenceBlocks({data, size}, scratch());
    return 0;
}
