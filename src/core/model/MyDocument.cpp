#include "model/MyDocument.h"

namespace vxo {

void MyDocument::attachSongLength(std::uint32_t length25ms) {
    songLength25ms = length25ms;
    if (h_SizeOfDataArrayForAudioAndOutput == 0)
        h_SizeOfDataArrayForAudioAndOutput = length25ms / resolution() + 1;
}

} // namespace vxo
