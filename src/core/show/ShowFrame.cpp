/*
 * Builds and parses the show network's frames: a 3-byte start marker, then little-endian 16-bit
 * total length, command and payload length, then the payload and a 3-byte end marker. buildFrame
 * writes frames. parseDatagram scans one received datagram and returns every frame that passes
 * each check. For each problem it hands a text line to the caller's log.
 */
#include "show/ShowFrame.h"

#include <algorithm>

namespace vxo {

namespace {

constexpr std::uint8_t kStart[] = {'Q', 'Z', 'S'};
constexpr std::uint8_t kEnd[] = {'Q', 'Z', 'E'};

// Reads a little-endian 16-bit value: the low byte comes first.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Only the low 16 bits of v are written. The callers keep sizes within kMaxFrame, which fits.
void put16(std::vector<std::uint8_t>& out, std::size_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}

} // namespace

std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxFramePayload || command >= kCommandLimit)
        return std::nullopt;
    std::vector<std::uint8_t> out(std::begin(kStart), std::end(kStart));
    out.reserve(payload.size() + kFrameOverhead);
    // The total counts the 12 overhead bytes (3 marker, 2+2+2 numbers, 3 marker), so a 5-byte
    // payload gives a total of 17.
    put16(out, payload.size() + kFrameOverhead);
    put16(out, command);
    put16(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
    return out;
}

std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::string_view payload) {
    // The string_view overload sends the text's bytes unchanged, with no terminator.
    return buildFrame(command, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

std::vector<ShowFrame> parseDatagram(std::span<const std::uint8_t> datagram, const FrameLog& log) {
    std::vector<ShowFrame> frames;
    std::size_t at = 0;
    while (at < datagram.size()) {
        const auto rest = datagram.subspan(at);
        // Bytes before the next start marker are skipped without a log line.
        const auto marker = std::search(rest.begin(), rest.end(), std::begin(kStart), std::end(kStart));
        if (marker == rest.end())
            break; // nothing but noise left
        at += static_cast<std::size_t>(marker - rest.begin());
        const std::size_t left = datagram.size() - at;
        const std::uint8_t* f = datagram.data() + at;
        // Fewer than 5 bytes cannot hold both the marker and the total length, so the rest of the
        // datagram is dropped.
        if (left < 5) {
            log("DataGram Frame Cut by DataGram End - " + std::to_string(left) + " Bytes Discarded");
            break;
        }
        // The total length sits right after the 3-byte start marker.
        const std::size_t total = u16(f + 3);
        if (total < kFrameOverhead || total > kMaxFrame) {
            log("DataGram Frame Length " + std::to_string(total) + " Out of Range");
            // Skipping only the 3 marker bytes lets the next search find a start marker lying
            // inside the rejected frame.
            at += 3;
            continue;
        }
        if (total > left) {
            log("DataGram Frame of " + std::to_string(total) + " Bytes Cut by DataGram End - " + std::to_string(left) +
                " Bytes Discarded");
            break;
        }
        const std::uint16_t command = u16(f + 5);
        const std::size_t payloadLength = u16(f + 7);
        // The end marker must occupy the last 3 of the claimed total bytes.
        if (!std::equal(std::begin(kEnd), std::end(kEnd), f + total - 3)) {
            log("DataGram Frame End Not QZE");
            at += 3;
            continue;
        }
        // The payload length must agree with the total, so a frame is accepted only when both
        // length fields are consistent.
        if (payloadLength + kFrameOverhead != total) {
            log("DataGram Payload Length " + std::to_string(payloadLength) + " Does Not Match Frame Length " +
                std::to_string(total));
            at += 3;
            continue;
        }
        if (command >= kCommandLimit) {
            log("DataGram Command " + std::to_string(command) + " Out of Range");
            at += 3;
            continue;
        }
        // The payload starts at offset 9, after the marker and the three numbers.
        frames.push_back({command, std::vector<std::uint8_t>(f + 9, f + 9 + payloadLength)});
        at += total;
    }
    return frames;
}

} // namespace vxo
