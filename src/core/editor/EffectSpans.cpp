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
                                           const SpanLength& lengthOf, std::uint32_t reach) {
    std::vector<EffectSpan> out;
    if (first > last || coversNothing(c))
        return out;
    auto add = [&](std::uint32_t start, GuidKey key) {
        const auto length = spanLength(c, start, key, lengthOf);
        if (!length || *length == 0)
            return;
        reach = std::max(reach, *length);
        const std::uint64_t end = std::uint64_t{start} + *length - 1;
        if (end >= first)
            out.push_back({start, static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX)), key});
    };
    // Starts before the range, back as far as the longest effect reaches: walking every start
    // of a long row would cost a record read each on every paint.
    reach = isTriggerRow(c) ? kTriggerCells : std::min(reach, kMaxEffectLength);
    auto before = first > 0 ? c.ChanEffects.atOrBefore(first - 1) : std::nullopt;
    if (before) // the nearest start, whatever the reach: the one that covers where nothing overlaps
        add(before->cell, before->key);
    while (before && before->cell > 0) {
        before = c.ChanEffects.atOrBefore(before->cell - 1);
        if (!before || first - before->cell >= reach)
            break;
        add(before->cell, before->key);
    }
    std::reverse(out.begin(), out.end());
    const GuidKey atFirst = c.ChanEffects.at(first);
    if (atFirst != 0)
        add(first, atFirst);
    for (auto e = c.ChanEffects.after(first); e && e->cell <= last; e = c.ChanEffects.after(e->cell))
        add(e->cell, e->key);
    return out;
}

} // namespace vxo
