#pragma once

#include <cstdint>
#include <string_view>

namespace vxo {

class Session;
class EffectStore;

inline constexpr std::string_view kShortenQuestion =
    "If you Continue - You will Shorten your Sequence and Audio File\r\n\r\nDo You Wish to Continue";
inline constexpr std::string_view kPlaceGreenMark =
    "Place the GREEN Mark in the Audio Ruler where you would like to Clip the Audio AND Sequence "
    "at\r\n\r\nClick "
    "YES if Mark is Positioned and your want to CLIP NOW\r\n\r\nClick NO to Position Mark and then Return";
inline constexpr std::string_view kGreenMarkNotSet = "GREEN Marker is NOT Set";

// Effects at the new end of a shortened sequence: a start in or after the last cell goes, a
// start whose record is gone goes, and an effect reaching past the last cell is cut to end
// there. The cell count and every channel's arrays shrink to the new length.
void trimEffectsToLength(Session& session, EffectStore& store, std::uint32_t cells);

// Cuts the song at the start of the cell, stores the new song length and trims the channels.
// Returns the new length in 25 ms units, 0 on failure (after the message).
std::uint32_t shortenSequenceAt(Session& session, EffectStore& store, std::uint32_t cell);

// The cell count and every channel's arrays (keys, copy keys, levels, colours) grow to the
// given number of cells; the new cells are empty and dark. Never shrinks anything.
void growToLength(Session& session, std::uint32_t cells);

// Appends the milliseconds of silence to the song, stores the new song length and grows the
// channels to cover all of it. Returns the new length in 25 ms units, 0 on failure (after the
// message).
std::uint32_t lengthenSequenceBy(Session& session, std::uint32_t milliseconds);

} // namespace vxo
