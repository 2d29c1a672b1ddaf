/*
 * Exercises the output transports against real operating-system endpoints instead of recorded
 * doubles: a pseudo-terminal stands in for a serial adapter, and UDP sockets on loopback receive
 * what the sender emits. The serial tests drive SystemSerialPorts directly, then go through
 * OutputPorts with the PtyOutput fixture, which maps COM3 to the pseudo-terminal. That lets line
 * settings, raw mode, reopening and a blocked writer be read back from the other side. The UDP
 * tests cover unicast and batched sends, then multicast E1.31 output, which reruns this same
 * binary inside a private network namespace when one can be made. A last test covers the persisted
 * installation CID and the COM device path settings.
 */
#include "RecordingDevices.h"

#include "kit/MulticastSender.h"
#include "output/OutputPorts.h"
#include "output/OutputSettings.h"
#include "output/SerialPort.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

using namespace vxo;
using namespace vxo::testing;

namespace {

// A pseudo-terminal pair: the code under test opens the slave by its path, and the test reads what
// was written from the master and inspects line settings through the slave descriptor.
struct Pty {
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[128];
        // When openpty fails, path stays empty, so every test that uses a Pty asserts a non-empty
        // path before going on.
        if (openpty(&master, &slave, name, nullptr, nullptr) == 0)
            path = name;
    }
    ~Pty() {
        ::close(master);
        ::close(slave);
    }
    // Gathers at least want bytes from the master if they arrive in time, but can return more,
    // since each read takes up to 256 bytes. It returns fewer on timeout, which makes the
    // comparison in the caller fail instead of hanging.
    Bytes readMaster(std::size_t want) const {
        Bytes out;
        // At most 50 polls of 100 ms each, so a frame that never comes costs about five seconds;
        // the loop ends early once want bytes are in.
        for (int tries = 0; tries < 50 && out.size() < want; ++tries) {
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            std::uint8_t buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n > 0)
                out.insert(out.end(), buf, buf + n);
        }
        return out;
    }
};

// A UDP receiver on a socket of its own, bound to the address given.
struct Receiver {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::uint16_t port = 0;
    // A bindPort of 0 lets the kernel pick a free port; SO_REUSEADDR is set before the bind so a
    // fixed port such as the E1.31 one can be bound.
    explicit Receiver(const char* address, std::uint16_t bindPort = 0) {
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(bindPort);
        inet_pton(AF_INET, address, &a.sin_addr);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        // Reads the address back after bind so port holds the kernel-chosen number when bindPort
        // was 0.
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd); }
    // Joins the multicast group on the loopback interface, the only one the namespace test relies
    // on; returns false if the kernel refuses the membership.
    bool join(const char* group) const {
        ip_mreq m{};
        inet_pton(AF_INET, group, &m.imr_multiaddr);
        m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    // Waits up to one second for a datagram; gives nullopt on timeout or a failed recv, so a
    // missing packet fails the comparison rather than blocking.
    std::optional<Bytes> next() const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 1000) <= 0)
            return std::nullopt;
        std::uint8_t buf[2048];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n < 0 ? std::nullopt : std::optional(Bytes(buf, buf + n));
    }
};

// The running test binary's own path, so the multicast test can start itself again inside a
// network namespace.
std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

} // namespace

TEST(SerialPort, PseudoTerminalGetsTheLineSettingsAndTheBytes) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    SystemSerialPorts ports;
    auto port = ports.open(pty.path);
    ASSERT_TRUE(port.has_value()) << port.error();
    // The first handle from open is still alive, so a second open of the same path must be
    // refused.
    EXPECT_FALSE(ports.open(pty.path).has_value()) << "a port is not shared";

    // Each case pairs wanted settings with the termios speed constant expected back; the three
    // cases vary the baud and both boolean settings, so each bit is seen both set and cleared.
    const struct {
        SerialSettings s;
        speed_t speed;
    } cases[] = {{{57600, 8, true, true}, B57600}, {{38400, 8, false, false}, B38400}, {{115200, 8, true, false}, B115200}};
    for (const auto& c : cases) {
        ASSERT_TRUE((*port)->apply(c.s).has_value());
        termios t{};
        // The settings are read through the slave descriptor, independent of the handle the port
        // holds.
        ASSERT_EQ(tcgetattr(pty.slave, &t), 0);
        EXPECT_EQ(cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.s.twoStopBits);
        // Mark parity is CMSPAR with PARODD; a pseudo-terminal clears PARENB itself, so only
        // the other two bits can be read back here.
        const tcflag_t mark = CMSPAR | PARODD;
        EXPECT_EQ(t.c_cflag & mark, c.s.markParity ? mark : 0);
        // settings() reads the line back from the device; markParity is not compared because the
        // pseudo-terminal drops the parity enable bit.
        const SerialSettings read = (*port)->settings().value();
        EXPECT_EQ(read.baud, c.s.baud);
        EXPECT_EQ(read.dataBits, 8);
        EXPECT_EQ(read.twoStopBits, c.s.twoStopBits);
    }
    const Bytes frame = {0x7E, 0x80, 0x0A, 0x7F, 0x2F, 0x00, 0xFF};
    const SendResult r = (*port)->write(frame);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.written, frame.size());
    // The master sees exactly the bytes written, so no byte of the frame was translated or held
    // back.
    EXPECT_EQ(pty.readMaster(frame.size()), frame);

    test::TempDir dir;
    std::ofstream(dir / "plain") << "x";
    // open reports the errno value: a regular file is not a terminal (ENOTTY), and a path that
    // does not exist gives ENOENT.
    EXPECT_EQ(ports.open((dir / "plain").string()).error(), ENOTTY);
    EXPECT_EQ(ports.open((dir / "absent").string()).error(), ENOENT);
}

// Output ports over real serial ports: pseudo-terminals named as COM3.
struct PtyOutput {
    Pty pty;
    CallLog log;
    SystemSerialPorts serial;
    RecordingFtdiDriver ftdi{log};
    RecordingSender udp;
    RecordingEvents events;
    // Every COM number resolves to the pseudo-terminal's path, so the COM3 universe opened below
    // writes into it.
    OutputDevices devices{serial, ftdi, udp, [this](std::uint32_t) { return pty.path; }, Cid{}, [](int) {}};
    ErrorSlots slots{events};
    OutputTrace trace;
    OutputPorts ports{devices, slots, trace};

    // A fresh snapshot, as each song of a show brings: one COM3 universe.
    bool open(Protocol protocol, std::size_t channels, ComPort port) {
        // Builds a fresh snapshot holding one COM3 universe with the given protocol and channel
        // count; portNumber and inUse are overwritten, so callers only choose the other ComPort
        // fields.
        auto s = std::make_shared<OutputSnapshot>();
        s->readyForTransmission = true;
        port.portNumber = 3;
        port.inUse = 1;
        s->comPorts.add(port);
        UniversePlan u;
        u.universe = 1;
        u.transport = TransportCode::Com;
        u.protocol = protocol;
        u.comPort = 3;
        u.slots.resize(channels);
        s->universes = {u};
        return ports.open(s);
    }
    void send(const Bytes& channels) {
        // Fills universe 0's channel buffer from the front with the given bytes and sends it as a
        // show cell; a 512-channel universe given 512 bytes is filled completely.
        auto b = ports.channelBuffer(0);
        std::copy(channels.begin(), channels.end(), b.begin());
        ports.send(0, b, 0, CellSource::Show);
        // The port's writer thread has written the frame (and told what it met) on return.
        EXPECT_TRUE(ports.drain(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
};

TEST(SerialPort, RawModeWhateverAnotherProgramLeftOnThePort) {
    PtyOutput o;
    ASSERT_FALSE(o.pty.path.empty());
    // Output processing and both flow controls on, at the speed and framing the universe wants
    // (57600, 8 bits, no parity, one stop bit), so nothing else would make the port be set.
    termios t{};
    ASSERT_EQ(tcgetattr(o.pty.slave, &t), 0);
    cfsetispeed(&t, B57600);
    cfsetospeed(&t, B57600);
    // Turns on newline translation and software and hardware flow control while leaving speed and
    // framing as the universe wants, so only the raw-mode requirement can make the port
    // reconfigure the line.
    t.c_oflag |= OPOST | ONLCR;
    t.c_iflag |= IXON | IXOFF;
    t.c_cflag = (t.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB)) | CS8 | CRTSCTS;
    ASSERT_EQ(tcsetattr(o.pty.slave, TCSANOW, &t), 0);

    ASSERT_TRUE(o.open(Protocol::NonRenardDmx, 4, {0, 1, 0, 0, 0}));
    const Bytes channels = {0x0A, 0x41, 0x0D, 0x0A};
    o.send(channels);
    // With ONLCR still active, 0x0A would go out as two bytes and the four-byte read would not
    // match.
    EXPECT_EQ(o.pty.readMaster(channels.size()), channels) << "0x0A went out as one byte";
    ASSERT_EQ(tcgetattr(o.pty.slave, &t), 0);
    // After opening, output processing and every flow control bit are cleared, and no error was
    // reported for the change.
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_TRUE(o.events.errors.empty());
}

TEST(SerialPort, APortTheLastSongClosedOpensAgain) {
    // Renard at mark parity and two stop bits: a pseudo-terminal cannot keep parity, so the
    // settings read back differ from the wanted ones at every opening.
    PtyOutput o;
    ASSERT_FALSE(o.pty.path.empty());
    // Three open, send, close rounds on the same fixture; the song number in the last channel
    // tells each round's frame apart.
    for (int song = 0; song < 3; ++song) {
        SCOPED_TRACE(song);
        ASSERT_TRUE(o.open(Protocol::Renard, 3, {0, 1, 1, 1, 0})) << (o.events.errors.empty() ? "" : o.events.errors[0]);
        o.send({0x10, 0x7E, static_cast<std::uint8_t>(song)});
        // Three channel bytes come out as six: two leading bytes, 0x10 unchanged, the 0x7E channel
        // as the pair 0x7F 0x30, then the song number.
        EXPECT_EQ(o.pty.readMaster(6), (Bytes{0x7E, 0x80, 0x10, 0x7F, 0x30, static_cast<std::uint8_t>(song)}));
        // Closing releases the device, so the next round's open of the same path must succeed
        // rather than be refused as shared.
        o.ports.close();
    }
    EXPECT_TRUE(o.events.errors.empty());
}

TEST(SerialPort, AStuckPortIsReportedOnceAndOutputGoesOn) {
    // Nobody reads the other side: the terminal's buffer fills and writes stop being taken.
    PtyOutput o;
    ASSERT_FALSE(o.pty.path.empty());
    ASSERT_TRUE(o.open(Protocol::NonRenardDmx, 512, {0, 2, 0, 0, 0}));
    const Bytes frame(512, 0x55);
    // Sends at most 400 full frames, stopping at the first reported error; each send drains, so
    // the error is seen as soon as the writer meets the full buffer.
    for (int cell = 0; cell < 400 && o.events.errors.empty(); ++cell)
        o.send(frame);
    ASSERT_EQ(o.events.errors.size(), 1u) << "the buffer never filled";
    EXPECT_EQ(o.events.errors[0],
              "COM Port 3 Write Blocked - Frames Dropped - Check the Cable and Flow Control - Rest Ignored");
    // Further sends on the same opening are dropped without a second report.
    for (int cell = 0; cell < 5; ++cell)
        o.send(frame);
    EXPECT_EQ(o.events.errors.size(), 1u) << "told once per opening";
}

TEST(UdpSender, UnicastToLoopbackOneByOneAndBatched) {
    Receiver rx("127.0.0.1");
    auto sender = makeUdpSender();
    // The sender must be activated on a local address before it can send; activate returns a value
    // only on success.
    ASSERT_TRUE(sender->activate("127.0.0.1").has_value());
    const Ipv4Endpoint to{{127, 0, 0, 1}, rx.port};
    const Bytes a = {1, 2, 3}, b = {4}, c(638, 9);
    EXPECT_TRUE(sender->send(to, a).ok());
    const Datagram batch[] = {{to, b}, {to, c}};
    // sendBatch reports in first how many datagrams went out; here both did, and the 638-byte one
    // matches the size of a full E1.31 packet.
    EXPECT_EQ(sender->sendBatch(batch).first, 2u);
    EXPECT_EQ(rx.next(), a);
    EXPECT_EQ(rx.next(), b);
    EXPECT_EQ(rx.next(), c);
    // After deactivate a send reports Failed, and activate rejects text that is not an IPv4
    // address.
    sender->deactivate();
    EXPECT_EQ(sender->send(to, a).status, SendResult::Failed);
    EXPECT_FALSE(sender->activate("not an address").has_value());
}

TEST(UdpSender, MulticastReachesGroupMembersInOwnNetworkNamespace) {
    // The outer run only spawns and judges the inner run; the assertions below run only in the
    // copy started inside its own network namespace.
    if (!test::insideOwnNetNamespace()) {
        if (!test::namespacesAllowed())
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted): multicast not tested";
        // Reruns just this test by name in a new namespace; an inner skip is passed on as a skip,
        // and any other non-zero status fails with the inner output.
        const auto inner = test::runInNetNamespace(selfPath(), "UdpSender.MulticastReachesGroupMembersInOwnNetworkNamespace");
        if (inner.skipped())
            GTEST_SKIP() << inner.output;
        EXPECT_EQ(inner.status, 0) << inner.output;
        return;
    }
    // Inside the namespace: the real sender through the ports of an E1.31 universe.
    Receiver rx("0.0.0.0", kE131Port);
    ASSERT_TRUE(rx.join("239.255.1.2"));
    CallLog log;
    RecordingSerialPorts serial(log);
    RecordingFtdiDriver ftdi(log);
    auto udp = makeUdpSender();
    RecordingEvents events;
    ErrorSlots slots(events);
    OutputTrace trace;
    MemorySettings settings;
    // No COM path function is given, as this universe is Ethernet; the CID comes from the
    // in-memory settings.
    OutputDevices devices{serial, ftdi, *udp, {}, installationCid(settings), [](int) {}};
    OutputPorts ports(devices, slots, trace);
    auto s = std::make_shared<OutputSnapshot>();
    s->readyForTransmission = true;
    UniversePlan u;
    u.universe = 258;
    u.transport = TransportCode::Ethernet;
    u.protocol = Protocol::E131;
    u.slots.resize(512);
    s->universes = {u};
    ASSERT_TRUE(ports.open(s));
    auto bytes = ports.channelBuffer(0);
    std::fill(bytes.begin(), bytes.end(), 0x55);
    ports.send(0, bytes, 0, CellSource::Editor);
    // An editor cell is sent, then flushed for the same source before close, so the data packet is
    // out before any closing ones.
    ports.flush(CellSource::Editor);
    ports.close();
    const auto first = rx.next();
    ASSERT_TRUE(first.has_value());
    // 638 bytes are the 126-byte E1.31 header plus 512 slots, so byte 637 is the last channel,
    // filled with 0x55.
    EXPECT_EQ(first->size(), 638u);
    EXPECT_EQ((*first)[637], 0x55);
    // Closing sends three more packets; byte 111 counts 1, 2, 3 across them and byte 112 is 0x40
    // in each.
    for (int i = 1; i <= 3; ++i) {
        const auto closing = rx.next();
        ASSERT_TRUE(closing.has_value());
        EXPECT_EQ((*closing)[111], i);
        EXPECT_EQ((*closing)[112], 0x40);
    }
    EXPECT_TRUE(events.errors.empty());
}

TEST(OutputSettings, CidIsMadeOnceAndKeptComPathsMap) {
    test::TempDir dir;
    Cid first;
    {
        FileSettings settings(dir / kSettingsFileName);
        first = installationCid(settings);
        // The CID must be a random version 4 UUID: the high nibble of byte 6 is 4 and the top two
        // bits of byte 8 are 10, the RFC 4122 variant.
        EXPECT_EQ(first[6] >> 4, 4) << "version 4 UUID";
        EXPECT_EQ(first[8] & 0xC0, 0x80);
        EXPECT_EQ(installationCid(settings), first);
    }
    FileSettings reread(dir / kSettingsFileName);
    EXPECT_EQ(installationCid(reread), first) << "kept across runs";
    MemorySettings other;
    EXPECT_NE(installationCid(other), first) << "another installation has its own";
    EXPECT_EQ(parseCid(cidText(first)), first);
    EXPECT_FALSE(parseCid("not-a-uuid").has_value());

    // With nothing stored, COM n maps to /dev/ttyUSB(n−1): COM1 gives ttyUSB0 and COM4 gives
    // ttyUSB3.
    EXPECT_EQ(comDevicePath(reread, 1), "/dev/ttyUSB0");
    EXPECT_EQ(comDevicePath(reread, 4), "/dev/ttyUSB3");
    setComDevicePath(reread, 4, "/dev/ttyS9");
    // A fresh FileSettings on the same file sees the stored path, so setComDevicePath writes
    // through to the file.
    EXPECT_EQ(comDevicePath(FileSettings(dir / kSettingsFileName), 4), "/dev/ttyS9");
}
