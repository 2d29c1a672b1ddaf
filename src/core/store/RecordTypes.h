#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// The record layer's description of what the store holds: record types, their fields and
// their one key each. Table and schema names in SQL come only from here.

enum class FieldType : std::uint8_t { U16, U32, F32, U8, Text, U64 };

struct FieldDef {
    std::string_view name;
    FieldType type;
    std::uint16_t offset;
    std::uint16_t width;
};

enum class KeyKind : std::uint8_t { Unsigned64, FoldedText };

enum class RecordKind : std::uint8_t { Effect = 0, Dictionary = 1, OldEffects = 2 };
inline constexpr std::size_t kRecordKinds = 3;

struct RecordType {
    RecordKind kind;
    std::string_view name;    // also the table name and the store file suffix
    std::string_view schema;  // the attached database holding the table
    std::size_t length;       // stated record length
    std::string_view keyName; // GuidKey, WordKey, EffectGuidKey
    std::string_view keyField;
    std::size_t keyOffset;
    std::size_t keyWidth;
    KeyKind keyKind;
    std::span<const FieldDef> fields;
};

// In open order: EFFECT, DICTIONARY, EFFECTS.
std::span<const RecordType> recordTypes();
const RecordType& recordType(RecordKind kind);
// Letter case ignored.
const RecordType* findRecordType(std::string_view name);
const FieldDef* findField(const RecordType& type, std::string_view name);
// The end of the last field: what the layout really occupies.
std::size_t layoutLength(const RecordType& type);

// Effect keys are unsigned; SQLite integers are signed. Flipping the top bit maps unsigned
// order onto signed order, so the integer primary key walks keys in unsigned order.
inline std::int64_t toSqlKey(std::uint64_t key) {
    return static_cast<std::int64_t>(key ^ 0x8000000000000000ull);
}
inline std::uint64_t fromSqlKey(std::int64_t k) {
    return static_cast<std::uint64_t>(k) ^ 0x8000000000000000ull;
}

// The dictionary key: the key bytes up to the first zero, lower case folded to upper case.
std::string foldWordKey(std::span<const std::uint8_t> keyBytes);

inline constexpr std::string_view kDataSuffix = ".dat";
inline constexpr std::string_view kIndexSuffix = ".idx";

} // namespace vxo
