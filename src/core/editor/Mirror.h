#pragma once

#include "model/EffectData.h"

#include <cstdint>

namespace vxo {

class Session;
class EffectStore;
struct RawChan;

// Keeps the members of a segment parent in step with it: every edit of a parent's effect is
// repeated on each active member of its member list (each member once).

// Each member gets its own copy of the record (with a new key) at the same start cell.
void mirrorAdd(Session& session, EffectStore& store, const RawChan& parent, std::uint32_t cell,
               const EffectData& record);
// Each member's effect at the start cell takes the parent's body, keeping its own key.
void mirrorModify(Session& session, EffectStore& store, const RawChan& parent, std::uint32_t cell,
                  const EffectData& record);
// Each member's key at the old start cell moves to the new one.
void mirrorMove(Session& session, const RawChan& parent, std::uint32_t fromCell, std::uint32_t toCell);
// Each member's key at the start cell is cleared (the records stay until the purge).
void mirrorDelete(Session& session, const RawChan& parent, std::uint32_t cell);

} // namespace vxo
