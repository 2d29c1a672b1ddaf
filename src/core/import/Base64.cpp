/*
 * Decodes standard Base64 with a 256-entry lookup table, built at compile time, that maps each
 * alphabet character to its 6-bit value and every other byte to -1. Characters with no value are
 * passed over, and only those that are not blanks are counted as ignored.
 */
#include "import/Base64.h"

#include <array>

namespace vxo {

namespace {
constexpr std::array<std::int8_t, 256> decodeTable() {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return t;
}
constexpr auto kTable = decodeTable();

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
} // namespace

Base64Result decodeBase64(std::string_view text) {
    Base64Result r;
    // Four characters carry three bytes, so this reserves the full output for text without blanks.
    r.bytes.reserve(text.size() / 4 * 3);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        const std::int8_t v = kTable[static_cast<unsigned char>(c)];
        if (v < 0) {
            if (!isBlank(c))
                ++r.ignored;
            continue;
        }
        // Each character adds 6 bits. Once 8 are held, the top byte is written out and the rest
        // are kept. For "TQ", T (19) and Q (16) give 1232 in 12 bits, so byte 77 is written and 4
        // bits wait for the next character.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            r.bytes.push_back(static_cast<std::uint8_t>(acc >> bits));
            acc &= (1u << bits) - 1;
        }
    }
    return r;
}

} // namespace vxo
