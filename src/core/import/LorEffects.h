#pragma once

#include "import/PlannedEffect.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Ranmar;

// The cell length a LOR timing grid names ("Fixed Grid: 0.05" gives 50 ms), in 25 ms units;
// nullopt for a freeform grid, a name of another shape or another length: then the user is asked.
std::optional<std::uint16_t> lorGridResolution(std::string_view type, std::string_view name);

// Cells per second and the shimmer/twinkle chunk (200 ms) of a resolution in 25 ms units.
struct LorCells {
    std::int64_t perSecond = 20;
    std::int64_t chunk = 4;
    static LorCells of(std::uint16_t units25ms);
};

// One LOR effect element as read.
struct LorEffect {
    std::string type;
    std::int64_t startCentisecond = 0;
    std::int64_t endCentisecond = 0;
    std::optional<std::int64_t> intensity; // present and not empty
    std::int64_t startIntensity = 0;
    std::int64_t endIntensity = 100;
};

// What became of the effects of one LOR effect element.
struct LorPlan {
    std::vector<PlannedEffect> effects;
    bool used = false;               // an intensity, shimmer or twinkle effect
    bool skipped = false;            // no length: ends at 0, at or before its start
    std::uint64_t valuesClamped = 0; // intensities outside 0-100
};

// The effects a LOR effect element becomes, before clipping to a channel of channelCells
// cells. Twinkles draw from rng.
LorPlan planLorEffect(const LorEffect& effect, const LorCells& cells, Ranmar& rng, std::int64_t channelCells);

// Fits an effect to a channel of the given cells: one that reaches the last cell ends two
// cells before it. False when nothing is left of it.
bool clipToChannel(PlannedEffect& effect, std::int64_t channelCells);

} // namespace vxo
