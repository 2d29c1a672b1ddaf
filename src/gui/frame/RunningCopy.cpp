/*
 * Lets a new start of the program hand a file to the copy that is already running, over a Unix
 * stream socket placed beside the instance lock file. The running copy listens on that socket.
 * Through QSocketNotifier it accepts peers of the same user and reads each one's NUL-ended request
 * on the Qt event loop. When a request is complete, it answers kTaken and queues the peer's drop
 * and the m_onRequest call. A new start calls handOver, which connects (retrying within patience),
 * sends the path and waits for that answer.
 */
#include "frame/RunningCopy.h"

#include "support/InstanceLock.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace vxo {

namespace {

// The request is the file's path (empty for none) ended by a NUL, which no path holds; the
// answer is kTaken.
constexpr char kTaken[] = "OK";
// A peer that passes this many bytes with no NUL is dropped, so one that never ends its request
// cannot grow the buffer without limit.
constexpr std::size_t kMaxRequest = 16 * 1024;

bool sameUser(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    // SO_PEERCRED gives the uid of the process at the other end; if the query fails, the peer
    // counts as another user.
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

// Closes the descriptor when it goes.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::filesystem::path> RunningCopy::socketPath() {
    std::filesystem::path lock = InstanceLock::defaultLockFile();
    struct stat st{};
    // Another user's folder, or one others may write in, could hold a socket posing as ours.
    if (::stat(lock.parent_path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::nullopt;
    // The socket path is the lock file's path with its extension replaced by .sock.
    std::filesystem::path socket = lock.replace_extension(".sock");
    // sun_path must hold the path plus its NUL, so a path of that length or longer is refused
    // rather than cut short.
    if (socket.native().size() >= sizeof(sockaddr_un{}.sun_path))
        return std::nullopt;
    return socket;
}

RunningCopy::RunningCopy(Request onRequest, QObject* parent) : QObject(parent), m_onRequest(std::move(onRequest)) {
    const auto path = socketPath();
    if (!path)
        return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path->c_str(), path->native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    ::unlink(path->c_str()); // a crashed copy's socket: the lock is ours now
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(path->c_str(), 0600) != 0 ||
        ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    // The fields are set only after every step has succeeded; on any failure m_listener stays -1
    // and listening() returns false.
    m_listener = fd;
    m_path = *path;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { accept(); });
}

RunningCopy::~RunningCopy() {
    // drop erases the entry, so taking begin() each time empties the map and closes every peer.
    while (!m_peers.empty())
        drop(m_peers.begin()->first);
    if (m_listener >= 0) {
        m_notifier.reset();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
}

bool RunningCopy::listening() const {
    return m_listener >= 0;
}

void RunningCopy::accept() {
    while (true) {
        // The listener is non-blocking, so this loop takes every waiting connection and stops when
        // accept4 fails, for example with EAGAIN.
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Peers of other users, and any beyond eight at once, are closed straight away.
        if (!sameUser(fd) || m_peers.size() >= 8) {
            ::close(fd);
            continue;
        }
        Peer& p = m_peers[fd];
        p.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        connect(p.notifier.get(), &QSocketNotifier::activated, this, [this, fd] { read(fd); });
    }
}

void RunningCopy::drop(int fd) {
    m_peers.erase(fd);
    ::close(fd);
}

void RunningCopy::read(int fd) {
    // Reads until recv would block and appends each piece, because one request may arrive in
    // several pieces.
    Peer& p = m_peers.at(fd);
    char buf[4096];
    while (true) {
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // The drop is queued rather than done here because it erases the Peer whose notifier
            // is signalling now; disabling the notifier stops further reads until the drop runs.
            QMetaObject::invokeMethod(this, [this, fd] { drop(fd); }, Qt::QueuedConnection);
            p.notifier->setEnabled(false);
            return;
        }
        if (n < 0)
            break;
        p.request.append(buf, static_cast<std::size_t>(n));
    }
    const std::size_t end = p.request.find('\0');
    if (end == std::string::npos) {
        if (p.request.size() > kMaxRequest) {
            p.notifier->setEnabled(false);
            QMetaObject::invokeMethod(this, [this, fd] { drop(fd); }, Qt::QueuedConnection);
        }
        return;
    }
    std::optional<std::filesystem::path> file;
    // A request that holds only the NUL means no file and is passed on as an empty optional.
    if (end > 0)
        file = std::filesystem::path(p.request.substr(0, end));
    (void)::send(fd, kTaken, sizeof kTaken - 1, MSG_NOSIGNAL);
    p.notifier->setEnabled(false);
    // Both after this handler, the sender answered first: what the request opens may hold the
    // loop in a dialog.
    QMetaObject::invokeMethod(this, [this, fd] { drop(fd); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this, file] { m_onRequest(file); }, Qt::QueuedConnection);
}

bool RunningCopy::handOver(const std::optional<std::filesystem::path>& file, std::chrono::milliseconds patience) {
    const auto path = socketPath();
    if (!path)
        return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path->c_str(), path->native().size());
    const auto until = std::chrono::steady_clock::now() + patience;
    Fd s;
    while (true) {
        s.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s.fd < 0)
            return false;
        if (::connect(s.fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            break;
        ::close(s.fd);
        s.fd = -1;
        // The running copy may not listen yet: it takes the lock before it builds its window.
        if ((errno != ENOENT && errno != ECONNREFUSED) || std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!sameUser(s.fd))
        return false;
    // The timeouts are whole seconds and at least one: a patience of 2500 ms gives 2 s, and 300 ms
    // gives 1 s.
    timeval wait{static_cast<time_t>(std::max<long long>(patience.count() / 1000, 1)), 0};
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    std::string request = file ? file->string() : std::string();
    request.push_back('\0');
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t n = ::send(s.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    char answer[sizeof kTaken - 1] = {};
    for (std::size_t got = 0; got < sizeof answer;) {
        const ssize_t n = ::recv(s.fd, answer + got, sizeof answer - got, 0);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // Only the exact bytes of kTaken count as taken; a short read or any other bytes return false.
    return std::memcmp(answer, kTaken, sizeof answer) == 0;
}

} // namespace vxo
