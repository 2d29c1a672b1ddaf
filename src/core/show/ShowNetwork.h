#pragma once

#include "show/NetworkLog.h"
#include "show/ShowFrame.h"
#include "show/ShowServices.h"
#include "support/Settings.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

struct ShowNetworkPorts {
    std::uint16_t remote = 4321;
    std::uint16_t discovery = 4357;
    std::uint16_t discoveryAnswer = 4359;
    std::uint16_t playerFrom = 4312;
    std::uint16_t playerTo = 4311;
    std::string broadcast = "255.255.255.255"; // where messages for all players go
};

inline constexpr std::uint16_t kPlayerAnnounce = 102;
inline constexpr std::uint16_t kPlayerAnswer = 103;
inline constexpr std::uint16_t kPlayerLoadAndPlay = 104;
inline constexpr std::uint16_t kPlayerPlay = 106;
inline constexpr std::uint16_t kPlayerStop = 107;
inline constexpr std::uint16_t kPlayerSongStart = 108;
inline constexpr std::uint16_t kPlayerVideoSlot = 109;
inline constexpr std::uint16_t kPlayerGo = 110;
inline constexpr std::uint16_t kPlayerTriggerPlay = 111;
// Payloads built from texts come from a 100-character work area.
inline constexpr std::size_t kMaxTextPayload = 99;

// IPv4 networks senders must come from.
class SenderAllowList {
public:
    struct Net {
        std::uint32_t address = 0; // host order
        int prefix = 32;
        bool operator==(const Net&) const = default;
    };
    // "10.0.0.0/24, 192.168.1.7"; nullopt on anything that is not such a list.
    static std::optional<SenderAllowList> parse(std::string_view text);

    bool allows(const std::string& address) const;
    void add(Net net) { m_nets.push_back(net); }
    const std::vector<Net>& nets() const { return m_nets; }

private:
    std::vector<Net> m_nets;
};

// Where the show network's endpoints listen: every local address, or one adapter's. The
// default senders are the chosen adapter's subnet (the first adapter's when listening on
// every address) and the loopback network; never every adapter's subnet.
struct ListenPoint {
    std::string address; // dotted; 0.0.0.0 for every address
    SenderAllowList defaultSenders;
};
// The setting is empty or "all" for every address, else an adapter's name (eth0) or one of
// this machine's IPv4 addresses. Read when an endpoint opens, so an adapter that came up
// since is found; the error says what could not be found.
std::expected<ListenPoint, std::string> resolveListen(std::string_view setting);

// The show network's part of the program's settings (QSettings in the window,
// VXO_Settings.txt for vxo-cli): "Show/ListenAddress" and "Show/AllowedSenders".
inline constexpr const char* kListenAddressSetting = "Show/ListenAddress";
inline constexpr const char* kAllowedSendersSetting = "Show/AllowedSenders";
struct ShowNetworkSettings {
    std::string listen;                  // as set; resolved when an endpoint opens
    std::optional<SenderAllowList> allow; // nullopt: the listening adapter's default
    std::vector<std::string> problems;   // settings that could not be used, one line each
};
ShowNetworkSettings readShowNetworkSettings(const Settings& settings);

// The first IPv4 address of a network adapter that is not the loopback, or nullopt.
std::optional<std::string> firstAdapterAddress();
// The address messages are sent from: the first adapter's, 127.0.0.1 when there is none.
std::string localAddressForSending();
// The address of the listening setting's adapter, or the rule above when it names none.
std::string localAddressForSending(std::string_view listen);

// Refused senders are logged at most once a minute each, with how many were refused.
class RefusedSenders {
public:
    static constexpr std::size_t kMaxSenders = 1024;
    // The line to log for a refusal at the given second, or nullopt while the sender's
    // minute runs.
    std::optional<std::string> refuse(const std::string& address, long long second);

private:
    struct Sender {
        long long loggedAt = 0;
        unsigned count = 0; // refused since the last line
    };
    std::map<std::string, Sender> m_senders;
};

// The addresses players 1..10 announced themselves from; written by the discovery thread.
class PlayerAddressTable {
public:
    static constexpr unsigned kPlayers = 10;
    void set(unsigned player, std::string address);
    std::optional<std::string> address(unsigned player) const;
    std::array<std::string, kPlayers> snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::array<std::string, kPlayers> m_addresses{};
};

// A UDP endpoint that receives show frames on its own thread: senders outside the allow-list
// are logged and dropped, damaged frames logged, good frames handed to the handler.
class ShowUdpReceiver {
public:
    struct Options {
        std::string listen;     // see resolveListen: empty listens on every address
        std::uint16_t port = 0; // 0 = any free port (tests)
        std::optional<SenderAllowList> allow; // default: the listening adapter's
        std::string logPrefix;                // "All " for the discovery listener
    };
    struct Sender {
        std::string address;
        std::uint16_t port = 0;
    };
    using Handler = std::function<void(const ShowFrame&, const Sender&)>;

    explicit ShowUdpReceiver(NetworkLog& log);
    ~ShowUdpReceiver();
    ShowUdpReceiver(const ShowUdpReceiver&) = delete;
    ShowUdpReceiver& operator=(const ShowUdpReceiver&) = delete;

    // Opens the endpoint (false and a log line when it cannot) and starts the thread.
    bool start(const Options& options, Handler handler);
    // Closes the endpoint and joins the thread.
    void stop();
    bool running() const { return m_running.load(); }
    std::uint16_t port() const { return m_port; }
    // Sends from this endpoint (from the handler, on the receiver's thread).
    bool sendFrom(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes);

private:
    struct Impl;
    NetworkLog& m_log;
    std::unique_ptr<Impl> m_impl;
    std::atomic<bool> m_running{false};
    std::uint16_t m_port = 0;
};

// The remote control on port 4321: frames 112..115 set the remote words the runner reads.
class RemoteReceiver final : public RemoteReceiverControl {
public:
    RemoteReceiver(NetworkLog& log, RemoteState& state, ShowUdpReceiver::Options options);
    bool start() override;
    void stop() override { m_receiver.stop(); }
    bool running() const override { return m_receiver.running(); }
    std::uint16_t port() const { return m_receiver.port(); }

private:
    RemoteState& m_state;
    ShowUdpReceiver::Options m_options;
    ShowUdpReceiver m_receiver;
};

// Answers players that announce themselves (command 102, payload ">N") and keeps their addresses.
class DiscoveryListener {
public:
    DiscoveryListener(NetworkLog& log, PlayerAddressTable& players, ShowUdpReceiver::Options options,
                      std::uint16_t answerPort = ShowNetworkPorts{}.discoveryAnswer);
    bool start();
    void stop() { m_receiver.stop(); }
    bool running() const { return m_receiver.running(); }
    std::uint16_t port() const { return m_receiver.port(); }

private:
    NetworkLog& m_log;
    PlayerAddressTable& m_players;
    ShowUdpReceiver::Options m_options;
    std::uint16_t m_answerPort;
    ShowUdpReceiver m_receiver;
};

// Sends one frame to a player (1..10) or to all (broadcast) from the local player port. The
// local address is read at each send (the network may come up after the show starts): the
// adapter the listening setting names, else the first adapter's.
class PlayerMessenger {
public:
    static constexpr unsigned kAllPlayers = 0;
    PlayerMessenger(NetworkLog& log, const PlayerAddressTable& players, ShowNetworkPorts ports = {},
                    std::string listen = {});
    // False (and logged) for a free slot, a payload past the work area, or a failed send.
    bool send(unsigned player, std::uint16_t command, std::string_view payload);
    bool sendBytes(unsigned player, std::uint16_t command, std::span<const std::uint8_t> payload);

private:
    NetworkLog& m_log;
    const PlayerAddressTable& m_players;
    ShowNetworkPorts m_ports;
    std::string m_listen;
};

} // namespace vxo
