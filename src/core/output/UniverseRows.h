#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class ChannelTable;
class UniverseTable;

inline constexpr std::string_view kChanZeroInfo = "Chan Zero, ";
inline constexpr std::string_view kMissingChanInfo = "Missing Chan, ";
inline constexpr std::string_view kDupChanInfo = "Dup Chan, ";
inline constexpr std::string_view kChan2BigInfo = "Chan 2Big, ";
inline constexpr std::string_view kChannelMissingMessage =
    "You have a Channel Missing\r\n\r\nDid You Run - Renumber Channels For Output - \r\n\r\nUnder Manage Raw "
    "Channels?";
inline constexpr std::string_view kTooManyUniversesMessage =
    "More than 75 Universes are Used by the Channels\r\n\r\nOnly the first 75 are Listed";

// Status cell colours (0x00BBGGRR).
inline constexpr std::uint32_t kStatusGreen = 0x00C8FFC8; // R 200, G 255, B 200
inline constexpr std::uint32_t kStatusRed = 0x00C8C8FF;   // R 255, G 200, B 200

enum class RowStatus { Plain, Ready, Problem };

// One row of the universe grid: a universe number the channels use, what they occupy in it,
// and where it goes.
struct UniverseRow {
    // Output channel numbers above this are not tracked; a channel reaching past it is too big
    // for any universe.
    static constexpr std::uint32_t kMaxChannelNumber = 8194;
    // Without a multi-DMX group a universe ends here.
    static constexpr std::uint32_t kDmxChannels = 512;

    std::uint32_t universe = 0;
    std::uint32_t channels = 0; // end - start + 1, 0 when no number from 1 up is used
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string transport{"None"};
    std::string protocol{"None"};
    std::uint32_t comPort = 0; // shown in "Status" on COM rows
    bool problem = false;
    bool active = false;
    bool activeChangeable = false;
    std::string info;
    std::string serial;
    std::uint16_t multiDmxGroup = 0;
    RowStatus status = RowStatus::Plain;

    bool isControl() const;
    // The "Status" cell: the COM port number on COM rows, else empty.
    std::string statusText() const;
};

struct UniverseScan {
    std::vector<UniverseRow> rows; // by universe number
    bool missing = false;          // some row lacks a channel number below its end
    bool tooMany = false;          // more universe numbers were used than rows can hold
};

// The rows the universe manager opens with: one per universe number any channel uses (at
// most 75, lowest numbers first), checked for channel 0, gaps, duplicates and channels past
// the universe's end, and matched with the universe records in `records`.
UniverseScan scanUniverses(const ChannelTable& channels, const UniverseTable& records);

} // namespace vxo
