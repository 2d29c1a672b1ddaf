#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vxo {

// A level in percent kept to 0..100; NaN counts as dark. Curve tables and byte arithmetic
// must never see anything outside that range.
inline float boundedLevel(float level) {
    level = level > 0.0f ? level : 0.0f; // NaN fails the comparison too
    return level < 100.0f ? level : 100.0f;
}

// The byte of a single channel's level: the integer part of level x 255 / 100.
inline std::uint8_t levelByte(float level) {
    return static_cast<std::uint8_t>(static_cast<int>(boundedLevel(level) * 255.0f / 100.0f));
}

// One colour component (0..255) at a level: the integer part of level x component / 100.
inline std::uint8_t componentByte(float level, std::uint32_t component) {
    return static_cast<std::uint8_t>(
        static_cast<int>(boundedLevel(level) * static_cast<float>(component & 0xFF) / 100.0f));
}

// The component an RGB channel sends on the first, second and third channel of its triplet:
// red, green, blue, or green, red, blue when it is wired green first.
inline unsigned wireShift(bool grb, unsigned position) {
    return position == 2 ? 16u : (position == 0) != grb ? 0u : 8u;
}
inline std::uint32_t wireComponent(std::uint32_t color, bool grb, unsigned position) {
    return (color >> wireShift(grb, position)) & 0xFF;
}

// What a channel sends on one position of its slots (0 for a single channel; 0, 1, 2 of an
// RGB triplet on the wire), before its dimming curve.
inline std::uint8_t channelByte(float level, std::uint32_t color, bool rgb, bool grb, unsigned position) {
    return rgb ? componentByte(level, wireComponent(color, grb, position)) : levelByte(level);
}

using CurveTable = std::array<std::uint8_t, 256>;

// A byte through the dimming curve of its position, when it has one: live output and the
// compile both send what this gives, so a show sends what was rehearsed.
inline std::uint8_t curvedByte(std::uint8_t value, const CurveTable* curve) { return curve ? (*curve)[value] : value; }

// Whole arrays of the bytes above, as levelByte and componentByte give them one by one: a
// compile converts tens of millions of cells. out holds levels.size() bytes; colours, when
// given, match the levels cell for cell and give the component at bit `shift`.
void levelBytes(std::span<const float> levels, std::uint8_t* out);
void componentBytes(std::span<const float> levels, std::span<const std::uint32_t> colors, unsigned shift,
                    std::uint8_t* out);

} // namespace vxo
