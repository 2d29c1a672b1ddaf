/*
 * Runs the show network with asio and POSIX interface calls: it picks the local IPv4 address to
 * listen on and the senders to accept, receives frames on a background thread, answers player
 * announcements and sends frames to players. resolveListen maps the listen setting to an adapter,
 * whose subnet becomes ShowUdpReceiver's default allow-list. RemoteReceiver and DiscoveryListener
 * each wrap one receiver with their own handler. DiscoveryListener fills PlayerAddressTable from
 * its receiver thread, and PlayerMessenger reads that table under its mutex to address a player,
 * opening a new socket for each message.
 */
#include "show/ShowNetwork.h"

#include <asio.hpp>

#include "support/DateTime.h"

#include <arpa/inet.h>
#include <charconv>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <thread>

namespace vxo {

namespace {

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
    in_addr a{};
    const std::string s(text);
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1)
        return std::nullopt;
    // The result is in host order so masks and comparisons work on plain integers.
    return ntohl(a.s_addr);
}

// maskOf(24) is 0xFFFFFF00. Prefixes 0 and 32 are handled apart because shifting a 32-bit value by
// 32 is undefined.
std::uint32_t maskOf(int prefix) { return prefix <= 0 ? 0u : (prefix >= 32 ? ~0u : ~0u << (32 - prefix)); }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

struct LocalAdapter {
    std::string name;
    std::uint32_t address = 0; // host order
    std::uint32_t mask = ~0u;
    bool loopback = false;
};

// The IPv4 addresses of the adapters that are up, in the system's order.
std::vector<LocalAdapter> localAdapters() {
    std::vector<LocalAdapter> out;
    ifaddrs* list = nullptr;
    // If the interface list cannot be read, the result is an empty list.
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Keeps only IPv4 addresses of interfaces that are up.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP))
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        const auto* m = reinterpret_cast<const sockaddr_in*>(i->ifa_netmask);
        // A missing netmask counts as all ones, a /32.
        out.push_back({i->ifa_name ? i->ifa_name : "", ntohl(a->sin_addr.s_addr), m ? ntohl(m->sin_addr.s_addr) : ~0u,
                       (i->ifa_flags & IFF_LOOPBACK) != 0});
    }
    ::freeifaddrs(list);
    return out;
}

int prefixOfMask(std::uint32_t mask) {
    int n = 0;
    // Counts leading one bits up to the first zero: 0xFFFFFF00 gives 24.
    while (n < 32 && (mask & (0x80000000u >> n)))
        ++n;
    return n;
}

std::string dotted(std::uint32_t address) {
    in_addr a{htonl(address)};
    char buf[INET_ADDRSTRLEN] = {};
    return ::inet_ntop(AF_INET, &a, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool listensEverywhere(std::string_view setting) {
    setting = trim(setting);
    // Empty, "all", "ALL" and "All" all mean every address.
    return setting.empty() || setting == "all" || setting == "ALL" || setting == "All";
}

// Trigger programs must not inherit the show's sockets.
void closeOnExec(int fd) {
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags >= 0)
        ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
}

constexpr SenderAllowList::Net kLoopbackNet{0x7F000000u, 8};

} // namespace

std::optional<SenderAllowList> SenderAllowList::parse(std::string_view text) {
    SenderAllowList list;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        // The text moves past the comma. Empty items, as from a trailing comma or ", ,", are
        // skipped.
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty())
            continue;
        const auto slash = item.find('/');
        const auto address = parseIpv4(item.substr(0, slash));
        int prefix = 32;
        if (slash != std::string_view::npos) {
            const auto p = item.substr(slash + 1);
            const auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), prefix);
            if (ec != std::errc() || end != p.data() + p.size() || prefix < 0 || prefix > 32)
                return std::nullopt;
        }
        if (!address)
            return std::nullopt;
        list.m_nets.push_back({*address & maskOf(prefix), prefix});
    }
    return list;
}

bool SenderAllowList::allows(const std::string& address) const {
    // Text that is not a dotted IPv4 address is never allowed.
    const auto a = parseIpv4(address);
    if (!a)
        return false;
    for (const auto& n : m_nets)
        if ((*a & maskOf(n.prefix)) == n.address)
            return true;
    return false;
}

std::expected<ListenPoint, std::string> resolveListen(std::string_view setting) {
    const auto adapters = localAdapters();
    const LocalAdapter* chosen = nullptr;
    ListenPoint point;
    // When listening everywhere, the first non-loopback adapter supplies only the default subnet.
    // With no such adapter, only loopback senders are allowed by default.
    if (listensEverywhere(setting)) {
        point.address = "0.0.0.0";
        for (const LocalAdapter& a : adapters)
            if (!chosen && !a.loopback)
                chosen = &a;
    } else {
        setting = trim(setting);
        const auto address = parseIpv4(setting);
        // The setting is either a dotted address or an adapter name. The first match in the
        // system's order wins.
        for (const LocalAdapter& a : adapters)
            if (!chosen && (address ? a.address == *address : a.name == setting))
                chosen = &a;
        if (!chosen)
            return std::unexpected("Show Network Adapter " + std::string(setting) + " Not Found");
        point.address = dotted(chosen->address);
    }
    if (chosen)
        point.defaultSenders.add({chosen->address & chosen->mask, prefixOfMask(chosen->mask)});
    point.defaultSenders.add(kLoopbackNet);
    return point;
}

ShowNetworkSettings readShowNetworkSettings(const Settings& settings) {
    ShowNetworkSettings out;
    out.listen = std::string(trim(settings.value(kListenAddressSetting).value_or("")));
    const std::string allowed(trim(settings.value(kAllowedSendersSetting).value_or("")));
    // An empty setting leaves allow as nullopt, the adapter default. An unparsable one does too
    // and adds a problem line.
    if (!allowed.empty()) {
        out.allow = SenderAllowList::parse(allowed);
        if (!out.allow)
            out.problems.push_back(std::string(kAllowedSendersSetting) + " is not a list of networks (" + allowed +
                                   ") - the listening adapter's subnet is used");
    }
    return out;
}

std::optional<std::string> firstAdapterAddress() {
    for (const LocalAdapter& a : localAdapters())
        if (!a.loopback)
            return dotted(a.address);
    return std::nullopt;
}

std::string localAddressForSending() {
    const auto a = firstAdapterAddress();
    return !a || *a == "0.0.0.0" ? "127.0.0.1" : *a;
}

std::string localAddressForSending(std::string_view listen) {
    // A named adapter or address gives its own address. If it cannot be resolved now, the general
    // rule applies.
    if (!listensEverywhere(listen))
        if (const auto point = resolveListen(listen))
            return point->address;
    return localAddressForSending();
}

std::optional<std::string> RefusedSenders::refuse(const std::string& address, long long second) {
    auto it = m_senders.find(address);
    // A new sender is logged at once and starts a count of 0.
    if (it == m_senders.end()) {
        // A flood from many forged senders must not grow the table without end.
        if (m_senders.size() >= kMaxSenders)
            std::erase_if(m_senders, [&](const auto& s) { return second - s.second.loggedAt >= 60; });
        if (m_senders.size() >= kMaxSenders)
            return std::nullopt;
        it = m_senders.emplace(address, Sender{second, 0}).first;
        return "DataGram Refused from " + address;
    }
    Sender& s = it->second;
    ++s.count;
    // Within 60 seconds of the last line the refusal is only counted. A second earlier than
    // loggedAt also logs. Example: logged at 100, refused at 130 and 170: 130 is counted silently,
    // and 170 logs "2 Refused Since Last Logged" and resets to {170, 0}.
    if (second - s.loggedAt < 60 && second >= s.loggedAt)
        return std::nullopt;
    const std::string line =
        "DataGram Refused from " + address + " - " + std::to_string(s.count) + " Refused Since Last Logged";
    s = Sender{second, 0};
    return line;
}

void PlayerAddressTable::set(unsigned player, std::string address) {
    // Players are 1-based, and numbers outside 1..10 are ignored.
    if (player < 1 || player > kPlayers)
        return;
    std::lock_guard lock(m_mutex);
    m_addresses[player - 1] = std::move(address);
}

std::optional<std::string> PlayerAddressTable::address(unsigned player) const {
    if (player < 1 || player > kPlayers)
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    // An empty string marks a player that has not announced itself.
    if (m_addresses[player - 1].empty())
        return std::nullopt;
    return m_addresses[player - 1];
}

std::array<std::string, PlayerAddressTable::kPlayers> PlayerAddressTable::snapshot() const {
    std::lock_guard lock(m_mutex);
    return m_addresses;
}

// ---------------------------------------------------------------------------------------------

struct ShowUdpReceiver::Impl {
    asio::io_context io;
    asio::ip::udp::socket socket{io};
    asio::ip::udp::endpoint sender;
    std::array<std::uint8_t, kMaxFrame> datagram{};
    std::thread thread;
    SenderAllowList allow;
    RefusedSenders refused;
    Handler handler;
    std::string prefix;
};

ShowUdpReceiver::ShowUdpReceiver(NetworkLog& log) : m_log(log) {}

ShowUdpReceiver::~ShowUdpReceiver() { stop(); }

bool ShowUdpReceiver::start(const Options& options, Handler handler) {
    // A second start while running returns true and ignores the new options and handler.
    if (m_running.load())
        return true;
    m_impl = std::make_unique<Impl>();
    Impl& im = *m_impl;
    im.prefix = options.logPrefix;
    im.handler = std::move(handler);
    // The setting is resolved at each start, so an adapter that came up since is found.
    const auto point = resolveListen(options.listen);
    if (!point) {
        m_log.write(options.logPrefix + point.error());
        m_impl.reset();
        return false;
    }
    // An explicit allow-list replaces the adapter's default, including the loopback entry.
    im.allow = options.allow ? *options.allow : point->defaultSenders;
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(point->address, ec);
    // No address reuse: nobody else can bind beside this endpoint and take its datagrams.
    if (!ec)
        im.socket.open(asio::ip::udp::v4(), ec);
    if (!ec)
        closeOnExec(im.socket.native_handle());
    if (!ec)
        im.socket.bind({address, options.port}, ec);
    if (ec) {
        m_log.write(std::to_string(ec.value()) + " Error - " + options.logPrefix + "DataGram SetLocalPort");
        m_impl.reset();
        return false;
    }
    // Room for a burst of frames before the thread drains them.
    asio::socket_base::receive_buffer_size size;
    im.socket.get_option(size, ec);
    // The receive buffer is raised to at least 10240 bytes, never lowered.
    if (!ec && size.value() < 10240)
        im.socket.set_option(asio::socket_base::receive_buffer_size(10240), ec);
    // The port is read back, so a requested port of 0 reports the one the system chose.
    m_port = im.socket.local_endpoint(ec).port();

    auto receive = std::make_shared<std::function<void()>>();
    *receive = [this, &im, weak = std::weak_ptr<std::function<void()>>(receive)]() {
        im.socket.async_receive_from(asio::buffer(im.datagram), im.sender, [this, &im, weak](asio::error_code e, std::size_t n) {
            // An aborted operation or a closed socket ends the loop without re-arming.
            if (e == asio::error::operation_aborted || !im.socket.is_open())
                return;
            if (!e) {
                const std::string from = im.sender.address().to_string();
                if (!im.allow.allows(from)) {
                    const LocalTime t = m_log.clock().now();
                    // Seconds counted from day 0 give refuse one scale that crosses midnight.
                    const long long second = dayNumber(t) * 86400LL + t.secondsSinceMidnight();
                    if (const auto line = im.refused.refuse(from, second))
                        m_log.write(im.prefix + *line);
                } else {
                    const auto log = [this, &im](const std::string& line) { m_log.write(im.prefix + line); };
                    // Frames are handed over in datagram order, and the handler runs on this
                    // receiver's thread.
                    for (const ShowFrame& f : parseDatagram(std::span(im.datagram.data(), n), log))
                        im.handler(f, {from, im.sender.port()});
                }
            }
            // The loop re-arms after a receive error too, so one failed datagram does not stop
            // reception.
            if (auto again = weak.lock())
                (*again)();
        });
    };
    (*receive)();
    m_running.store(true);
    im.thread = std::thread([&im, receive] { im.io.run(); });
    return true;
}

void ShowUdpReceiver::stop() {
    if (!m_impl)
        return;
    Impl& im = *m_impl;
    // The thread's handlers refer to Impl by reference, so the thread is joined before Impl is
    // destroyed.
    asio::post(im.io, [&im] {
        asio::error_code ec;
        im.socket.close(ec);
    });
    im.io.stop();
    if (im.thread.joinable())
        im.thread.join();
    m_impl.reset();
    m_running.store(false);
}

// Sends through the bound listening socket, so a reply leaves from the listening port. Without a
// started receiver it returns false.
bool ShowUdpReceiver::sendFrom(const std::string& address, std::uint16_t port, std::span<const std::uint8_t> bytes) {
    if (!m_impl)
        return false;
    asio::error_code ec;
    const auto to = asio::ip::make_address_v4(address, ec);
    if (!ec)
        m_impl->socket.send_to(asio::buffer(bytes.data(), bytes.size()), asio::ip::udp::endpoint(to, port), 0, ec);
    if (ec) {
        m_log.write(std::to_string(ec.value()) + " Error - " + m_impl->prefix + "XmitMsg");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------

RemoteReceiver::RemoteReceiver(NetworkLog& log, RemoteState& state, ShowUdpReceiver::Options options)
    : m_state(state), m_options(std::move(options)), m_receiver(log) {}

bool RemoteReceiver::start() {
    // Every good frame goes to applyRemoteFrame, whatever its command or sender port.
    return m_receiver.start(m_options, [this](const ShowFrame& f, const ShowUdpReceiver::Sender&) {
        applyRemoteFrame(m_state, f.command, f.payload);
    });
}

DiscoveryListener::DiscoveryListener(NetworkLog& log, PlayerAddressTable& players, ShowUdpReceiver::Options options,
                                     std::uint16_t answerPort)
    : m_log(log), m_players(players), m_options(std::move(options)), m_answerPort(answerPort), m_receiver(log) {
    // An empty prefix becomes "All ", which marks discovery lines in the log.
    if (m_options.logPrefix.empty())
        m_options.logPrefix = "All ";
}

bool DiscoveryListener::start() {
    return m_receiver.start(m_options, [this](const ShowFrame& f, const ShowUdpReceiver::Sender& from) {
        // Only command 102 is taken, with a payload of '>' followed by one or two characters.
        if (f.command != kPlayerAnnounce || f.payload.size() < 2 || f.payload.size() > 3 || f.payload[0] != '>')
            return;
        unsigned player = 0;
        const char* first = reinterpret_cast<const char*>(f.payload.data()) + 1;
        const char* last = reinterpret_cast<const char*>(f.payload.data()) + f.payload.size();
        // ">7" gives 7 and ">10" gives 10. ">0", ">11" and ">7x" are ignored.
        const auto [end, ec] = std::from_chars(first, last, player);
        if (ec != std::errc() || end != last || player < 1 || player > PlayerAddressTable::kPlayers)
            return;
        m_players.set(player, from.address);
        m_log.write("All DataGram Player " + std::to_string(player) + " at " + from.address);
        // The answer carries the local sending address as text and goes to the announcer's address
        // on m_answerPort, not to the port it sent from.
        if (const auto answer = buildFrame(kPlayerAnswer, localAddressForSending(m_options.listen)))
            m_receiver.sendFrom(from.address, m_answerPort, *answer);
    });
}

// ---------------------------------------------------------------------------------------------

PlayerMessenger::PlayerMessenger(NetworkLog& log, const PlayerAddressTable& players, ShowNetworkPorts ports,
                                 std::string listen)
    : m_log(log), m_players(players), m_ports(ports), m_listen(std::move(listen)) {}

bool PlayerMessenger::send(unsigned player, std::uint16_t command, std::string_view payload) {
    // Text payloads are capped at 99 characters before framing, which is stricter than the frame
    // limit.
    if (payload.size() > kMaxTextPayload) {
        m_log.write("Player Message " + std::to_string(command) + " Refused - Text of " +
                    std::to_string(payload.size()) + " Characters Longer Than " + std::to_string(kMaxTextPayload));
        return false;
    }
    return sendBytes(player, command, std::span(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()));
}

bool PlayerMessenger::sendBytes(unsigned player, std::uint16_t command, std::span<const std::uint8_t> payload) {
    // kAllPlayers sends to the broadcast address. Any other player needs an announced address.
    std::string to = m_ports.broadcast;
    if (player != kAllPlayers) {
        const auto a = m_players.address(player);
        if (!a) {
            m_log.write("Player " + std::to_string(player) + " Not Announced - Message " + std::to_string(command) +
                        " Skipped");
            return false;
        }
        to = *a;
    }
    const auto frame = buildFrame(command, payload);
    if (!frame) {
        m_log.write("Xmit DataGram Size " + std::to_string(payload.size() + kFrameOverhead) + " Larger Than Buffer " +
                    std::to_string(kMaxFrame));
        return false;
    }
    asio::io_context io;
    asio::ip::udp::socket socket(io);
    asio::error_code ec;
    // The local address is resolved again at every send.
    const auto local = asio::ip::make_address_v4(localAddressForSending(m_listen), ec);
    // If the local address failed to parse, the remote one is not parsed and ec keeps the first
    // error.
    const auto remote = ec ? asio::ip::address_v4() : asio::ip::make_address_v4(to, ec);
    if (!ec)
        socket.open(asio::ip::udp::v4(), ec);
    if (!ec)
        closeOnExec(socket.native_handle());
    if (!ec)
        socket.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec && player == kAllPlayers)
        socket.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec)
        socket.bind({local, m_ports.playerFrom}, ec);
    if (ec) {
        m_log.write(std::to_string(ec.value()) + " Error - DataGram SetLocalPort");
        return false;
    }
    socket.send_to(asio::buffer(*frame), asio::ip::udp::endpoint(remote, m_ports.playerTo), 0, ec);
    if (ec) {
        m_log.write(std::to_string(ec.value()) + " Error - XmitMsg");
        return false;
    }
    return true;
}

} // namespace vxo
