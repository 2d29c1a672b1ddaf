#pragma once

#include "model/GuidKey.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

struct ComPort {
    std::uint16_t inUse = 0;
    std::uint16_t baud = 0;   // 0 = 38400, 1 = 57600, 2 = 115200
    std::uint16_t parity = 0; // non-zero = mark parity
    std::uint16_t stop = 0;   // non-zero = two stop bits
    std::uint16_t portNumber = 0;

    bool operator==(const ComPort&) const = default;
};

// The serial ports of the sequence; a port number appears at most once.
class ComPortTable {
public:
    static constexpr std::size_t kMaxPorts = 75;

    const std::array<ComPort, kMaxPorts>& entries() const { return m_entries; }
    // Overwrites the entry with the same port number, else takes the first free entry;
    // false when all are in use.
    bool add(ComPort port) {
        port.inUse = 1;
        ComPort* freeEntry = nullptr;
        for (auto& e : m_entries) {
            if (e.inUse && e.portNumber == port.portNumber) {
                e = port;
                return true;
            }
            if (!e.inUse && !freeEntry)
                freeEntry = &e;
        }
        if (!freeEntry)
            return false;
        *freeEntry = port;
        return true;
    }
    bool remove(std::uint16_t portNumber) {
        for (auto& e : m_entries)
            if (e.inUse && e.portNumber == portNumber) {
                e = ComPort{};
                return true;
            }
        return false;
    }
    const ComPort* find(std::uint16_t portNumber) const {
        for (const auto& e : m_entries)
            if (e.inUse && e.portNumber == portNumber)
                return &e;
        return nullptr;
    }
    void clear() { m_entries = {}; }

    bool operator==(const ComPortTable&) const = default;

private:
    std::array<ComPort, kMaxPorts> m_entries{};
};

// A universe to transmit: where its channels go and which channel fills each slot.
struct UniverseRecord {
    std::uint32_t h_Universe = 0; // 64000 = the control universe
    std::uint32_t h_Transport = 0;
    std::uint32_t h_Protocol = 0;
    std::uint32_t h_Comport = 0;
    std::string h_FTDI_SerialNumber;
    std::uint16_t h_MultiDmxGroup = 0;
    // One key per channel slot (0 = empty slot); its size is the universe's channel count.
    std::vector<GuidKey> channelKeys;

    std::uint32_t h_NumChannelsToWork() const { return static_cast<std::uint32_t>(channelKeys.size()); }
    bool operator==(const UniverseRecord&) const = default;
};

// The universes in use, filled from the front.
class UniverseTable {
public:
    static constexpr std::size_t kMaxUniverses = 75;

    const std::vector<UniverseRecord>& records() const { return m_records; }
    bool append(UniverseRecord record) {
        if (m_records.size() >= kMaxUniverses)
            return false;
        m_records.push_back(std::move(record));
        return true;
    }
    void clear() { m_records.clear(); }

    bool operator==(const UniverseTable&) const = default;

private:
    std::vector<UniverseRecord> m_records;
};

} // namespace vxo
