#pragma once

#include "model/EffectData.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class LibraryWriter;
class Progress;
class Session;
struct RawChan;

// The channels a layout keeps: every active channel in table order but the lighting channels
// and the special channels of kind 1.
std::vector<const RawChan*> layoutChannels(const Session& session);

// Writes a LayoutElement of the session's channels, display groups and face data. Names are
// cleaned in the copy written; the sequence keeps them as they are.
void writeLayoutElement(LibraryWriter& w, const Session& session, std::string_view description, GuidKey key,
                        Progress& progress);

// A rectangle of the grid: the channels of its rows, top to bottom, and its cells.
struct EffectGroupBox {
    std::vector<const RawChan*> rows;
    std::uint32_t firstCell = 0;
    std::uint32_t lastCell = 0;
};

// What the add window tells about a box: per row, whether it is RGB and its effect starts.
struct BoxRowSummary {
    bool rgb = false;
    std::size_t effects = 0;
};
std::vector<BoxRowSummary> summariseBox(const EffectGroupBox& box);

// An effect group as it goes into a library: the effects starting inside the box whose
// records the store holds, with the description and sizes the element carries.
struct EffectGroupData {
    struct Start {
        std::uint32_t xPosition = 0; // cells from the box's first cell
        EffectData record;
    };
    struct Row {
        bool rgb = false;
        std::vector<Start> effects;
    };
    GuidKey key = 0;
    std::string description; // with the count of RGB rows
    std::uint16_t resolution = 0;
    std::uint32_t length = 0;
    std::vector<Row> rows;
};

// Reads the records of the box's effects; nullopt when the store could not be read.
std::optional<EffectGroupData> collectEffectGroup(const Session& session, EffectStore& store,
                                                  const EffectGroupBox& box, std::string_view description,
                                                  GuidKey key);
void writeEffectGroupElement(LibraryWriter& w, const EffectGroupData& group);

} // namespace vxo
