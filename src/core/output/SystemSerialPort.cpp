#include "output/SerialPort.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vxo {

namespace {

// The longest a frame write may wait for room in the driver's buffer; what is left after it
// counts as a pending write, so a stuck port never holds the output thread for long.
constexpr int kWriteWaitMs = 20;
constexpr int kCloseDrainSteps = 20;
constexpr useconds_t kCloseDrainStepUs = 10'000;

struct BaudPair {
    int baud;
    speed_t speed;
};
constexpr BaudPair kBauds[] = {{9600, B9600},   {19200, B19200},   {38400, B38400},
                               {57600, B57600}, {115200, B115200}, {230400, B230400}};

// Every setting the output makes was kept, parity aside.
bool sameExceptParity(const termios& kept, const termios& wanted) {
    const tcflag_t parity = PARENB | PARODD | CMSPAR;
    return cfgetospeed(&kept) == cfgetospeed(&wanted) && (kept.c_cflag & ~parity) == (wanted.c_cflag & ~parity) &&
           kept.c_iflag == wanted.c_iflag && (kept.c_oflag & OPOST) == 0 && kept.c_lflag == wanted.c_lflag;
}

int baudOf(speed_t s) {
    for (auto b : kBauds)
        if (b.speed == s)
            return b.baud;
    return 0;
}

class TermiosPort final : public SerialPort {
public:
    explicit TermiosPort(int fd) : m_fd(fd) {}
    ~TermiosPort() override {
        // close() waits for queued bytes to leave, up to the driver's closing wait (30 s by
        // default) on a port that stopped taking them: give the last frames a moment to
        // go out, then drop the rest so stopping output stays quick.
        for (int i = 0; i < kCloseDrainSteps; ++i) {
            int queued = 0;
            if (::ioctl(m_fd, TIOCOUTQ, &queued) != 0 || queued <= 0)
                break;
            ::usleep(kCloseDrainStepUs);
        }
        ::tcflush(m_fd, TCOFLUSH);
        // Exclusive use outlives the descriptor while anyone else holds the terminal open
        // (a pseudo-terminal's other side): the next opening would be refused.
        ::ioctl(m_fd, TIOCNXCL);
        ::close(m_fd);
    }

    std::expected<SerialSettings, int> settings() override {
        termios t{};
        if (tcgetattr(m_fd, &t) != 0)
            return std::unexpected(errno);
        SerialSettings s;
        s.baud = baudOf(cfgetospeed(&t));
        switch (t.c_cflag & CSIZE) {
        case CS5: s.dataBits = 5; break;
        case CS6: s.dataBits = 6; break;
        case CS7: s.dataBits = 7; break;
        default: s.dataBits = 8; break;
        }
        s.markParity = (t.c_cflag & PARENB) && (t.c_cflag & CMSPAR) && (t.c_cflag & PARODD);
        s.twoStopBits = (t.c_cflag & CSTOPB) != 0;
        return s;
    }

    std::expected<void, int> apply(const SerialSettings& s) override {
        termios t{};
        if (tcgetattr(m_fd, &t) != 0)
            return std::unexpected(errno);
        speed_t speed = B0;
        for (auto b : kBauds)
            if (b.baud == s.baud)
                speed = b.speed;
        if (speed == B0)
            return std::unexpected(EINVAL);
        // Raw bytes whatever another program left: no output processing (onlcr would send
        // 0x0A as 0D 0A), no hardware or software flow control (a port waiting for CTS or
        // XON stays dark).
        cfmakeraw(&t);
        t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST | ONLCR | OCRNL);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        t.c_cflag |= CS8 | CLOCAL | CREAD;
        if (s.markParity)
            t.c_cflag |= PARENB | CMSPAR | PARODD;
        if (s.twoStopBits)
            t.c_cflag |= CSTOPB;
        if (tcsetattr(m_fd, TCSANOW, &t) == 0)
            return {};
        const int error = errno;
        // A device without parity (a pseudo-terminal) drops PARENB; the C library then calls
        // the whole call invalid, though only when the settings were already in place, so a
        // port would open once and fail at every reopening. What the device kept decides.
        termios kept{};
        if (error != EINVAL || tcgetattr(m_fd, &kept) != 0 || !sameExceptParity(kept, t))
            return std::unexpected(error);
        return {};
    }

    SendResult write(std::span<const std::uint8_t> bytes) override {
        SendResult r;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteWaitMs);
        while (r.written < bytes.size()) {
            const ssize_t n = ::write(m_fd, bytes.data() + r.written, bytes.size() - r.written);
            if (n > 0) {
                r.written += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno != EAGAIN) {
                r.status = SendResult::Failed;
                r.error = errno;
                return r;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0) {
                r.status = SendResult::WouldBlock;
                return r;
            }
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, static_cast<int>(left));
        }
        return r;
    }

private:
    int m_fd;
};

} // namespace

int baudOfCode(std::uint16_t code) {
    switch (code) {
    case 0: return 38400;
    case 1: return 57600;
    default: return 115200;
    }
}

std::expected<std::unique_ptr<SerialPort>, int> SystemSerialPorts::open(const std::string& devicePath) {
    // Existing devices only (no O_CREAT), never our controlling terminal, never shared.
    const int fd = ::open(devicePath.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    if (!isatty(fd)) {
        ::close(fd);
        return std::unexpected(ENOTTY);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(e);
    }
    return std::make_unique<TermiosPort>(fd);
}

} // namespace vxo
