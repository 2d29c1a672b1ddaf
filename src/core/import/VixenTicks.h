#pragma once

#include "import/PlannedEffect.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxo {

// A Vixen byte (0-255) in percent.
float vixenPercent(std::uint8_t value);

// Turns one channel's Vixen ticks (one byte per cell) into effects: runs of one value become
// Levels, runs rising or falling over at least three ticks become ramps (a rise straight from
// a dark tick starts its Ramp_Up in that tick, from 0), lone values one-cell Levels. No effect
// is longer than an effect record can hold: longer runs go on in a following effect.
std::vector<PlannedEffect> vixenTicksToEffects(std::span<const std::uint8_t> values);

} // namespace vxo
