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
inline constexpr std::size_t kFrameBufferSize = 51200;
inline constexpr std::uint16_t kCommandLimit = 116; // commands are below this

struct ShowFrame {
    std::uint16_t command = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const ShowFrame&) const = default;
};

// Nullopt when the payload is longer than a frame can carry or the command is out of range.
std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::span<const std::uint8_t> payload);
std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::string_view payload);

// Gathers received bytes and cuts them into frames, resynchronising on the start marker after
// anything damaged. Never holds more than the buffer size; a frame that claims a length under
// the overhead or over the largest frame is dropped at once instead of being waited for.
class FrameAssembler {
public:
    using Log = std::function<void(const std::string&)>;
    explicit FrameAssembler(Log log) : m_log(std::move(log)) {}

    // Adds a datagram's bytes (cut to the room left) and returns the good frames now complete.
    std::vector<ShowFrame> add(std::span<const std::uint8_t> bytes);
    std::size_t held() const { return m_buffer.size(); }

private:
    void drop(std::size_t n);

    Log m_log;
    std::vector<std::uint8_t> m_buffer;
};

} // namespace vxo
