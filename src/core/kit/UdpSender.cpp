/*
 * Implements the datagram sender on one non-blocking Asio UDP socket. activate opens and sets up
 * the socket and must succeed before sending. Until then, send and sendBatch fail with EBADF.
 * Single sends go through Asio and batches go straight to sendmmsg on the native handle. Both
 * report a full socket buffer as WouldBlock instead of waiting.
 */
#include "kit/MulticastSender.h"

#include <asio.hpp>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vxo {

namespace {

asio::ip::udp::endpoint toAsio(const Ipv4Endpoint& e) {
    return {asio::ip::address_v4(e.address), e.port};
}

// The byte count is kept even on error. would_block and try_again mean the buffer is full; any
// other error is Failed with its system code.
SendResult resultOf(const std::error_code& ec, std::size_t written) {
    SendResult r;
    r.written = written;
    if (!ec)
        return r;
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
        r.status = SendResult::WouldBlock;
    } else {
        r.status = SendResult::Failed;
        r.error = ec.value();
    }
    return r;
}

class UdpSender final : public DatagramSender {
public:
    UdpSender() : m_socket(m_io) {}

    std::expected<void, int> activate(const std::string& localAddress) override {
        // Closes a socket from an earlier activate, so activating again starts afresh.
        deactivate();
        std::error_code ec;
        m_socket.open(asio::ip::udp::v4(), ec);
        // Trigger programs must not inherit the show's sockets.
        if (!ec)
            ::fcntl(m_socket.native_handle(), F_SETFD, FD_CLOEXEC);
        // Each step runs only if every earlier one succeeded, so ec holds the first failure.
        if (!ec && !localAddress.empty()) {
            const auto local = asio::ip::make_address_v4(localAddress, ec);
            // Port 0 lets the system pick the source port. The same address then picks the
            // interface that multicast leaves by.
            if (!ec)
                m_socket.bind({local, 0}, ec);
            if (!ec)
                m_socket.set_option(asio::ip::multicast::outbound_interface(local), ec);
        }
        if (!ec)
            m_socket.set_option(asio::ip::multicast::enable_loopback(true), ec);
        if (!ec)
            m_socket.non_blocking(true, ec);
        if (ec) {
            std::error_code ignored;
            m_socket.close(ignored);
            // An error whose value is 0 becomes -1, so the caller always gets a nonzero code.
            return std::unexpected(ec.value() ? ec.value() : -1);
        }
        return {};
    }

    void deactivate() override {
        std::error_code ignored;
        if (m_socket.is_open())
            m_socket.close(ignored);
    }

    bool active() const override { return m_socket.is_open(); }

    SendResult send(const Ipv4Endpoint& to, std::span<const std::uint8_t> bytes) override {
        if (!m_socket.is_open())
            return {SendResult::Failed, EBADF, 0};
        std::error_code ec;
        const std::size_t n = m_socket.send_to(asio::buffer(bytes.data(), bytes.size()), toAsio(to), 0, ec);
        return resultOf(ec, n);
    }

    std::pair<std::size_t, SendResult> sendBatch(std::span<const Datagram> batch) override {
        if (!m_socket.is_open())
            return {0, {SendResult::Failed, EBADF, 0}};
        constexpr std::size_t kChunk = 64;
        sockaddr_in addrs[kChunk];
        iovec iovs[kChunk];
        mmsghdr msgs[kChunk];
        std::size_t done = 0;
        while (done < batch.size()) {
            // Chunks of at most 64 fit the stack arrays. 150 datagrams go as 64, 64 and 22, with
            // more calls when a call sends only part of a chunk.
            const std::size_t count = std::min(kChunk, batch.size() - done);
            for (std::size_t i = 0; i < count; ++i) {
                const Datagram& d = batch[done + i];
                std::memset(&addrs[i], 0, sizeof addrs[i]);
                addrs[i].sin_family = AF_INET;
                addrs[i].sin_port = htons(d.to.port);
                // The four address bytes are already in network order and are copied as they are;
                // only the port needs htons.
                std::memcpy(&addrs[i].sin_addr, d.to.address.data(), 4);
                iovs[i].iov_base = const_cast<std::uint8_t*>(d.bytes.data());
                iovs[i].iov_len = d.bytes.size();
                std::memset(&msgs[i], 0, sizeof msgs[i]);
                msgs[i].msg_hdr.msg_name = &addrs[i];
                msgs[i].msg_hdr.msg_namelen = sizeof addrs[i];
                msgs[i].msg_hdr.msg_iov = &iovs[i];
                msgs[i].msg_hdr.msg_iovlen = 1;
            }
            const int sent = ::sendmmsg(m_socket.native_handle(), msgs, static_cast<unsigned>(count), 0);
            if (sent < 0) {
                // A -1 return sent nothing, so after EINTR the same chunk is rebuilt and tried
                // again.
                if (errno == EINTR)
                    continue;
                SendResult r;
                r.status = (errno == EAGAIN || errno == EWOULDBLOCK) ? SendResult::WouldBlock : SendResult::Failed;
                r.error = errno;
                return {done, r};
            }
            done += static_cast<std::size_t>(sent);
            // After a partial send, the loop rebuilds the chunk from the first unsent datagram. A
            // call that sends none stops with WouldBlock rather than looping.
            if (static_cast<std::size_t>(sent) < count && sent == 0)
                return {done, {SendResult::WouldBlock, EAGAIN, 0}};
        }
        return {done, SendResult{}};
    }

private:
    // Declared before m_socket, so it is built first and outlives the socket that refers to it.
    asio::io_context m_io;
    asio::ip::udp::socket m_socket;
};

} // namespace

std::unique_ptr<DatagramSender> makeUdpSender() { return std::make_unique<UdpSender>(); }

} // namespace vxo
