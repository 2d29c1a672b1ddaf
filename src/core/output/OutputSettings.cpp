/*
 * Keeps two output settings that outlive a run: the installation's E1.31 source identifier and the
 * device path for each COM port number. installationCid reads the stored text through parseCid. It
 * makes and stores a new random identifier, written with cidText, only when the stored text is
 * missing or does not parse, so cidText and parseCid must stay exact inverses.
 */
#include "output/OutputSettings.h"

#include <cstdio>
#include <random>

namespace vxo {

namespace {
constexpr const char* kCidKey = "Output/E131Cid";
}

// Writes 16 lowercase hex pairs in 8-4-4-4-12 groups: 32 digits plus 4 hyphens is 36 characters,
// which fits the 40-byte buffer with its terminator.
std::string cidText(const Cid& c) {
    char text[40];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", c[0], c[1],
                  c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11], c[12], c[13], c[14], c[15]);
    return text;
}

std::optional<Cid> parseCid(const std::string& text) {
    // Only the exact hyphenated form is accepted, and this length check keeps every text[at] below
    // in range.
    if (text.size() != 36)
        return std::nullopt;
    Cid c{};
    std::size_t at = 0;
    for (std::size_t i = 0; i < c.size(); ++i) {
        // After byte 3 takes indices 6 and 7, at is 8, which must hold '-' before byte 4 is read;
        // the same holds at 13, 18 and 23.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-')
                return std::nullopt;
            ++at;
        }
        unsigned v = 0;
        // Two digits of either case, high nibble first: "3F" gives 0x3, shifted to 0x30, then 0x30
        // | 0xF = 0x3F.
        for (int k = 0; k < 2; ++k, ++at) {
            const char ch = text[at];
            v <<= 4;
            if (ch >= '0' && ch <= '9')
                v |= static_cast<unsigned>(ch - '0');
            else if (ch >= 'a' && ch <= 'f')
                v |= static_cast<unsigned>(ch - 'a' + 10);
            else if (ch >= 'A' && ch <= 'F')
                v |= static_cast<unsigned>(ch - 'A' + 10);
            else
                return std::nullopt;
        }
        c[i] = static_cast<std::uint8_t>(v);
    }
    return c;
}

Cid installationCid(Settings& settings) {
    // A stored value that fails to parse counts as absent and is replaced below.
    if (auto stored = settings.value(kCidKey))
        if (auto cid = parseCid(*stored))
            return *cid;
    std::random_device rd;
    Cid c{};
    for (std::size_t i = 0; i < c.size(); i += 4) {
        const std::uint32_t v = rd();
        for (std::size_t k = 0; k < 4; ++k)
            c[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    c[6] = static_cast<std::uint8_t>((c[6] & 0x0F) | 0x40); // version 4
    c[8] = static_cast<std::uint8_t>((c[8] & 0x3F) | 0x80); // RFC 4122 variant
    settings.setValue(kCidKey, cidText(c));
    return c;
}

std::string comDevicePath(const Settings& settings, std::uint32_t comPort) {
    if (auto path = settings.value("Output/Com" + std::to_string(comPort)); path && !path->empty())
        return *path;
    // An empty setting counts as unset; COM3 maps to /dev/ttyUSB2, and COM0 also maps to
    // /dev/ttyUSB0 instead of wrapping around.
    return "/dev/ttyUSB" + std::to_string(comPort > 0 ? comPort - 1 : 0);
}

void setComDevicePath(Settings& settings, std::uint32_t comPort, const std::string& path) {
    settings.setValue("Output/Com" + std::to_string(comPort), path);
}

} // namespace vxo
