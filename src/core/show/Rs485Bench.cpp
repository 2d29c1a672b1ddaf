/*
 * Implements the bench's network side: parsing address or network text, a non-blocking TCP
 * connection to the device, a UDP wait for the device's heartbeat, a connected datagram endpoint
 * back to the heartbeat's sender, and the broadcast of the two remote commands. Every wait polls
 * in 100 ms slices so it can see the cancel flag and the 15-second kBenchWait deadline between
 * slices. connect must succeed before send does anything but return ENOTCONN. waitForHeartbeat
 * must succeed before openDatagramEndpoint, which must succeed before sendDatagramByte. Failures
 * are written to the network log; send and sendDatagramByte return errno-style codes, 0 on
 * success.
 */
#include "show/Rs485Bench.h"

#include "show/NetworkLog.h"
#include "show/ShowFrame.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxo {

namespace {

constexpr int kPollMs = 100; // how often a wait looks at the cancel flag

std::optional<std::uint32_t> parseAddress(std::string_view text) {
    in_addr a{};
    // inet_pton needs a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    const std::string s(text);
    if (::inet_pton(AF_INET, s.c_str(), &a) != 1)
        return std::nullopt;
    return ntohl(a.s_addr);
}

// Both values arrive in host order and are converted to network order here; the port is cast to 16
// bits, so a value above 65535 wraps.
sockaddr_in socketAddress(std::uint32_t hostOrder, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(hostOrder);
    sa.sin_port = htons(static_cast<std::uint16_t>(port));
    return sa;
}

std::string atPort(const std::string& address) {
    return address + ", Port " + std::to_string(kBenchTcpPort);
}

} // namespace

std::optional<BenchNetwork> parseBenchNetwork(std::string_view text) {
    BenchNetwork n;
    std::string_view address = text;
    if (const auto slash = text.find('/'); slash != std::string_view::npos) {
        address = text.substr(0, slash);
        const std::string_view bits = text.substr(slash + 1);
        // Limiting the prefix to two digits keeps the digit loop below from overflowing.
        if (bits.empty() || bits.size() > 2)
            return std::nullopt;
        int prefix = 0;
        for (char c : bits) {
            if (c < '0' || c > '9')
                return std::nullopt;
            prefix = prefix * 10 + (c - '0');
        }
        if (prefix > 32)
            return std::nullopt;
        n.prefix = prefix;
    }
    const auto a = parseAddress(address);
    if (!a)
        return std::nullopt;
    n.address = *a;
    return n;
}

std::string dottedAddress(std::uint32_t a) {
    return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xFF) + "." +
           std::to_string((a >> 8) & 0xFF) + "." + std::to_string(a & 0xFF);
}

std::string Heartbeat::text() const {
    return dottedAddress(address) + " : " + std::to_string(port);
}

Rs485Bench::Rs485Bench(std::string device, std::string local, NetworkLog& log,
                       const std::atomic<bool>& cancel)
    : m_device(std::move(device)), m_local(std::move(local)), m_log(log), m_cancel(cancel) {}

// -1 marks a socket that is not open, so only open ones are closed.
Rs485Bench::~Rs485Bench() {
    if (m_tcp >= 0)
        ::close(m_tcp);
    if (m_udp >= 0)
        ::close(m_udp);
}

// An open connection counts as success and is left untouched.
bool Rs485Bench::connect() {
    if (m_tcp >= 0)
        return true;
    const auto device = parseBenchNetwork(m_device);
    // When the setting does not parse, the raw text is still shown in the log lines.
    const std::string shown = device ? dottedAddress(device->address) : m_device;
    m_log.write("Trace Connect To Socket now unconnected,  Port " + std::to_string(kBenchTcpPort) + "  IP " +
                shown);
    if (!device) {
        // EINVAL is only the number written to the log; errno itself is not set here.
        m_log.write(std::to_string(EINVAL) + " Error - SetLocalHost (no device address: " + m_device + ")");
        return false;
    }
    // Non-blocking, so that connect returns at once and the poll loop below can watch the cancel
    // flag and the deadline.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        m_log.write(std::to_string(errno) + " Error - SetLocalHost");
        return false;
    }
    // An empty or unparsable local address leaves the source to the system; a parsable one pins
    // the source address, with any port.
    if (!m_local.empty()) {
        if (const auto local = parseAddress(m_local)) {
            const sockaddr_in from = socketAddress(*local, 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0) {
                m_log.write(std::to_string(errno) + " Error - SetLocalPort");
                ::close(fd);
                return false;
            }
        }
    }
    m_log.write("Performing Connect " + atPort(shown));
    const sockaddr_in to = socketAddress(device->address, kBenchTcpPort);
    // On a non-blocking socket, EINPROGRESS means the connect is under way; any other error ends
    // the attempt.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
        m_log.write(std::to_string(errno) + " Error - SetConnecting to IP " + atPort(shown));
        ::close(fd);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + kBenchWait;
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = ::poll(&p, 1, kPollMs);
        // Writability means the handshake finished, successfully or not; SO_ERROR tells which,
        // with 0 meaning connected.
        if (r > 0) {
            int error = 0;
            socklen_t len = sizeof error;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
            if (error != 0) {
                m_log.write(std::to_string(error) + " Error - SetConnecting to IP " + atPort(shown));
                ::close(fd);
                return false;
            }
            break;
        }
        // Reached only after a poll slice with no result, so a cancel or the deadline is noticed
        // within about 100 ms.
        if (m_cancel.load() || std::chrono::steady_clock::now() >= until) {
            m_log.write("Connect Transmit Time Expired Error " + atPort(shown));
            ::close(fd);
            return false;
        }
    }
    m_log.write("Active Connect " + atPort(shown));
    m_tcp = fd;
    return true;
}

// Loops until every byte is accepted, because send may take only part of them. The 15-second limit
// covers the whole call, not each chunk.
int Rs485Bench::send(std::span<const std::uint8_t> bytes) {
    if (m_tcp < 0)
        return ENOTCONN;
    std::size_t done = 0;
    const auto until = std::chrono::steady_clock::now() + kBenchWait;
    while (done < bytes.size()) {
        const ssize_t w = ::send(m_tcp, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
            continue;
        }
        // A return of 0, like EAGAIN or EINTR, falls through to the wait for room.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            const int error = errno;
            m_log.write(std::to_string(error) + " Error - XmitMsg");
            disconnect();
            return error;
        }
        // The send would block: wait for room, within the time limit.
        if (m_cancel.load() || std::chrono::steady_clock::now() >= until) {
            m_log.write("Xmit TimeOut of 15 sec");
            disconnect();
            // The log line says timeout in both cases; only the return value tells a cancel from a
            // timeout.
            return m_cancel.load() ? ECANCELED : ETIMEDOUT;
        }
        pollfd p{m_tcp, POLLOUT, 0};
        ::poll(&p, 1, kPollMs);
    }
    return 0;
}

// When the connection is already closed, the call only writes a log line.
void Rs485Bench::disconnect() {
    const auto device = parseBenchNetwork(m_device);
    const std::string shown = device ? dottedAddress(device->address) : m_device;
    if (m_tcp < 0) {
        m_log.write("Performing DisConnect Already disconnected " + atPort(shown));
        return;
    }
    m_log.write("Performing DisConnect " + atPort(shown));
    ::close(m_tcp);
    m_tcp = -1;
}

// Binds the local address on the heartbeat port and takes the first datagram whose sender lies in
// the device's network; with prefix 32, only the exact address is accepted. The socket is opened
// for each call and closed on every return.
std::expected<Heartbeat, std::string> Rs485Bench::waitForHeartbeat() {
    const auto device = parseBenchNetwork(m_device);
    if (!device)
        return std::unexpected("The bench's DeviceAddress \"" + m_device + "\" is not an address or network");
    const auto local = parseAddress(m_local);
    if (!local)
        return std::unexpected("The bench's LocalAddress \"" + m_local + "\" is not an address");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(std::string("No UDP socket: ") + std::strerror(errno));
    // Unlike connect, this needs a local address, since the heartbeat is expected on it.
    const sockaddr_in at = socketAddress(*local, kHeartbeatPort);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
        const int error = errno;
        ::close(fd);
        m_log.write(std::to_string(error) + " Error - HeartBeat bind " + m_local + ", Port " +
                    std::to_string(kHeartbeatPort));
        return std::unexpected("Unable to listen for the HeartBeat on " + m_local + " : " +
                               std::to_string(kHeartbeatPort) + " (" + std::strerror(error) + ")");
    }
    const auto until = std::chrono::steady_clock::now() + kBenchWait;
    // Counts rejected senders so that only the first one is logged, however many foreign datagrams
    // arrive.
    std::uint64_t refused = 0;
    while (!m_cancel.load() && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        // A quiet slice goes back to the loop test, which checks the cancel flag and the deadline.
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        // Only the sender's address matters; the payload is read and ignored.
        std::uint8_t buf[1500];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len) < 0)
            continue;
        const std::uint32_t sender = ntohl(from.sin_addr.s_addr);
        if (!device->contains(sender)) {
            if (refused++ == 0)
                m_log.write("HeartBeat refused from " + dottedAddress(sender) + " : " +
                            std::to_string(ntohs(from.sin_port)) + " (not the bench's device)");
            continue;
        }
        ::close(fd);
        // Kept for openDatagramEndpoint and sendDatagramByte; a later failed wait leaves this
        // stored heartbeat in place.
        m_heartbeat = Heartbeat{sender, ntohs(from.sin_port)};
        return *m_heartbeat;
    }
    ::close(fd);
    const bool cancelled = m_cancel.load();
    m_log.write(cancelled ? "HeartBeat wait cancelled" : "HeartBeat Time Expired after 15 sec");
    return std::unexpected(std::string(cancelled ? "The wait for the HeartBeat was cancelled"
                                                 : "No HeartBeat came from the device within 15 seconds"));
}

// Replaces any endpoint already open. Connecting the UDP socket fixes its peer, so send needs no
// address. An unparsable local address falls back to 0, meaning any interface.
bool Rs485Bench::openDatagramEndpoint() {
    if (!m_heartbeat)
        return false;
    if (m_udp >= 0) {
        ::close(m_udp);
        m_udp = -1;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const auto local = parseAddress(m_local);
    const sockaddr_in from = socketAddress(local.value_or(0), 0);
    const sockaddr_in to = socketAddress(m_heartbeat->address, m_heartbeat->port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        m_log.write(std::to_string(errno) + " Error - VDatagramSocket to " + m_heartbeat->text());
        ::close(fd);
        return false;
    }
    m_udp = fd;
    return true;
}

// Both a heartbeat and an open endpoint are required; sending one byte either goes through whole
// or fails.
int Rs485Bench::sendDatagramByte(std::uint8_t byte) {
    if (!m_heartbeat || m_udp < 0)
        return ENOTCONN;
    if (::send(m_udp, &byte, 1, 0) != 1) {
        const int error = errno;
        m_log.write(std::to_string(error) + " Error - Datagram XmitMsg");
        return error;
    }
    return 0;
}

// Select is command 115 with one payload byte, 5, the entry to select; Reset is command 114 with
// no payload. A single datagram goes from port 4000 of fromAddress to the limited broadcast
// address on port 4321, and the socket is then closed.
std::expected<void, std::string> broadcastRemote(RemoteCommand command, const std::string& fromAddress) {
    const std::uint8_t selectEntry[] = {5};
    const auto frame = command == RemoteCommand::Select
                           ? buildFrame(115, std::span<const std::uint8_t>(selectEntry))
                           : buildFrame(114, std::span<const std::uint8_t>());
    const auto from = parseAddress(fromAddress);
    // Returns before any socket is opened when either the frame or the address is missing.
    if (!frame || !from)
        return std::unexpected("No address to send from: " + fromAddress);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return std::unexpected(std::string("No UDP socket: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in at = socketAddress(*from, 4000);
    const sockaddr_in to = socketAddress(INADDR_BROADCAST, 4321);
    // Stays empty on success; the single close below serves both the success and the failure path.
    std::string error;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0)
        error = "Unable to send from " + fromAddress + " : 4000 (" + std::strerror(errno) + ")";
    else if (::sendto(fd, frame->data(), frame->size(), 0, reinterpret_cast<const sockaddr*>(&to),
                      sizeof to) != static_cast<ssize_t>(frame->size()))
        error = std::string("Unable to broadcast to port 4321 (") + std::strerror(errno) + ")";
    ::close(fd);
    if (!error.empty())
        return std::unexpected(error);
    return {};
}

} // namespace vxo
