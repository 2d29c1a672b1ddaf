#pragma once

#include "editor/EffectSpans.h"
#include "model/EffectData.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Progress;
struct RawChan;

// Writes one effect's levels into a level array from the start cell on, never at or past
// endCell (the sequence's cell count, bounded by the array). 32-bit float arithmetic.
void writeLevels(std::span<float> levels, const EffectData& effect, std::uint32_t start,
                 std::uint32_t endCell);

// Colour of cell i of an over-control gradient of length cells.
std::uint32_t gradientColor(std::uint32_t startColor, std::uint32_t endColor, std::uint32_t i,
                            std::uint32_t length);

inline constexpr std::string_view kLevelsNotRebuilt =
    "The Effects DataBase could not be Read\r\n\r\nThe Intensity Levels were NOT Rebuilt";
inline constexpr std::string_view kPixelPlaneFileError = "Failed to Open PixelPlane Effect File %s";
inline constexpr std::string_view kRebuildQuestion =
    "If you DELETED some Effects\r\n\r\nOutput should be REBUILT to Eliminate Ghosts\r\n\r\nBuild Output "
    "Intensity "
    "Levels for Preview or Output?";

enum class RebuildFor { Output, Preview };

// An effect that covers cells of a row.
using Covering = EffectSpan;

// Turns channels' effects into their level and colour arrays. The effects database holds the
// truth; the arrays are derived and rebuilt from it.
class Renderer {
public:
    Renderer(Session& session, EffectStore& store);

    // Rebuilds the level and colour arrays of a channel from its effects, then its members.
    // Lighting channels and pixel planes are rendered by their own rules.
    void renderChannel(RawChan& channel);
    // The channel's own arrays only, without its members (lighting and special rules apply).
    void renderChannelOnly(RawChan& channel) { renderOwnCells(channel); }
    // Renders the effect starting at the cell over whatever the arrays hold, then the same
    // cell of every member.
    void renderCell(RawChan& channel, std::uint32_t cell);
    // Fills the member channels of a pixel plane from its effect files in NutCracker.
    void renderPixelPlane(RawChan& channel);
    // Master or sub lighting: -1 (no master level) everywhere, then the effects' levels.
    void renderLighting(RawChan& channel);
    // Renders every channel going to the outputs (or shown in the preview), then every pixel
    // plane. Counts channels on the progress. False when the effects database could not be
    // read: that has been told, and every array and key is as it was.
    bool rebuildAll(RebuildFor what, Progress& progress);
    // The own cells of many channels (as renderChannelOnly on each), their effects read in
    // one ordered walk of the store. False when the store could not be read: that has been
    // told, and nothing was changed.
    bool renderChannelsOnly(std::span<RawChan* const> channels, Progress& progress);

    // The effect that covers a cell: of several (a sequence written before overlaps were
    // kept out), the one starting last, whose levels the cell shows.
    std::optional<Covering> effectCovering(const RawChan& channel, std::uint32_t cell);
    // Every effect reaching into [first, last], in the order of their starts.
    std::vector<Covering> effectsOverlapping(const RawChan& channel, std::uint32_t first, std::uint32_t last);
    // Renders channels whole after effects were taken away, so no levels stay behind: their
    // own cells and their members' from their effects, then the pixel planes among them.
    void renderWhole(std::span<RawChan* const> channels);

private:
    // Reads an effect; a key whose record definitely does not exist is cleared from the row.
    bool fetch(RawChan& channel, std::uint32_t cell, GuidKey key, EffectData& out);
    void paintEffect(RawChan& channel, std::uint32_t cell, const EffectData& e);
    void renderOwnCells(RawChan& channel);
    void renderMembers(RawChan& channel);

    Session& m_session;
    EffectStore& m_store;
};

} // namespace vxo
