#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

class NetworkLog;

// An IPv4 address with the length of its network prefix ("10.0.0.7", "10.0.0.0/24").
struct BenchNetwork {
    std::uint32_t address = 0; // host order
    int prefix = 32;
    bool contains(std::uint32_t a) const {
        const std::uint32_t mask = prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - prefix);
        return (a & mask) == (address & mask);
    }
};
std::optional<BenchNetwork> parseBenchNetwork(std::string_view text);
std::string dottedAddress(std::uint32_t hostOrder);

inline constexpr int kBenchTcpPort = 4660;
inline constexpr int kHeartbeatPort = 55555;
inline constexpr auto kBenchWait = std::chrono::seconds(15);
// "Send": the bench's fixed test frame.
inline constexpr std::uint8_t kBenchFrame[] = {0x01, 0x02, 0x03, 0xFF, 0x80, 0x19};

struct Heartbeat {
    std::uint32_t address = 0; // host order
    int port = 0;
    std::string text() const; // "%s : %d"
};

// The RS-485 bench (`RS485Test`): a network bridge to an RS-485 bus, reached over TCP at the
// device's address (port 4660) or found by the UDP heartbeat it sends to the bench's local
// address (port 55555). Every wait gives up after 15 seconds or when the cancel flag is raised.
// Problems go to the network log; the callers show result numbers.
class Rs485Bench {
public:
    // device: the settings' DeviceAddress (an address, or the network heartbeats may come
    // from); local: LocalAddress.
    Rs485Bench(std::string device, std::string local, NetworkLog& log, const std::atomic<bool>& cancel);
    ~Rs485Bench();
    Rs485Bench(const Rs485Bench&) = delete;
    Rs485Bench& operator=(const Rs485Bench&) = delete;

    // TCP: connects to the device (an open connection is kept); false on failure.
    bool connect();
    bool connected() const { return m_tcp >= 0; }
    // Sends the bytes whole; 0 on success, else the system's error code (or ETIMEDOUT,
    // ECANCELED). A failed send disconnects.
    int send(std::span<const std::uint8_t> bytes);
    void disconnect();

    // UDP: waits for a heartbeat from the device's address or network.
    std::expected<Heartbeat, std::string> waitForHeartbeat();
    const std::optional<Heartbeat>& heartbeat() const { return m_heartbeat; }
    // Opens the endpoint from the local address (any port) to the heartbeat's sender.
    bool openDatagramEndpoint();
    // One raw byte through the endpoint, only after a heartbeat; 0 on success.
    int sendDatagramByte(std::uint8_t byte);

private:
    std::string m_device;
    std::string m_local;
    NetworkLog& m_log;
    const std::atomic<bool>& m_cancel;
    int m_tcp = -1;
    int m_udp = -1;
    std::optional<Heartbeat> m_heartbeat;
};

// The two remote commands of the bench, broadcast to show runners (port 4321) from UDP port
// 4000 of the given address (localAddressForSending(): the first adapter's): select entry 5 (command 115) and
// reset (command 114).
enum class RemoteCommand { Select, Reset };
std::expected<void, std::string> broadcastRemote(RemoteCommand command, const std::string& fromAddress);

} // namespace vxo
