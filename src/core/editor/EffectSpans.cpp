#include "editor/EffectSpans.h"

#include "editor/EffectEditor.h"
#include "editor/GridEditing.h"
#include "model/RawChan.h"

#include <algorithm>

namespace vxo {

namespace {

bool coversNothing(const RawChan& c) {
    return isControlRow(c) && c.h_SpecialChannel >= 4;
}

std::optional<std::uint32_t> spanLength(const RawChan& c, std::uint32_t start, GuidKey key,
                                        const SpanLength& lengthOf) {
    if (isTriggerRow(c))
        return kTriggerCells;
    return lengthOf(start, key);
}

} // namespace

std::vector<EffectSpan> effectsOverlapping(const RawChan& c, std::uint32_t first, std::uint32_t last,
                                           const SpanLength& lengthOf) {
    std::vector<EffectSpan> out;
    if (first > last || coversNothing(c))
        return out;
    auto add = [&](std::uint32_t start, GuidKey key) {
        const auto length = spanLength(c, start, key, lengthOf);
        if (!length || *length == 0)
            return;
        const std::uint64_t end = std::uint64_t{start} + *length - 1;
        if (end >= first)
            out.push_back({start, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX)), key});
    };
    // Starts before the range, back as far as the longest effect reaches.
    const std::uint32_t reach = isTriggerRow(c) ? kTriggerCells : kMaxEffectLength;
    for (auto e = first > 0 ? c.ChanEffects.atOrBefore(first - 1) : std::nullopt;
         e && first - e->cell<reach; e = e->cell> 0 ? c.ChanEffects.atOrBefore(e->cell - 1) : std::nullopt)
        add(e->cell, e->key);
    std::reverse(out.begin(), out.end());
    const GuidKey atFirst = c.ChanEffects.at(first);
    if (atFirst != 0)
        add(first, atFirst);
    for (auto e = c.ChanEffects.after(first); e && e->cell <= last; e = c.ChanEffects.after(e->cell))
        add(e->cell, e->key);
    return out;
}

} // namespace vxo
