#pragma once

#include "support/SendResult.h"

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <utility>

namespace vxo {

struct Ipv4Endpoint {
    std::array<std::uint8_t, 4> address{};
    std::uint16_t port = 0;
    bool operator==(const Ipv4Endpoint&) const = default;
};

// One datagram of a batch: where it goes and its bytes.
struct Datagram {
    Ipv4Endpoint to;
    std::span<const std::uint8_t> bytes;
};

// A UDP sender that never receives: the multicast sender of E1.31 output. One socket serves
// every destination; a send never waits (a full socket buffer gives WouldBlock).
class DatagramSender {
public:
    virtual ~DatagramSender() = default;
    // localAddress empty: the system's default interface. Error: the system's code.
    virtual std::expected<void, int> activate(const std::string& localAddress) = 0;
    virtual void deactivate() = 0;
    virtual bool active() const = 0;
    virtual SendResult send(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) = 0;
    // Sends datagrams in order; stops at the first that does not go out and returns how many
    // went, with that one's result.
    virtual std::pair<std::size_t, SendResult> sendBatch(std::span<const Datagram> batch) {
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const SendResult r = send(batch[i].to, batch[i].bytes);
            if (!r.ok())
                return {i, r};
        }
        return {batch.size(), SendResult{}};
    }
};

// The real sender on a standalone Asio UDP socket; batches go out with sendmmsg.
std::unique_ptr<DatagramSender> makeUdpSender();

} // namespace vxo
