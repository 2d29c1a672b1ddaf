#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxo {

// How faithfully an import carried the other program's show over: shown after every import
// (a dialog in the window, JSON from vxo-cli --report).
struct ImportReport {
    std::string kind; // "vixen", "lor" or "labels"
    std::string file;
    bool completed = false; // ran to its end (not ended by a failure message or a cancel)
    bool cancelled = false; // the user stopped it: nothing it made was kept
    std::uint32_t channelsMade = 0;
    std::uint32_t rgbChannelsMade = 0;
    std::uint32_t resolutionMs = 0;
    // Effects made, by the kind's word ("Level", "Ramp_Up", "Ramp_Down").
    std::map<std::string, std::uint64_t> effectsMade;
    // LOR effect types this program has no counterpart for, with how often they were met.
    std::map<std::string, std::uint64_t> skippedTypes;
    // Values carried over only approximately, by reason, counted in cells or values.
    std::map<std::string, std::uint64_t> approximated;
    std::uint64_t cellsClipped = 0;    // cells cut off effects at the end of the grid
    std::uint64_t effectsDropped = 0;  // effects that lay wholly past the grid or had no length
    std::uint64_t effectsReplaced = 0; // an effect met another starting in the same cell
    std::uint64_t linesSkipped = 0;    // label lines without start, end and text, or out of range
    std::vector<std::string> messages; // what the import told the user, in order
    std::string displayGroup;          // the group made of the imported channels; empty when none

    std::uint64_t totalEffects() const;
    std::string json() const;
    // A few lines for the window's dialog.
    std::string summary() const;
};

// The word an effect kind is counted under.
std::string effectKindWord(std::uint16_t cmd);

} // namespace vxo
