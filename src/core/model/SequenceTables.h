#pragma once

#include "model/EffectTemplates.h"
#include "model/FaceTables.h"
#include "model/GuidKey.h"
#include "model/OutputTables.h"
#include "model/ShowTables.h"
#include "model/ViewGroup.h"

#include <array>
#include <vector>

namespace vxo {

// The sequence's tables besides its channels and effects, saved with it: custom effect
// templates, display groups, serial ports, universes to transmit, triggers, mouth positions
// and mouth channels of the faces, video starts and sticky channels.
struct SequenceTables {
    static constexpr std::size_t kStickyChannels = 3;

    TemplateTable templates;
    std::vector<ViewGroup> groups; // in creation order
    ComPortTable comPorts;
    UniverseTable universes;
    TriggerList triggers;
    FaceMouthTable mouthPositions;
    std::array<FaceChannels, kFaces> mouthChannels{};
    VideoStartData videoStarts;
    std::array<GuidKey, kStickyChannels> sticky{}; // in display order, 0 = unused

    void clear() { *this = SequenceTables{}; }
    bool operator==(const SequenceTables&) const = default;
};

} // namespace vxo
