#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vxo {

// Decodes standard-alphabet Base64. Characters outside the alphabet (line breaks, blanks,
// garbage) are passed over and counted; decoding stops at the first '='. A last group of a
// single character carries no whole byte and is dropped.
struct Base64Result {
    std::vector<std::uint8_t> bytes;
    std::uint64_t ignored = 0;
};
Base64Result decodeBase64(std::string_view text);

} // namespace vxo
