#include "store/RecordTypes.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vxo {

namespace {

using F = FieldType;

constexpr FieldDef kEffectFields[] = {
    {"E_Delete", F::U16, 0, 2},
    {"E_Active", F::U16, 2, 2},
    {"E_Cmd", F::U16, 4, 2},
    {"E_PixelPlaneChannels", F::U16, 6, 2},
    {"E_Name", F::Text, 8, 60},
    {"E_Guid", F::U64, 68, 8},
    {"E_Length", F::U16, 76, 2},
    {"E_Period", F::U16, 78, 2},
    {"E_StartValue", F::F32, 80, 4},
    {"E_EndValue", F::F32, 84, 4},
    {"E_LevelValue", F::F32, 88, 4},
    {"E_SpecificValue", F::U16, 92, 2},
    {"E_OCcolorStart", F::U32, 94, 4},
    {"E_OCcolorEnd", F::U32, 98, 4},
    {"E_TotalRgbTime", F::U32, 102, 4},
    {"E_RGBcolor", F::U32, 106, 4},
    {"E_MaxPixelPlaneTics", F::U16, 110, 2},
    {"E_StartPixelPlaneRUIntensity", F::F32, 112, 4},
    {"E_StartPixelPlaneRUIntensityLength", F::U16, 116, 2},
    {"E_EndPixelPlaneRUIntensity", F::F32, 118, 4},
    {"E_EndPixelPlaneRUIntensityLength", F::U16, 122, 2},
    {"E_PixelPlaneExtend", F::U16, 124, 2},
    {"E_SegmentMismatchEffect", F::U8, 126, 1},
    {"E_SpecialEffect", F::U8, 127, 1},
    {"E_AnimationWord", F::Text, 128, 30},
    {"E_AnimationFace", F::U8, 158, 1},
    {"E_AminationMouth", F::U8, 159, 1},
    {"E_Extra", F::Text, 160, 46},
    {"E_End", F::U16, 206, 2},
};

constexpr FieldDef kDictionaryFields[] = {
    {"D_Kill", F::U16, 0, 2},
    {"D_Word", F::Text, 2, 50},
    {"D_Phonemes", F::Text, 52, 50},
};

constexpr FieldDef kOldEffectFields[] = {
    {"EEE_Delete", F::U16, 0, 2},
    {"EEE_Active", F::U16, 2, 2},
    {"EEE_Cmd", F::U16, 4, 2},
    {"EEE_PixelPlaneChannels", F::U16, 6, 2},
    {"EEE_Name", F::Text, 8, 60},
    {"EEE_Guid", F::U64, 68, 8},
    {"EEE_Length", F::U16, 76, 2},
    {"EEE_GroupLength_dead", F::U16, 78, 2},
    {"EEE_Period", F::U16, 80, 2},
    {"EEE_Spare3", F::U16, 82, 2},
    {"EEE_StartValue", F::F32, 84, 4},
    {"EEE_EndValue", F::F32, 88, 4},
    {"EEE_LevelValue", F::F32, 92, 4},
    {"EEE_SpecificValue", F::U16, 96, 2},
    {"EEE_Delay_dead", F::U16, 98, 2},
    {"EEE_NextGuid_dead", F::U64, 100, 8},
    {"EEE_HeadGuid_dead", F::U64, 108, 8},
    {"EEE_OCcmd_dead", F::U16, 116, 2},
    {"EEE_Spare2", F::U16, 118, 2},
    {"EEE_OCRampTime_dead", F::U32, 120, 4},
    {"EEE_OCPercentage_dead", F::F32, 124, 4},
    {"EEE_Spare", F::F32, 128, 4},
    {"EEE_OCcolorStart", F::U32, 132, 4},
    {"EEE_OCcolorEnd", F::U32, 136, 4},
    {"EEE_TotalRgbTime", F::U32, 140, 4},
    {"EEE_Spare4", F::U32, 144, 4},
    {"EEE_RGBcolor", F::U32, 148, 4},
    {"EEE_MaxPixelPlaneTics", F::U16, 152, 2},
    {"EEE_StartPixelPlaneRUIntensity", F::F32, 154, 4},
    {"EEE_StartPixelPlaneRUIntensityLength", F::U16, 158, 2},
    {"EEE_EndPixelPlaneRUIntensity", F::F32, 160, 4},
    {"EEE_EndPixelPlaneRUIntensityLength", F::U16, 164, 2},
    {"EEE_PixelPlaneExtend", F::U16, 166, 2},
    {"EEE_OCPercentageStart_dead", F::F32, 168, 4},
    {"EEE_SegmentMismatchEffect", F::U8, 172, 1},
    {"EEE_SpecialEffect", F::U8, 173, 1},
    {"EEE_AnimationWord", F::Text, 174, 30},
    {"EEE_AnimationFace", F::U8, 204, 1},
    {"EEE_AminationMouth", F::U8, 205, 1},
    {"EEE_Extra", F::Text, 206, 46},
    {"EEE_End", F::U16, 252, 2},
};

const std::array<RecordType, kRecordKinds> kTypes = {{
    {RecordKind::Effect, "EFFECT", "main", 208, "GuidKey", "E_Guid", 68, 8, KeyKind::Unsigned64,
     kEffectFields},
    {RecordKind::Dictionary, "DICTIONARY", "dict", 102, "WordKey", "D_Word", 2, 49, KeyKind::FoldedText,
     kDictionaryFields},
    {RecordKind::OldEffects, "EFFECTS", "old", 254, "EffectGuidKey", "EEE_Guid", 68, 8, KeyKind::Unsigned64,
     kOldEffectFields},
}};

bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

} // namespace

std::span<const RecordType> recordTypes() {
    return kTypes;
}

const RecordType& recordType(RecordKind kind) {
    return kTypes[static_cast<std::size_t>(kind)];
}

const RecordType* findRecordType(std::string_view name) {
    for (const auto& t : kTypes)
        if (equalNoCase(t.name, name))
            return &t;
    return nullptr;
}

const FieldDef* findField(const RecordType& type, std::string_view name) {
    for (const auto& f : type.fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::size_t layoutLength(const RecordType& type) {
    std::size_t end = 0;
    for (const auto& f : type.fields)
        end = std::max<std::size_t>(end, std::size_t{f.offset} + f.width);
    return end;
}

std::string foldWordKey(std::span<const std::uint8_t> keyBytes) {
    std::string out;
    for (std::uint8_t b : keyBytes) {
        if (b == 0)
            break;
        out += (b >= 'a' && b <= 'z') ? static_cast<char>(b - 'a' + 'A') : static_cast<char>(b);
    }
    return out;
}

} // namespace vxo
