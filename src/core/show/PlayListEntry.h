#pragma once

#include "model/ShowTables.h"
#include "output/OutputCodes.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxo {

// Where one universe of a compiled song goes.
struct ShowUniverse {
    std::uint32_t universeNumber = 0;
    TransportCode transport = TransportCode::None; // None for the control universe
    std::uint32_t comPort = 0;
    std::uint32_t baud = 0;
    std::uint32_t parity = 0;
    std::uint32_t stopBits = 0;
    Protocol protocol = Protocol::RS485; // RS485 sends nothing
    std::string serialNumber;
    std::uint32_t channelCount = 0;
    bool operator==(const ShowUniverse&) const = default;
};

// One song of the loaded play list.
struct PlayListEntry {
    bool loaded = false;
    int index = 0; // position in the list; names the song's cache file
    std::filesystem::path exportFile;
    int delay = 0; // seconds
    std::filesystem::path audioFile;
    std::string rdsText;
    std::string adapter;
    std::uint32_t timeCells = 0;
    std::uint16_t resolutionCode = 2;
    int loadDelayMs = 0;
    int playDelayMs = 0;
    TriggerList triggers;
    VideoStartData videos;
    std::vector<ShowUniverse> universes;
};

} // namespace vxo
