#include "model/EffectData.h"

#include "support/Bytes.h"

#include <algorithm>
#include <cstring>

namespace vxo {

std::string fixedText(std::span<const char> field) {
    const auto end = std::find(field.begin(), field.end(), '\0');
    return std::string(field.begin(), end);
}

void setFixedText(std::span<char> field, std::string_view text) {
    std::fill(field.begin(), field.end(), '\0');
    const std::size_t n = std::min(text.size(), field.size());
    std::copy_n(text.begin(), n, field.begin());
}

std::string EffectData::name() const {
    return fixedText(E_Name);
}
void EffectData::setName(std::string_view s) {
    setFixedText(E_Name, s);
}
std::string EffectData::animationWord() const {
    return fixedText(E_AnimationWord);
}
void EffectData::setAnimationWord(std::string_view s) {
    setFixedText(E_AnimationWord, s);
}

namespace {

// One table drives both directions so the two can never disagree about an offset.
template <typename Record, typename Visitor> void visitFields(Record& r, Visitor&& v) {
    v(0, r.E_Delete);
    v(2, r.E_Active);
    v(4, r.E_Cmd);
    v(6, r.E_PixelPlaneChannels);
    v(8, r.E_Name);
    v(68, r.E_Guid);
    v(76, r.E_Length);
    v(78, r.E_Period);
    v(80, r.E_StartValue);
    v(84, r.E_EndValue);
    v(88, r.E_LevelValue);
    v(92, r.E_SpecificValue);
    v(94, r.E_OCcolorStart);
    v(98, r.E_OCcolorEnd);
    v(102, r.E_TotalRgbTime);
    v(106, r.E_RGBcolor);
    v(110, r.E_MaxPixelPlaneTics);
    v(112, r.E_StartPixelPlaneRUIntensity);
    v(116, r.E_StartPixelPlaneRUIntensityLength);
    v(118, r.E_EndPixelPlaneRUIntensity);
    v(122, r.E_EndPixelPlaneRUIntensityLength);
    v(124, r.E_PixelPlaneExtend);
    v(126, r.E_SegmentMismatchEffect);
    v(127, r.E_SpecialEffect);
    v(128, r.E_AnimationWord);
    v(158, r.E_AnimationFace);
    v(159, r.E_AminationMouth);
    v(160, r.E_Extra);
    v(206, r.E_End);
}

template <typename T> struct IsCharArray : std::false_type {};
template <std::size_t N> struct IsCharArray<std::array<char, N>> : std::true_type {};

} // namespace

void EffectData::writeTo(std::span<std::uint8_t, kSize> out) const {
    visitFields(*this, [&](std::size_t off, const auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (IsCharArray<T>::value)
            std::memcpy(out.data() + off, field.data(), field.size());
        else
            storeLE(out.data() + off, field);
    });
}

EffectData::Bytes EffectData::toBytes() const {
    Bytes b{};
    writeTo(b);
    return b;
}

EffectData EffectData::fromBytes(std::span<const std::uint8_t, kSize> in) {
    EffectData r;
    visitFields(r, [&](std::size_t off, auto& field) {
        using T = std::decay_t<decltype(field)>;
        if constexpr (IsCharArray<T>::value)
            std::memcpy(field.data(), in.data() + off, field.size());
        else
            field = loadLE<T>(in.data() + off);
    });
    return r;
}

} // namespace vxo
