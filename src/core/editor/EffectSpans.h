#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vxo {

struct RawChan;

// The cells one effect of a row covers, both inclusive.
struct EffectSpan {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    GuidKey key = 0;
    bool operator==(const EffectSpan&) const = default;
};

// How many cells the effect starting at a cell with this key covers; nullopt when its record
// cannot be read (such an effect covers nothing). Trigger rows are answered without asking:
// 10 cells.
using SpanLength = std::function<std::optional<std::uint32_t>(std::uint32_t start, GuidKey key)>;

// Every effect of the row that reaches into [first, last], in the order of their starts.
// Edits keep one effect from starting inside another, but sequences written before may hold
// such overlaps: every effect is looked at, not only the nearest start before the range.
// Rows of Eye and later control kinds hold no effects that cover cells. Starts before the range
// are looked at as far back as `reach` (the longest effect there may be) and the lengths met on
// the way; the nearest one always.
std::vector<EffectSpan> effectsOverlapping(const RawChan& channel, std::uint32_t first, std::uint32_t last,
                                           const SpanLength& lengthOf, std::uint32_t reach);

} // namespace vxo
