#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vxo {

// The show network's datagram frame: "QZS", total length, command, payload length, payload,
// "QZE"; numbers little-endian.
inline constexpr std::size_t kFrameOverhead = 12;
inline constexpr std::size_t kMaxFrame = 5120;
inline constexpr std::size_t kMaxFramePayload = kMaxFrame - kFrameOverhead;
inline constexpr std::uint16_t kCommandLimit = 116; // commands are below this

struct ShowFrame {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const ShowFrame&) const = default;
};

// Nullopt when the payload is longer than a frame can carry or the command is out of range.
std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::span<const std::uint8_t> payload);
std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::string_view payload);

// The good frames of one datagram. UDP keeps datagram boundaries, so nothing carries over to
// the next datagram: a frame the datagram's end cuts is discarded, and a damaged frame is
// skipped by resynchronising on the next start marker. Every problem is logged.
using FrameLog = std::function<void(const std::string&)>;
std::vector<ShowFrame> parseDatagram(std::span<const std::uint8_t> datagram, const FrameLog& log);

} // namespace vxo
