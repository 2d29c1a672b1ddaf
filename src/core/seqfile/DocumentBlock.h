#pragma once

#include "model/MyDocument.h"

#include <cstdint>
#include <span>
#include <vector>

namespace vxo {

inline constexpr std::size_t kDocumentFixedSize = 274;

std::vector<std::uint8_t> encodeDocumentBlock(const MyDocument& doc);
// Reads the document fields; false when the payload is shorter than its fixed part or a text
// offset points outside it.
bool decodeDocumentBlock(std::span<const std::uint8_t> payload, MyDocument& doc);

} // namespace vxo
