#include "show/ShowFrame.h"

#include <algorithm>

namespace vxo {

namespace {

constexpr std::uint8_t kStart[] = {'Q', 'Z', 'S'};
constexpr std::uint8_t kEnd[] = {'Q', 'Z', 'E'};

std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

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
    put16(out, payload.size() + kFrameOverhead);
    put16(out, command);
    put16(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), std::begin(kEnd), std::end(kEnd));
    return out;
}

std::optional<std::vector<std::uint8_t>> buildFrame(std::uint16_t command, std::string_view payload) {
    return buildFrame(command, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

void FrameAssembler::drop(std::size_t n) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(std::min(n, m_buffer.size())));
}

std::vector<ShowFrame> FrameAssembler::add(std::span<const std::uint8_t> bytes) {
    const std::size_t room = kFrameBufferSize - m_buffer.size();
    if (bytes.size() > room) {
        m_log("DataGram Size " + std::to_string(bytes.size()) + " Cut to Buffer Room " + std::to_string(room));
        bytes = bytes.first(room);
    }
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());

    std::vector<ShowFrame> frames;
    while (m_buffer.size() > 5) {
        if (!std::equal(std::begin(kStart), std::end(kStart), m_buffer.begin())) {
            const auto it = std::search(m_buffer.begin() + 1, m_buffer.end(), std::begin(kStart), std::end(kStart));
            if (it == m_buffer.end()) {
                // Keep a marker that may be completed by the next datagram.
                std::size_t keep = 0;
                if (m_buffer.back() == 'Q')
                    keep = 1;
                else if (m_buffer.size() >= 2 && m_buffer[m_buffer.size() - 2] == 'Q' && m_buffer.back() == 'Z')
                    keep = 2;
                drop(m_buffer.size() - keep);
                break;
            }
            drop(static_cast<std::size_t>(it - m_buffer.begin()));
            continue;
        }
        const std::size_t total = u16(&m_buffer[3]);
        if (total < kFrameOverhead || total > kMaxFrame) {
            m_log("DataGram Frame Length " + std::to_string(total) + " Out of Range");
            drop(3);
            continue;
        }
        if (m_buffer.size() < total)
            break;
        const std::uint16_t command = u16(&m_buffer[5]);
        const std::size_t payloadLength = u16(&m_buffer[7]);
        const bool endOk = std::equal(std::begin(kEnd), std::end(kEnd), m_buffer.begin() + static_cast<std::ptrdiff_t>(total - 3));
        if (!endOk) {
            m_log("DataGram Frame End Not QZE");
            drop(3);
            continue;
        }
        if (payloadLength + kFrameOverhead != total) {
            m_log("DataGram Payload Length " + std::to_string(payloadLength) + " Does Not Match Frame Length " +
                  std::to_string(total));
            drop(3);
            continue;
        }
        if (command >= kCommandLimit) {
            m_log("DataGram Command " + std::to_string(command) + " Out of Range");
            drop(3);
            continue;
        }
        ShowFrame f;
        f.command = command;
        f.payload.assign(m_buffer.begin() + 9, m_buffer.begin() + static_cast<std::ptrdiff_t>(9 + payloadLength));
        frames.push_back(std::move(f));
        drop(total);
    }
    return frames;
}

} // namespace vxo
