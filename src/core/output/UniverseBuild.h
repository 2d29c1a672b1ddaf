#pragma once

#include "output/UniverseRows.h"

#include <string_view>
#include <vector>

namespace vxo {

class Session;
class UserPrompts;

inline constexpr std::string_view kSyncErrorUniverseZero = "Sync Error Universe Zero";
inline constexpr std::string_view kSyncErrorUniverseChannels = "Sync Error Number Universe Channels";
inline constexpr std::string_view kSyncErrorComPort = "Sync Error Universe COM Port";
inline constexpr std::string_view kSyncErrorComProtocol = "Sync Error Universe COM Port Protocol";
inline constexpr std::string_view kSyncErrorEthernetProtocol = "Sync Error Universe Ethernet Protocol";
inline constexpr std::string_view kSyncErrorTransport = "Sync Error Universe Transport";
inline constexpr std::string_view kSerialNumberMissing = "USB Serial Number Missing";
inline constexpr std::string_view kSyncErrorChannelToWork = "Sync Error Universe Channel to Work";

// Replaces the universe records with one per active row, in row order, each with its
// channels in their slots, and takes the RDS text. Stops at the first row that fails with its
// message; the records built before it stay. Building a record marks the universes ready for
// transmission; a changed table marks the sequence modified.
bool buildUniverseRecords(Session& session, UserPrompts& prompts, const std::vector<UniverseRow>& rows,
                          std::string_view rdsText);

// Builds the universe records from the universes stored in the sequence, as a confirmed
// universe manager does with every stored universe active. A stored universe whose channels
// have a problem gets no record and is reported.
bool rebuildStoredUniverses(Session& session, UserPrompts& prompts);

} // namespace vxo
