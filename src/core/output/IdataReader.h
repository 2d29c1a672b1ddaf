#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kIdataOpenError = "Unable to Open Show Export File";
inline constexpr std::string_view kIdataUniverseCountMismatch =
    "Number of Universes in Export File does Not Match those Required";

// One ChannelData of an output sequence file: its levels from cell 0 to one past the last
// cell its blocks wrote; cells no block covers are 0.
struct IdataChannel {
    std::string chanInfo;
    std::uint32_t channelNumber = 0;
    std::vector<std::uint8_t> levels;
};

struct IdataUniverse {
    std::uint32_t number = 0;
    std::string transport;
    std::uint32_t comPort = 0;
    std::string baud, parity, stop, protocol, serialNumber;
    std::optional<std::uint32_t> multiDmxGroup;
    std::uint32_t channelsInUniverse = 0;
    std::vector<IdataChannel> channels;
};

// An output sequence file as read back.
struct IdataFile {
    std::string audioFile;
    std::string rdsText;
    std::string nic;
    std::uint32_t numberOfTimeCells = 0;
    std::string milliSecPerTimeUnit;
    std::uint32_t delayLoadPlay = 0;
    std::uint32_t delayPlayBegin = 0;
    std::vector<std::string> triggers;    // TriggerEvent texts
    std::vector<std::string> videoStarts; // VideoStartData texts
    std::vector<IdataUniverse> universes;
};

// Reads and checks an output sequence file: every count and number is bounded (channel
// numbers within their universe, blocks within the time cells); the error says what is wrong.
std::expected<IdataFile, std::string> readIdataFile(const std::filesystem::path& file);
std::expected<IdataFile, std::string> parseIdata(std::string_view xml);

// Checks the file against its FILE.sha256: nothing when it matches, else what differs.
std::expected<void, std::string> verifyIdataFile(const std::filesystem::path& file);

} // namespace vxo
