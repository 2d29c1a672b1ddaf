#pragma once

#include "model/SequenceTables.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxo {

class ChannelTable;
struct MyDocument;
struct ProcessFlags;

// Block types of the sequence file for the tables besides channels and effects.
enum TableBlockType : std::uint8_t {
    kTemplateBlock = 104,
    kViewGroupBlock = 105,
    kComPortBlock = 106,
    kXmitBlock = 107,
    kTriggerBlock = 108,
    kMouthPositionBlock = 109,
    kMouthChannelBlock = 110,
    kVideoStartBlock = 111,
    kStickyBlock = 112,
};

struct TableBlock {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
};

// The payloads of blocks 104..112, in the order they are saved.
std::vector<TableBlock> encodeTableBlocks(const SequenceTables& tables, const ChannelTable& channels,
                                          const ProcessFlags& flags);

// Reads one block 104..112 into the tables; false when the payload does not hold what its
// fields say.
bool decodeTableBlock(std::uint8_t type, std::span<const std::uint8_t> payload, SequenceTables& tables,
                      const ChannelTable& channels, MyDocument& doc);

} // namespace vxo
