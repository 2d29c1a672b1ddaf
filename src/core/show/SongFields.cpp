#include "show/SongFields.h"

#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace vxo {

namespace {

bool same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}


} // namespace

std::optional<std::uint32_t> showTransportCode(std::string_view k) {
    k = trimmed(k);
    if (same(k, "COM"))
        return 1;
    if (same(k, "ETHERNET"))
        return 2;
    if (same(k, "USB_DMX"))
        return 3;
    if (same(k, "CONTROL"))
        return 0;
    return std::nullopt;
}

std::uint32_t showProtocolCode(std::string_view k) {
    k = trimmed(k);
    static constexpr std::pair<std::string_view, std::uint32_t> table[] = {
        {"RENARD", 1},         {"E131", 2},    {"Entec_Open", 4}, {"Entec_Pro", 5},      {"Non_Renard_DMX", 6},
        {"FTDI_VC", 7},        {"PIXELNET", 8}, {"DIYBLINKY", 9}, {"RENARD_USB", 10}};
    for (const auto& [name, code] : table)
        if (same(k, name))
            return code;
    return 0;
}

std::uint32_t showParityCode(std::string_view k) { return same(trimmed(k), "MARKPARITY") ? 3 : 0; }

std::uint32_t showStopCode(std::string_view k) { return same(trimmed(k), "TWOSTOPBITS") ? 2 : 0; }

std::uint16_t showResolutionCode(std::string_view ms) {
    ms = trimmed(ms);
    if (ms == "25")
        return 1;
    if (ms == "100")
        return 4;
    return 2;
}

std::uint32_t showBaudCode(std::uint32_t baud) { return baud == 38400 ? 0 : baud == 57600 ? 1 : 2; }

std::size_t showFrameBufferSize(std::uint32_t protocolCode) { return protocolCode == 8 ? 4097 : 1026; }

std::optional<std::pair<unsigned, std::string>> parseShowVideoStart(std::string_view text) {
    const auto comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const auto player = wholeNumber<unsigned>(text.substr(0, comma));
    if (!player || !VideoStartData::validPlayer(*player))
        return std::nullopt;
    return std::pair{*player, std::string(text.substr(comma + 1))};
}

} // namespace vxo
