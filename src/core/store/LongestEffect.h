#pragma once

#include <cstdint>

namespace vxo {

class EffectStore;

// The longest effect, in cells, of every record the store has read or written since it was
// made. Once a sequence's effects were read (its open renders them all), no effect of it is
// longer: an effect starting further back than this cannot reach a cell.
std::uint32_t longestEffectSeen(EffectStore& store);

} // namespace vxo
