#pragma once

namespace vxo {

// The sequence's tables besides its channels and effects, saved with it: custom effect
// templates, display groups, serial ports, universes to transmit, triggers, mouth positions
// and mouth channels of the faces, video starts and sticky channels.
struct SequenceTables {
    void clear() { *this = SequenceTables{}; }
};

} // namespace vxo
