#pragma once

#include "editor/GridGeometry.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vxo {

class EffectStore;
class Renderer;
class Session;
struct EffectData;
struct GridRows;
struct RawChan;

// Trigger effects always cover this many cells.
inline constexpr std::uint32_t kTriggerCells = 10;

// The effect under a grid point and where on it the point lies.
struct EffectHit {
    GuidKey key = 0;
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    EffectZone zone = EffectZone::First;
};
std::optional<EffectHit> effectAt(Renderer& renderer, const RawChan& channel, std::uint32_t cell);

// The last cell an edit may write on this channel: its own cell count and the sequence's.
std::optional<std::uint32_t> lastCellOf(const Session& session, const RawChan& channel);

bool isTriggerRow(const RawChan& channel);
bool isControlRow(const RawChan& channel);

enum class DragMode { Move, Resize };
// Whether a drag may take hold of the effect: never segment mismatch effects, pixel-plane
// effects only on a pixel-plane row, trigger effects only to move.
bool dragAllowed(const RawChan& channel, const EffectData& effect, DragMode mode);

// Moves the effect that starts at `from` towards `to`, as far as it goes without covering
// another effect or leaving the channel's cells: a drag onto a neighbour stops at the cell
// before it. Mirrors the move on a segment parent and renders the effect at its new place.
// Returns the start the effect has afterwards (`from` when it could not move).
std::uint32_t moveEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                         std::uint32_t from, std::uint32_t to);

// Resizes the effect that starts at `start` to end at `to`. Refused (false, nothing changed)
// before the start, at the old end, past the channel's cells or the longest effect, for trigger
// effects, and when a grown effect would cover another effect's start. A pixel-plane effect
// is cut to the length its file gives. Rewrites the record, mirrors it onto segment members
// and renders the effect.
bool resizeEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                  std::uint32_t start, std::uint32_t to);

// A drag has ended: the cells an effect left behind get their levels back from the effects
// (a step renders only the effect's own cells).
void endEffectDrag(Renderer& renderer, RawChan& channel);

// One effect placed into a selection box.
struct PlacedEffect {
    GuidKey channel = 0;
    std::uint32_t cell = 0;
    GuidKey effect = 0;
    bool operator==(const PlacedEffect&) const = default;
};

// Where an RGB row's new effect takes its colour from.
enum class PlaceColor { Chosen, Channel };

// Places a Ramp Up, Ramp Down or Level effect, with the document's defaults, as wide as the
// box on each of its rows in order. Rows of control channels and rows where any cell of the
// box holds an effect are skipped; an effect never reaches past its channel's cells. RGB rows
// take the chosen colour or the channel's own. Mirrors onto segment members and renders.
std::vector<PlacedEffect> placeEffects(Session& session, EffectStore& store, Renderer& renderer,
                                       const GridRows& rows, const GridBox& box, std::uint16_t kind,
                                       PlaceColor colorFrom, std::uint32_t chosenColor);

} // namespace vxo
