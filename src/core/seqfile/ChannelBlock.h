#pragma once

#include "model/ChannelTable.h"
#include "model/RawChan.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxo {

inline constexpr std::size_t kChannelFixedSize = 132;

// Encodes a channel with its position within its parent (0 when written on its own).
void encodeChannelBlock(const RawChan& channel, std::int16_t position, std::vector<std::uint8_t>& out);

// Reads a channel block into the table: lowers (or sets) the sequence's cell count, adds the
// channel and copies its arrays. Returns the channel, or nullptr when the payload does not
// hold what its fields say or the table is full (limitMessage is then set).
RawChan* decodeChannelBlock(std::span<const std::uint8_t> payload, ChannelTable& channels,
                            std::uint32_t& numberOfTimeCells, std::string* limitMessage = nullptr);

} // namespace vxo
