#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vxo {

// An effect an importer decided on, before it becomes a record: the first cell and the
// length in cells in wide arithmetic, so clipping happens before the 16-bit E_Length.
struct PlannedEffect {
    std::int64_t cell = 0;
    std::int64_t length = 0;
    std::uint16_t cmd = 0;    // E_Cmd: 1 Ramp_Up, 2 Ramp_Down, 3 Level
    float start = 0;          // ramps, percent
    float end = 0;            // ramps, percent
    float level = 0;          // levels, percent
    std::uint32_t rgb = 0;    // E_RGBcolor (merged RGB channels)
    std::uint8_t special = 0; // E_SpecialEffect: 1 for a label's word
    std::string word;         // E_AnimationWord
    bool operator==(const PlannedEffect&) const = default;
};

PlannedEffect plannedLevel(std::int64_t cell, std::int64_t length, float level);
PlannedEffect plannedRamp(std::int64_t cell, std::int64_t length, float start, float end);

// Cells whose rendered level differs from the level the other program gave them by more than
// half a percent: how much a ramp standing in for a run of values changed the show.
std::uint64_t cellsOffBy(const PlannedEffect& effect, std::span<const float> wanted);

} // namespace vxo
