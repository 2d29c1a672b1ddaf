#pragma once

#include "model/GuidKey.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// Effect kinds (E_Cmd).
enum EffectCmd : std::uint16_t {
    kRampUp = 1,
    kRampDown = 2,
    kLevel = 3,
    kSpecific = 4,
    kPixelPlane = 11,
    kPixelPlaneAllOff = 12,
};

// One effect as stored in the effects database and in sequence files.
struct EffectData {
    static constexpr std::size_t kSize = 208;
    static constexpr std::size_t kNameSize = 60;
    static constexpr std::size_t kWordSize = 30;
    static constexpr std::size_t kExtraSize = 46;

    std::uint16_t E_Delete = 0;
    std::uint16_t E_Active = 0;
    std::uint16_t E_Cmd = 0;
    std::uint16_t E_PixelPlaneChannels = 0;
    std::array<char, kNameSize> E_Name{};
    GuidKey E_Guid = 0;
    std::uint16_t E_Length = 0;
    std::uint16_t E_Period = 0;
    float E_StartValue = 0;
    float E_EndValue = 0;
    float E_LevelValue = 0;
    std::uint16_t E_SpecificValue = 0;
    std::uint32_t E_OCcolorStart = 0;
    std::uint32_t E_OCcolorEnd = 0;
    std::uint32_t E_TotalRgbTime = 0;
    std::uint32_t E_RGBcolor = 0;
    std::uint16_t E_MaxPixelPlaneTics = 0;
    float E_StartPixelPlaneRUIntensity = 0;
    std::uint16_t E_StartPixelPlaneRUIntensityLength = 0;
    float E_EndPixelPlaneRUIntensity = 0;
    std::uint16_t E_EndPixelPlaneRUIntensityLength = 0;
    std::uint16_t E_PixelPlaneExtend = 0;
    std::uint8_t E_SegmentMismatchEffect = 0;
    std::uint8_t E_SpecialEffect = 0;
    std::array<char, kWordSize> E_AnimationWord{};
    std::uint8_t E_AnimationFace = 0;
    std::uint8_t E_AminationMouth = 0;
    std::array<char, kExtraSize> E_Extra{};
    std::uint16_t E_End = 0;

    using Bytes = std::array<std::uint8_t, kSize>;

    Bytes toBytes() const;
    void writeTo(std::span<std::uint8_t, kSize> out) const;
    static EffectData fromBytes(std::span<const std::uint8_t, kSize> in);

    // Fixed-width texts: set truncates to the field (keeping room for no terminator is not
    // needed: readers never assume one), get stops at the first zero or the field's end.
    std::string name() const;
    void setName(std::string_view s);
    std::string animationWord() const;
    void setAnimationWord(std::string_view s);

    bool operator==(const EffectData&) const = default;
};

// Reads a zero-padded fixed-width text without assuming a terminator.
std::string fixedText(std::span<const char> field);
// Stores text into a fixed-width field, truncating and zero-padding.
void setFixedText(std::span<char> field, std::string_view text);

} // namespace vxo
