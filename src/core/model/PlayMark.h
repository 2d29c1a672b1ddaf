#pragma once

#include "model/MyDocument.h"

#include <cstdint>
#include <optional>

namespace vxo {

// The play mark is held in `h_AudioPlayMarkTimeUnitPos` in the form files store it: the cell,
// 0 = not set. A mark on the first cell, which that form cannot tell from none, is held as
// kPlayMarkOnFirstCell while the sequence is open and is saved as 0 (not set). Read and set
// the mark through these.
inline constexpr std::uint32_t kPlayMarkOnFirstCell = 0x80000000u;
static_assert(kPlayMarkOnFirstCell > kMaxTimeCells);

inline std::optional<std::uint32_t> playMarkCell(const MyDocument& doc) {
    const std::uint32_t v = doc.h_AudioPlayMarkTimeUnitPos;
    if (v == kPlayMarkOnFirstCell)
        return 0u;
    return v == 0 ? std::nullopt : std::optional(v);
}

inline void setPlayMarkCell(MyDocument& doc, std::optional<std::uint32_t> cell) {
    doc.h_AudioPlayMarkTimeUnitPos = !cell ? 0 : *cell == 0 ? kPlayMarkOnFirstCell : *cell;
}

// The mark as a file holds it.
inline std::uint32_t storedPlayMark(const MyDocument& doc) {
    return playMarkCell(doc).value_or(0);
}

} // namespace vxo
