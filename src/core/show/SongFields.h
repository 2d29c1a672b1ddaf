#pragma once

#include "model/CompiledTrigger.h" // parseShowTrigger
#include "model/ShowTables.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace vxo {

// The words of a compiled song's universe as the records' plain codes (the show itself reads
// them as enums through output/CompiledShowFormat.h).
std::optional<std::uint32_t> showTransportCode(std::string_view keyword); // nullopt: unknown transport
std::uint32_t showProtocolCode(std::string_view keyword);                 // 0: unknown or unnamed
std::uint32_t showParityCode(std::string_view keyword);
std::uint32_t showStopCode(std::string_view keyword);
// 1 for "25", 4 for "100", 2 (50 ms) for anything else.
std::uint16_t showResolutionCode(std::string_view milliSecPerTimeUnit);
// 38400 gives 0, 57600 gives 1, any other baud 2.
std::uint32_t showBaudCode(std::uint32_t baud);
// Each universe's output frame buffer holds the largest frame its protocol sends.
std::size_t showFrameBufferSize(std::uint32_t protocolCode);

// "%d,%s": a player 1..10 and its video; nullopt for anything else.
std::optional<std::pair<unsigned, std::string>> parseShowVideoStart(std::string_view text);

} // namespace vxo
