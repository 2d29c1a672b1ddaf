/*
 * Tests OutputPorts against recording fakes for serial ports, the FTDI driver, a multicast sender
 * and error events. OutputPorts opens one device per universe of an output snapshot and sends
 * channel buffers to it. A Rig builds the fakes, the device bundle and the ports in dependency
 * order. plan and snapshotOf describe the universes, and sendAll fills, sends, drains and flushes
 * every universe for one cell. Each test opens a snapshot, sends cells, and compares the logged
 * calls, the bytes written, the datagrams and the posted errors. The last two tests swap in a
 * gated serial fake that holds a write on its writer thread.
 */
#include "RecordingDevices.h"

#include "output/OutputPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace vxo;
using namespace vxo::testing;
using namespace std::chrono_literals;

namespace {

// Members are built in declaration order. The log therefore exists before the fakes that keep a
// reference to it, and the devices and slots exist before the ports that use them.
struct Rig {
    CallLog log;
    RecordingSerialPorts serial{log};
    RecordingFtdiDriver ftdi{log};
    RecordingSender udp;
    RecordingEvents events;
    std::vector<int> sleeps;
    // The path function turns a COM number into "/dev/fake" plus the number, so COM 3 opens
    // "/dev/fake3". The sleep function only records the milliseconds asked for, so tests can check
    // pauses without waiting.
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t n) { return "/dev/fake" + std::to_string(n); },
                          Cid{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                          [this](int ms) { sleeps.push_back(ms); }};
    ErrorSlots slots{events};
    OutputTrace trace;
    OutputPorts ports{devices, slots, trace};
};

// The channel count sets the number of slots, so plan(..., 3) gives a universe of three default
// slots.
UniversePlan plan(std::uint32_t universe, TransportCode t, Protocol p, std::size_t channels,
                  std::uint32_t com = 0, std::string serial = {}, bool multi = false) {
    UniversePlan u;
    u.universe = universe;
    u.transport = t;
    u.protocol = p;
    u.comPort = com;
    u.serialNumber = std::move(serial);
    u.multiDmx = multi;
    u.slots.resize(channels);
    return u;
}

std::shared_ptr<OutputSnapshot> snapshotOf(std::vector<UniversePlan> universes) {
    auto s = std::make_shared<OutputSnapshot>();
    s->universes = std::move(universes);
    s->readyForTransmission = true;
    // This is the only port table entry, so a plan naming any other COM number finds no port
    // settings when opened.
    s->comPorts.add({1, 1, 1, 1, 3}); // COM3: 57600, mark parity, two stop bits
    return s;
}

// Each device's writer is drained before the next universe goes: the log then holds the
// conversations in slot order, every frame written.
void sendAll(Rig& r, std::uint32_t cell, CellSource src, std::uint8_t value = 0x42) {
    for (std::size_t i = 0; i < r.ports.snapshot()->universes.size(); ++i) {
        auto b = r.ports.channelBuffer(i);
        std::fill(b.begin(), b.end(), value);
        r.ports.send(i, b, cell, src);
        // Each drain is bounded to ten seconds, so a writer that never finishes fails the test
        // instead of hanging it.
        ASSERT_TRUE(r.ports.drain(std::chrono::steady_clock::now() + 10s));
    }
    // The flush comes once, after every universe of the cell has been sent with the same source.
    r.ports.flush(src);
}

} // namespace

TEST(OutputPorts, SerialSettingsAreAppliedAtEveryOpeningEvenWhenTheyMatch) {
    // Speed and framing may match while another program left output processing or flow
    // control on: applying sets raw mode too.
    for (bool alreadyRight : {false, true}) {
        Rig r;
        if (alreadyRight)
            r.serial.current = {57600, 8, true, true};
        ASSERT_TRUE(r.ports.open(snapshotOf({plan(1, TransportCode::Com, Protocol::Renard, 3, 3)})));
        const std::vector<std::string> expected = {"open /dev/fake3", "apply /dev/fake3 57600 mark 2"};
        EXPECT_EQ(r.log.calls, expected);
        // The frame is checked after the apply call, which shows the port still takes writes once
        // its settings are applied.
        sendAll(r, 0, CellSource::Editor, 0x7E);
        EXPECT_EQ(r.log.writes["/dev/fake3"].back(), (Bytes{0x7E, 0x80, 0x7F, 0x30, 0x7F, 0x30, 0x7F, 0x30}));
    }
}

TEST(OutputPorts, OpeningFailuresPostTheirMessageAndTheOtherUniversesStillOpen) {
    const struct {
        const char* name;
        std::vector<UniversePlan> universes;
        std::string expected;
    } cases[] = {
        {"unknown COM port",
         {plan(1, TransportCode::Com, Protocol::Renard, 3, 9),
          plan(2, TransportCode::UsbDmx, Protocol::Lynx, 3, 0, "ABC")},
         "Failed Acquiring COM Port 9 Pointer"},
        {"device missing",
         {plan(1, TransportCode::Com, Protocol::NonRenardDmx, 3, 3)},
         "Opening COM Port 3 failed with error 2"},
        {"usb serial short",
         {plan(1, TransportCode::UsbDmx, Protocol::EnttecPro, 3, 0, "AB")},
         "USB DMX Serial Number Missing - AB"},
        {"usb absent",
         {plan(1, TransportCode::UsbDmx, Protocol::PixelNet, 3, 0, "GONE")},
         "Opening DMX Device - Serial Number GONE - failed with error 2"},
        {"renard usb short",
         {plan(1, TransportCode::Com, Protocol::RenardUsb, 3, 3, "X")},
         "RENARD USB Serial Number Missing - X"},
    };
    // Every case gets a fresh Rig in which /dev/fake3 fails with error 2 and serial GONE is
    // absent, so each expected message comes from exactly one fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r;
        r.serial.missing["/dev/fake3"] = 2;
        r.ftdi.absent["GONE"] = 1;
        // Opening returns false when any universe fails, yet exactly one error is posted.
        EXPECT_FALSE(r.ports.open(snapshotOf(c.universes)));
        ASSERT_EQ(r.events.errors.size(), 1u);
        EXPECT_EQ(r.events.errors[0], c.expected);
        // Only the first case has two universes. The log must show that the USB universe with
        // serial ABC was still reached after COM 9 failed.
        if (c.universes.size() > 1) {
            const bool opened = std::ranges::any_of(
                r.log.calls, [](const std::string& call) { return call.find("ABC") != std::string::npos; });
            EXPECT_TRUE(opened) << "the universe after the failure stayed closed";
        }
    }
    // A snapshot not ready for transmission is refused before any device is touched, so the log
    // stays empty.
    Rig notReady;
    auto s = snapshotOf({plan(1, TransportCode::Ethernet, Protocol::E131, 3)});
    s->readyForTransmission = false;
    EXPECT_FALSE(notReady.ports.open(s));
    EXPECT_TRUE(notReady.log.calls.empty());
}

TEST(OutputPorts, FtdiConversationsPerProtocol) {
    Rig r;
    ASSERT_TRUE(r.ports.open(snapshotOf({plan(1, TransportCode::UsbDmx, Protocol::EnttecOpen, 2, 0, "OPEN"),
                                         plan(2, TransportCode::UsbDmx, Protocol::EnttecPro, 2, 0, "PRO"),
                                         plan(3, TransportCode::UsbDmx, Protocol::DIYBlinky, 2, 0, "DIY"),
                                         plan(4, TransportCode::Com, Protocol::RenardUsb, 2, 3, "REN")})));
    // The opening calls are cleared so that only the conversations made while sending are
    // compared.
    r.log.calls.clear();
    sendAll(r, 5, CellSource::Editor, 9);
    // The Enttec Open universe runs its setup calls and a break on and off before its 3-byte
    // frame. The other protocols only write.
    const std::vector<std::string> expected = {
        "OPEN reset", "OPEN divisor 12", "OPEN data 8 2 0", "OPEN flow none", "OPEN clr rts", "OPEN purge tx",
        "OPEN purge rx", "OPEN break on", "OPEN break off", "OPEN write 3",
        "PRO write 4", "PRO write 4",
        "DIY write 4", "DIY write 3",
        "REN write 4"};
    EXPECT_EQ(r.log.calls, expected);
    // The Pro header holds the length 3, low byte first, for the start code 0 plus two channels.
    // The data write then ends with 0xE7.
    EXPECT_EQ(r.log.writes["PRO"], (std::vector<Bytes>{{0x7E, 0x06, 3, 0}, {0, 9, 9, 0xE7}}));
    // DIYBlinky uses the same header as Pro, but its data has no trailing byte.
    EXPECT_EQ(r.log.writes["DIY"], (std::vector<Bytes>{{0x7E, 0x06, 3, 0}, {0, 9, 9}}));
    // Enttec Open writes only the start code and the channel values.
    EXPECT_EQ(r.log.writes["OPEN"], (std::vector<Bytes>{{0, 9, 9}}));
}

TEST(OutputPorts, FtdiFailuresAreReportedOncePerRunInAShowAndOutputGoesOn) {
    for (CellSource src : {CellSource::Show, CellSource::Editor}) {
        Rig r;
        // With three channels the Pro data write is 5 bytes (start code, three channels, end
        // byte), so only the 4-byte header write fails.
        r.ftdi.failing["write 4"] = 4; // the Pro header write
        ASSERT_TRUE(r.ports.open(snapshotOf({plan(1, TransportCode::UsbDmx, Protocol::EnttecPro, 3, 0, "PRO"),
                                             plan(2, TransportCode::Ethernet, Protocol::E131, 3)})));
        // Three cells mean three failed headers.
        for (std::uint32_t cell = 0; cell < 3; ++cell)
            sendAll(r, cell, src);
        const std::vector<std::string> once = {"FTDI DLL PRO Error Header - Rest Ignored"};
        // In a show the three failures yield a single report, and in the editor none at all.
        EXPECT_EQ(r.events.errors, src == CellSource::Show ? once : std::vector<std::string>{});
        // The E1.31 universe after the failing one still sends a datagram in each of the three
        // cells.
        EXPECT_EQ(r.udp.sent.size(), 3u);
        // A new run reports again.
        r.ports.close();
        ASSERT_TRUE(
            r.ports.open(snapshotOf({plan(1, TransportCode::UsbDmx, Protocol::EnttecPro, 3, 0, "PRO")})));
        sendAll(r, 0, src);
        EXPECT_EQ(r.events.errors.size(), src == CellSource::Show ? 2u : 0u);
    }
}

TEST(OutputPorts, E131SubUniversesSequenceNumbersAndStreamTermination) {
    Rig r;
    // Universe 258 is 0x0102, and its 1100 channels split as 512 + 512 + 76 over sub-universes
    // 258, 259 and 260, which have high byte 1 and low bytes 2, 3 and 4.
    ASSERT_TRUE(
        r.ports.open(snapshotOf({plan(258, TransportCode::Ethernet, Protocol::E131, 1100, 0, {}, true),
                                 plan(7, TransportCode::Ethernet, Protocol::E131, 3)})));
    for (std::uint32_t cell = 0; cell < 2; ++cell)
        sendAll(r, cell, CellSource::Editor, static_cast<std::uint8_t>(cell + 1));
    r.ports.close();
    // Each round has four datagrams (three sub-universes plus universe 7). There are two data
    // rounds from the two cells, then three termination rounds from close.
    ASSERT_EQ(r.udp.sent.size(), 4u * 5u);
    const struct {
        std::uint8_t hi, lo;
        std::size_t size;
    } dest[] = {{1, 2, 638}, {1, 3, 638}, {1, 4, 126 + 76}, {0, 7, 129}};
    for (std::size_t i = 0; i < r.udp.sent.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& d = r.udp.sent[i];
        const auto& want = dest[i % 4];
        const std::size_t round = i / 4;
        // Each sub-universe goes to multicast group 239.255.high.low on the E1.31 port 5568.
        EXPECT_EQ(d.to.address, (std::array<std::uint8_t, 4>{239, 255, want.hi, want.lo}));
        EXPECT_EQ(d.to.port, 5568);
        ASSERT_EQ(d.bytes.size(), want.size);
        EXPECT_EQ(d.bytes[113], want.hi);
        EXPECT_EQ(d.bytes[114], want.lo);
        // Each sub-universe counts its own sequence from 0, so the round index equals the sequence
        // byte.
        EXPECT_EQ(d.bytes[111], round) << "sequence number per sub-universe";
        // The termination rounds carry option 0x40, the E1.31 stream-terminated flag.
        EXPECT_EQ(d.bytes[112], round < 2 ? 0 : 0x40);
        // Offset 22 is the first byte of the CID that the Rig passes to the devices, which starts
        // with 1.
        EXPECT_EQ(d.bytes[22], 1) << "the installation's CID";
        if (round < 2) {
            // Data rounds fill every slot with cell + 1, so the last byte of round 0 is 1 and of
            // round 1 is 2.
            EXPECT_EQ(d.bytes.back(), round + 1);
        }
    }
    // Close paused twice for 25 ms, through the Rig's recording sleep, around its three
    // termination rounds.
    EXPECT_EQ(r.sleeps, (std::vector<int>{25, 25}));
    // Closing deactivates the sender.
    EXPECT_FALSE(r.udp.active());
}

TEST(OutputPorts, MulticastErrorsReportedOnceWouldBlockOnlyCounted) {
    Rig r;
    ASSERT_TRUE(r.ports.open(snapshotOf({plan(1, TransportCode::Ethernet, Protocol::E131, 3),
                                         plan(2, TransportCode::Ethernet, Protocol::E131, 3)})));
    // The first datagram of cell 0, universe 1's, would block. It is dropped and not reported.
    r.udp.failStatus = SendResult::WouldBlock;
    r.udp.failures = 1;
    sendAll(r, 0, CellSource::Editor);
    EXPECT_TRUE(r.events.errors.empty());
    ASSERT_EQ(r.udp.sent.size(), 1u);
    EXPECT_EQ(r.udp.sent[0].bytes[114], 2) << "the universe after the blocked one still goes";
    // In cell 1 both universes fail, and in cell 2 universe 1 fails while universe 2 goes. That
    // makes three failures but only one message, carrying the fake's code 101.
    r.udp.failStatus = SendResult::Failed;
    r.udp.failures = 3;
    sendAll(r, 1, CellSource::Editor);
    sendAll(r, 2, CellSource::Editor);
    EXPECT_EQ(r.events.errors, (std::vector<std::string>{"MCast Send Error of 101 - Rest Ignored"}));
    // Sequence numbers count datagrams that went out.
    EXPECT_EQ(r.udp.sent.back().bytes[111], 1);

    Rig noSocket;
    // Activating the sender fails with 13. The opening must still succeed and post one message
    // naming the group for universe 1 and the NIC.
    noSocket.udp.activateError = 13;
    auto s = snapshotOf({plan(1, TransportCode::Ethernet, Protocol::E131, 3)});
    // The NIC is what the sender receives as its local address.
    s->nic = "192.168.7.7";
    EXPECT_TRUE(noSocket.ports.open(s)) << "sender failures do not fail the opening";
    EXPECT_EQ(noSocket.udp.localAddress, "192.168.7.7");
    EXPECT_EQ(noSocket.events.errors,
              (std::vector<std::string>{"Error 13 SetActive - Mcast - IP 239.255.0.1, Local NIC = 192.168.7.7"}));
    sendAll(noSocket, 0, CellSource::Editor);
    // With no active sender, no datagram is recorded.
    EXPECT_TRUE(noSocket.udp.sent.empty());
}

namespace {

// A serial port whose writes hold until the test opens the gate (or a bound runs out, so that
// a writer on the sending thread fails the test rather than hanging it).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Set by release. Writes wait on this flag.
    bool open = false;
    // Counts writes that have started, so a test can wait until a write is being held.
    int entered = 0;
    // Set by the port's destructor, which shows that the writer has released the port.
    bool portGone = false;
    std::vector<Bytes> writes;

    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    // The wait is bounded to ten seconds and returns the predicate's last value, so a timeout
    // gives false.
    template <typename P> bool waitFor(P done) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 10s, done);
    }
};

class GatedPort final : public SerialPort {
public:
    explicit GatedPort(Gate& g) : m_gate(g) {}
    // The flag is set under the gate's lock and waiters are notified, so a waitFor on portGone
    // wakes when the port is destroyed.
    ~GatedPort() override {
        std::lock_guard lock(m_gate.mutex);
        m_gate.portGone = true;
        m_gate.changed.notify_all();
    }
    std::expected<SerialSettings, int> settings() override { return SerialSettings{}; }
    std::expected<void, int> apply(const SerialSettings&) override { return {}; }
    SendResult write(std::span<const std::uint8_t> b) override {
        std::unique_lock lock(m_gate.mutex);
        ++m_gate.entered;
        m_gate.changed.notify_all();
        // The hold is bounded to five seconds, so a gate that is never opened still lets the write
        // finish.
        m_gate.changed.wait_for(lock, 5s, [&] { return m_gate.open; });
        m_gate.writes.emplace_back(b.begin(), b.end());
        // Every write reports failure with code 5 after its bytes are recorded, so the tests also
        // show how such failures are reported.
        return {SendResult::Failed, 5, 0};
    }

private:
    Gate& m_gate;
};

struct GatedPorts final : SerialPorts {
    Gate gate;
    std::expected<std::unique_ptr<SerialPort>, int> open(const std::string&) override {
        // Every open succeeds with a port on the same gate, and the gate lives as long as this
        // object.
        return std::make_unique<GatedPort>(gate);
    }
};

} // namespace

TEST(OutputPorts, AStalledSerialPortHoldsUpOnlyItsOwnUniverseAndSkipsTheCellsItMissed) {
    Rig r;
    GatedPorts stalled;
    // Only the serial ports differ from the Rig's; FTDI, sender, path, CID and sleep are reused.
    OutputDevices gated{stalled, r.ftdi, r.udp, r.devices.comPath, r.devices.cid, r.devices.sleep};
    OutputPorts ports(gated, r.slots, r.trace);
    ASSERT_TRUE(ports.open(snapshotOf({plan(1, TransportCode::Com, Protocol::NonRenardDmx, 3, 3),
                                       plan(2, TransportCode::Ethernet, Protocol::E131, 3)})));
    // Each cell sends both universes with value c + 1 and flushes, but does not drain, so the
    // serial writer may fall behind.
    const auto cell = [&](std::uint32_t c) {
        for (std::size_t i = 0; i < 2; ++i) {
            auto b = ports.channelBuffer(i);
            std::fill(b.begin(), b.end(), static_cast<std::uint8_t>(c + 1));
            ports.send(i, b, c, CellSource::Show);
        }
        ports.flush(CellSource::Show);
    };
    cell(0);
    // The writer is now inside cell 0's write and blocked on the gate.
    ASSERT_TRUE(stalled.gate.waitFor([&] { return stalled.gate.entered == 1; }));
    // The port holds cell 0's write; the E1.31 universe goes on cell by cell.
    for (std::uint32_t c = 1; c <= 3; ++c)
        cell(c);
    {
        std::lock_guard lock(stalled.gate.mutex);
        // All four cells reached the E1.31 universe while the serial write was held.
        EXPECT_EQ(r.udp.sent.size(), 4u);
        EXPECT_TRUE(stalled.gate.writes.empty()) << "the stalled write held up the sending thread";
    }
    stalled.gate.release();
    // Once released, the writer finishes cell 0 and then takes only the newest buffered frame,
    // cell 3 with value 4.
    ASSERT_TRUE(ports.drain(std::chrono::steady_clock::now() + 10s));
    // Cells 1 and 2 were stale before the port could take them: the newest frame went next,
    // its bytes as a frame of its own.
    EXPECT_EQ(stalled.gate.writes, (std::vector<Bytes>{{1, 1, 1}, {4, 4, 4}}));
    ports.close();
    EXPECT_EQ(r.events.errors, std::vector<std::string>{}) << "a failed non-Renard write in a show is only traced";
}

TEST(OutputPorts, ClosingLeavesADeviceThatNeverReturnsBehindAndHearsNothingMoreFromIt) {
    Rig r;
    // The gated ports are declared outside the inner scope, so the gate outlives OutputPorts while
    // the writer thread is still blocked on it.
    GatedPorts stalled;
    OutputDevices gated{stalled, r.ftdi, r.udp, r.devices.comPath, r.devices.cid, r.devices.sleep, 20ms};
    {
        OutputPorts ports(gated, r.slots, r.trace);
        ASSERT_TRUE(ports.open(snapshotOf({plan(1, TransportCode::Com, Protocol::Renard, 3, 3)})));
        auto b = ports.channelBuffer(0);
        ports.send(0, b, 0, CellSource::Editor);
        ASSERT_TRUE(stalled.gate.waitFor([&] { return stalled.gate.entered == 1; }));
        // The 20 ms drain deadline passes while the write is held, so drain returns false.
        EXPECT_FALSE(ports.drain(std::chrono::steady_clock::now() + 20ms));
        ports.close(); // returns with the write still held
        EXPECT_FALSE(ports.isOpen());
        std::lock_guard lock(stalled.gate.mutex);
        // The port has not been destroyed, because the writer thread still holds it in its write.
        EXPECT_FALSE(stalled.gate.portGone);
    }
    // The gate opens only after OutputPorts has been destroyed.
    stalled.gate.release();
    // The thread finishes the write alone and closes the port; its failure is told to no one.
    ASSERT_TRUE(stalled.gate.waitFor([&] { return stalled.gate.portGone; }));
    EXPECT_EQ(stalled.gate.writes.size(), 1u);
    // The write's failure, code 5, reaches no event sink.
    EXPECT_TRUE(r.events.errors.empty());
}
