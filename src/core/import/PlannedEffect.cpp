/*
 * Builds level and ramp plans, and measures how many cells a plan puts at another level than
 * wanted by rendering the plan through writeLevels.
 */
#include "import/PlannedEffect.h"

#include "editor/Renderer.h"
#include "model/EffectData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vxo {

PlannedEffect plannedLevel(std::int64_t cell, std::int64_t length, float level) {
    PlannedEffect p;
    p.cell = cell;
    p.length = length;
    p.cmd = kLevel;
    p.level = level;
    return p;
}

PlannedEffect plannedRamp(std::int64_t cell, std::int64_t length, float start, float end) {
    PlannedEffect p;
    p.cell = cell;
    p.length = length;
    // Equal start and end give a Ramp_Down.
    p.cmd = start < end ? kRampUp : kRampDown;
    p.start = start;
    p.end = end;
    return p;
}

std::uint64_t cellsOffBy(const PlannedEffect& effect, std::span<const float> wanted) {
    // Only as many cells are compared as the effect, the wanted levels and a 16-bit E_Length all
    // allow. The plan is rendered from cell 0 of a scratch array.
    const auto n = static_cast<std::uint32_t>(
        std::min<std::int64_t>({effect.length, static_cast<std::int64_t>(wanted.size()),
                                std::numeric_limits<std::uint16_t>::max()}));
    if (n == 0)
        return 0;
    EffectData e;
    e.E_Cmd = effect.cmd;
    e.E_Length = static_cast<std::uint16_t>(n);
    e.E_StartValue = effect.start;
    e.E_EndValue = effect.end;
    e.E_LevelValue = effect.level;
    std::vector<float> rendered(n, 0.0f);
    writeLevels(rendered, e, 0, n);
    std::uint64_t off = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        if (std::fabs(rendered[i] - wanted[i]) > 0.5f)
            ++off;
    return off;
}

} // namespace vxo
