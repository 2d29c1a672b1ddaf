#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class Renderer;
class Session;
class UserPrompts;

inline constexpr std::string_view kInsertSureQuestion =
    "Are you Sure you want to Insert This Group?\r\n\r\nThere is no UNDO - Did you do a Save?\r\n\r\n"
    "Continue with Insert?";
inline constexpr std::string_view kInsertClickQuestion =
    "Click on the CELL that will be the Upper Left Corner of the Imported Effect Group. - ESC to Clear any "
    "time\r\n\r\nContinue";
inline constexpr std::string_view kNotEnoughRows =
    "Sorry - there are not enough Channels - Height Wise - to Insert the requested Effect Group";
inline constexpr std::string_view kEffectChannelsPathError = "SetPath Error to EChannelData";
inline constexpr std::string_view kRgbIntoPlain =
    "Channel being imported is of type RGB but Channel it is going into is Not";

// An insert waiting for the click on its upper left cell.
struct PendingInsert {
    std::filesystem::path library;
    GuidKey group = 0;
    std::uint32_t rows = 0;
};

// Asks the two questions before an insert waits; nullopt when either is answered No.
std::optional<PendingInsert> beginInsert(UserPrompts& prompts, PendingInsert chosen);

// "%d Effects of the Group would Start past the Last Cell of the Sequence and were Not Inserted".
std::string clippedEffectsMessage(std::size_t count);

struct InsertOutcome {
    bool done = false;        // the group was found and its effects placed
    std::size_t inserted = 0; // effects put into channels
    std::size_t clipped = 0;  // effects whose start fell past their channel's last cell
};

// Inserts the group with its upper left corner at (grid row, cell). grid holds the channel keys
// of the display rows. Effects that would start past a channel's last cell are not inserted
// (and said so); rows past the grid's end are never reached.
InsertOutcome insertEffectGroup(Session& session, EffectStore& store, Renderer& renderer,
                                const std::vector<GuidKey>& grid, const PendingInsert& insert,
                                std::uint32_t row, std::uint32_t cell);

} // namespace vxo
