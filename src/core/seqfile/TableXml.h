#pragma once

#include "model/SequenceTables.h"

#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class ChannelTable;
class XmlReader;
struct MyDocument;

inline constexpr std::string_view kComPortTableFullMessage = "Error Adding Com Port";
inline constexpr std::string_view kUniverseKeysMismatchMessage = " SerialIn Universe Guids - NumCnt no Match";
inline constexpr std::string_view kUniverseKeysMissingMessage = "Error Setting Root Universe Guids";
inline constexpr std::string_view kMouthChannelsMismatchMessage =
    "Tell Obu Mismatch SerialIn Mouth Channels Number";
inline constexpr std::string_view kTemplateTableFullMessage =
    "Custom Effect Template Table Full - Some Template Elements were not Loaded";
inline constexpr std::string_view kUniverseTableFullMessage =
    "Universe Table Full - Some Universes were not Loaded";

// Reads the sections Templates, ViewAbleGroups, ComPorts, WhatToTransmit, Triggers,
// MouthPositions, MouthChannels, VideoStartArray and StickyChannels of a /VXOdata document
// into the tables, in that order. Absent sections and elements leave their defaults. Universe
// keys that match no channel give empty slots; reading a universe sets the outputs-validated
// flag. Returns the messages to show; reading goes on after each.
std::vector<std::string> readTablesXml(XmlReader& xml, SequenceTables& tables, const ChannelTable& channels,
                                       MyDocument& doc);

} // namespace vxo
