#include "show/SongFields.h"

#include "output/CompiledShowFormat.h"
#include "support/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace vxo {

std::optional<std::uint32_t> showTransportCode(std::string_view k) {
    const auto t = compiled::transportOfWord(k);
    return t ? std::optional(codeOf(*t)) : std::nullopt;
}

std::uint32_t showProtocolCode(std::string_view k) {
    const auto p = compiled::protocolOfWord(k);
    return p && *p != Protocol::RS485 ? codeOf(*p) : 0;
}

std::uint32_t showParityCode(std::string_view k) { return compiled::parityCodeOfWord(k); }

std::uint32_t showStopCode(std::string_view k) { return compiled::stopCodeOfWord(k); }

std::uint16_t showResolutionCode(std::string_view ms) { return compiled::gridCodeOfMsPerCell(ms); }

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
