#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

// A whole number written in decimal with an optional sign and blanks around it; nullopt for
// anything else (an empty text, a fraction, garbage, a number past 64 bits).
std::optional<std::int64_t> wholeNumber(std::string_view text);
// A decimal number that may have a fraction ("12.5"); nullopt for garbage, NaN or infinity.
std::optional<double> decimalNumber(std::string_view text);
// A colour written as a signed or unsigned 32-bit decimal (-16777216 and 4278190080 are the
// same opaque black); nullopt past 32 bits.
std::optional<std::uint32_t> colorNumber(std::string_view text);
// Same letters, any case.
bool sameLetters(std::string_view a, std::string_view b);

} // namespace vxo
