// The window's "OutPut Sequence" switch over the real output engine: the lights go out over
// E1.31 while the song plays (inside a network namespace of the test's own), and a port that
// cannot be opened is told in a message box.
#include "output/LiveOutput.h"
#include "grid/EffectOperations.h"
#include "FrameFixture.h"
#include "output/AdapterDialogs.h"
#include "Modal.h"
#include "audio/Transport.h"
#include "output/Universes.h"
#include "frame/WorkPanel.h"
#include "desk/DemoSequence.h"
#include "output/AdapterReplacement.h"
#include "output/NetworkAdapters.h"
#include "output/OutputSettings.h"
#include "output/OutputTrace.h"
#include "output/OutputSnapshot.h"
#include "support/Files.h"
#include "support/NetNamespace.h"
#include "support/RecordingProgress.h"

#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>

namespace vxo::test {
namespace {

class LiveOutputTest : public FrameFixture {
protected:
    void SetUp() override {
        QSettings().clear();
    }
    std::filesystem::path makeDemo() {
        const std::filesystem::path path = dir / "Demo" / "Demo.vxo";
        App maker(dir / "home");
        EXPECT_TRUE(makeDemoSequence(maker.session, maker.store, maker.progress, path));
        return path;
    }
    // Only a serial universe, on a COM port whose device is not there (no multicast here).
    void onlyAMissingComPort(CMainFrame& frame) {
        setComDevicePath(frame.liveOutput().settings(), 7, (dir / "no-such-tty").string());
        UniverseRecord r;
        r.h_Universe = 2;
        r.h_Transport = kTransportCom;
        r.h_Protocol = kProtocolRenard;
        r.h_Comport = 7;
        r.channelKeys.push_back(session.channels()[0].key);
        session.tables().universes.clear();
        session.tables().universes.append(std::move(r));
        ComPort port;
        port.portNumber = 7;
        session.tables().comPorts.add(port);
    }
    // Only a RENARD_USB universe on COM 7 whose adapter has this serial number.
    void onlyAUsbAdapter(const std::string& serial) {
        UniverseRecord r;
        r.h_Universe = 2;
        r.h_Transport = kTransportCom;
        r.h_Protocol = kProtocolRenardUsb;
        r.h_Comport = 7;
        r.h_FTDI_SerialNumber = serial;
        r.channelKeys.push_back(session.channels()[0].key);
        session.tables().universes.clear();
        session.tables().universes.append(std::move(r));
        ComPort port;
        port.portNumber = 7;
        session.tables().comPorts.add(port);
    }
    bool askedStartingWith(std::string_view start) const {
        for (const auto& e : prompts.entries())
            if (e.text.starts_with(start))
                return true;
        return false;
    }
    // Runs the event loop until `done` or about `ms` milliseconds.
    template <typename F> static bool spin(int ms, F done) {
        for (int i = 0; i < ms / 10; ++i) {
            if (done())
                return true;
            QTest::qWait(10);
        }
        return done();
    }
};

// A receiver of one E1.31 universe's group on the loopback.
class Receiver {
public:
    explicit Receiver(std::uint16_t universe) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(kE131Port);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ip_mreq m{};
        inet_pton(AF_INET, e131GroupText(universe).c_str(), &m.imr_multiaddr);
        m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        m_joined = setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    ~Receiver() { ::close(m_fd); }
    bool joined() const { return m_joined; }
    void drain() {
        std::vector<std::uint8_t> buf(1024);
        for (;;) {
            const ssize_t n = ::recv(m_fd, buf.data(), buf.size(), 0);
            if (n <= 0)
                return;
            packets.emplace_back(buf.begin(), buf.begin() + n);
        }
    }
    std::vector<std::vector<std::uint8_t>> packets;

private:
    int m_fd = -1;
    bool m_joined = false;
};

std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

} // namespace

TEST_F(LiveOutputTest, SwitchSendsTheSongsCellsOverE131) {
    if (!insideOwnNetNamespace()) {
        if (!namespacesAllowed())
            GTEST_SKIP()
                << "cannot make a network namespace here (unshare -n not permitted): multicast not tested";
        const auto inner = runInNetNamespace(selfPath(), "LiveOutputTest.SwitchSendsTheSongsCellsOverE131");
        if (inner.skipped())
            GTEST_SKIP() << inner.output;
        EXPECT_EQ(inner.status, 0) << inner.output;
        return;
    }
    Receiver rx(1);
    ASSERT_TRUE(rx.joined());
    CMainFrame frame(session, &files);
    openInFrame(frame, makeDemo());
    QCheckBox* box = frame.workPanel()->outputSwitch();
    ASSERT_TRUE(box->isEnabled());
    box->click();
    EXPECT_TRUE(box->isChecked());
    ASSERT_TRUE(spin(2000, [&] { return frame.liveOutput().engine().outputActive(); }));

    frame.workPanel()->findChild<QPushButton*>("PlayPause")->click();
    ASSERT_TRUE(frame.transport().playing());
    spin(1500, [&] {
        rx.drain();
        return false;
    });
    box->click(); // refused while the song plays
    EXPECT_TRUE(box->isChecked());
    frame.workPanel()->findChild<QPushButton*>("Stop")->click();
    box->click();
    EXPECT_FALSE(box->isChecked());
    spin(1000, [&] {
        rx.drain();
        return rx.packets.size() >= 3 && rx.packets.back()[kE131OptionsOffset] == kE131StreamTerminated &&
               rx.packets[rx.packets.size() - 3][kE131OptionsOffset] == kE131StreamTerminated;
    });
    EXPECT_FALSE(frame.liveOutput().engine().outputActive());

    // Every cell's bytes as the rendered levels give them; each datagram carries one of them.
    auto plan = buildSnapshot(session.document(), session.channels(), session.tables(), {});
    ASSERT_EQ(plan->universes.size(), 1u);
    const UniversePlan& u = plan->universes[0];
    std::set<std::vector<std::uint8_t>> cells;
    for (std::uint32_t c = 0; c < plan->numberOfTimeCells; ++c) {
        std::vector<std::uint8_t> bytes(u.slots.size());
        editorChannelBytes(u, plan->channels, c, {}, bytes);
        cells.insert(bytes);
    }
    ASSERT_GT(rx.packets.size(), 20u) << "about 30 cells of 50 ms in 1.5 s, then 3 closing packets";
    const std::size_t data = rx.packets.size() - 3;
    // The source identifier is the one kept in the window's settings.
    const auto stored = frame.liveOutput().settings().value("Output/E131Cid");
    ASSERT_TRUE(stored.has_value());
    const auto cid = parseCid(*stored);
    ASSERT_TRUE(cid.has_value());
    std::size_t lit = 0;
    for (std::size_t i = 0; i < rx.packets.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& p = rx.packets[i];
        ASSERT_EQ(p.size(), kE131HeaderSize + u.slots.size());
        EXPECT_EQ(p[113] << 8 | p[114], 1);
        EXPECT_TRUE(std::equal(cid->begin(), cid->end(), p.begin() + 22));
        EXPECT_EQ(p[kE131SequenceOffset], static_cast<std::uint8_t>(i)) << "one stream from the opening on";
        EXPECT_EQ(p[kE131OptionsOffset], i < data ? 0 : kE131StreamTerminated);
        const std::vector<std::uint8_t> slots(p.begin() + kE131HeaderSize, p.end());
        if (i < data) {
            EXPECT_TRUE(cells.contains(slots)) << "slot values of no cell of the sequence";
            lit += std::any_of(slots.begin(), slots.end(), [](auto b) { return b != 0; });
        }
    }
    EXPECT_GT(lit, 0u) << "the demo lights something in its first seconds";
}

// Switching the output on renders every channel again under the window's progress.
TEST_F(LiveOutputTest, SwitchingOnRebuildsTheLevelsUnderTheProgressWindow) {
    CMainFrame frame(session, &files);
    openInFrame(frame, makeDemo());
    onlyAMissingComPort(frame);
    RecordingProgress progress;
    frame.transport().setProgress(&progress);
    RawChan& tree = session.channels()[0]; // the one channel the universe sends
    const std::vector<float> dark(tree.levels.size(), 0.0f);
    ASSERT_NE(tree.levels, dark);
    tree.levels = dark;
    frame.workPanel()->outputSwitch()->click();
    EXPECT_TRUE(frame.workPanel()->outputSwitch()->isChecked());
    ASSERT_EQ(progress.titles(), std::vector<std::string>{"Channel Count"});
    EXPECT_EQ(progress.runs[0].total, session.channels().size());
    EXPECT_EQ(progress.ends, 1);
    EXPECT_FALSE(progress.wrong);
    EXPECT_NE(tree.levels, dark); // rendered again from its effects
    spin(3000, [&] { return asked("Opening COM Port 7 failed with error 2"); });
}

// While the lights are on, an edit and its undo reach the engine at once: the published
// snapshot takes the edited channel from its arrays again.
TEST_F(LiveOutputTest, AnEditAndItsUndoWhileOutputIsOnArePublished) {
    CMainFrame frame(session, &files);
    openInFrame(frame, makeDemo());
    onlyAMissingComPort(frame);
    frame.workPanel()->outputSwitch()->click();
    OutputEngine& engine = frame.liveOutput().engine();
    ASSERT_TRUE(spin(3000, [&] { return engine.outputActive(); }));
    const RawChan& tree = session.channels()[0]; // the one channel the universe sends
    const auto& rows = frame.gridRows().rows;
    const auto row = std::find(rows.begin(), rows.end(), tree.key);
    ASSERT_NE(row, rows.end());

    const auto before = engine.published();
    ASSERT_EQ(before->channels.size(), 1u);
    const std::vector<std::uint8_t> lit = before->channels[0]->bytes[0];
    const std::vector<std::uint8_t> dark(lit.size(), 0);
    ASSERT_NE(lit, dark);
    frame.editing().removeAllEffects(static_cast<std::uint32_t>(row - rows.begin()));
    EXPECT_EQ(engine.published()->channels[0]->bytes[0], dark);
    EXPECT_EQ(engine.published()->layout, before->layout) << "the ports' snapshot takes it at the next cell";
    EXPECT_EQ(before->channels[0]->bytes[0], lit) << "what was published stays as it was";
    ASSERT_TRUE(frame.editing().undo());
    EXPECT_EQ(engine.published()->channels[0]->bytes[0], lit);
    spin(3000, [&] { return asked("Opening COM Port 7 failed with error 2"); });
}

TEST_F(LiveOutputTest, APortThatCannotOpenIsToldInAMessageBox) {
    CMainFrame frame(session, &files);
    openInFrame(frame, makeDemo());
    onlyAMissingComPort(frame);

    frame.workPanel()->outputSwitch()->click();
    const std::string expected = "Opening COM Port 7 failed with error 2";
    EXPECT_TRUE(spin(3000, [&] { return asked(expected); }))
        << "the engine's message, shown on the UI thread";
    // The slot was freed after the box.
    for (int i = 0; i < ErrorSlots::kSlots; ++i)
        EXPECT_EQ(frame.liveOutput().engine().errors().text(i), "") << i;
}

struct LostAdapterCase {
    const char* name;
    const char* serial;     // the universe's
    const char* fileBefore; // ReplacementUSB.txt; nullptr: none
    bool userPicks;         // the chooser comes up and the attached NEW1 is picked
    const char* fileAfter;  // nullptr: none
    const char* opened;     // the serial number the engine opens
};

class LostAdapterTest : public LiveOutputTest, public ::testing::WithParamInterface<LostAdapterCase> {};

// Output over a RENARD_USB universe whose adapter is not attached offers a stand-in: one
// already paired in ReplacementUSB.txt without asking, else the one the user picks, which is
// remembered there. The engine then opens the stand-in (no device answers here, so it says so).
TEST_P(LostAdapterTest, OutputOpensAStandInForALostUsbAdapter) {
    const LostAdapterCase& c = GetParam();
    CMainFrame frame(session, &files);
    frame.setOutputAdapters(
        std::make_unique<FixedFtdiDevices>(std::vector<FtdiDeviceInfo>{{0, 0, 0, 0, "NEW1", "FT232R USB UART"}}),
        std::make_unique<FixedNetworkAdapters>());
    openInFrame(frame, makeDemo());
    const std::filesystem::path table = session.workingFolder() / kReplacementFileName;
    if (c.fileBefore)
        std::ofstream(table, std::ios::binary) << c.fileBefore;
    onlyAUsbAdapter(c.serial);
    bool chooserShown = false;
    if (c.userPicks) // a watch for a chooser that never comes would answer a later test's
        whenModal<UsbSerial>([&](UsbSerial& d) {
            chooserShown = true;
            d.list()->setCurrentRow(0);
            d.accept();
        });

    frame.workPanel()->outputSwitch()->click();
    EXPECT_EQ(chooserShown, c.userPicks);
    EXPECT_EQ(asked(adapterLostMessage(7)), c.userPicks);
    if (c.fileAfter)
        EXPECT_EQ(readWholeFile(table).value_or(""), c.fileAfter);
    else
        EXPECT_FALSE(std::filesystem::exists(table));
    const std::string opening = std::string("Opening RENARD USB Device - Serial Number ") + c.opened + " - failed";
    EXPECT_TRUE(spin(3000, [&] { return askedStartingWith(opening); }))
        << (prompts.messages().empty() ? "" : prompts.messages().back());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LostAdapterTest,
    ::testing::Values(LostAdapterCase{"AskedAndRemembered", "OLD1", nullptr, true, "OLD1,NEW1\n", "NEW1"},
                      LostAdapterCase{"PairedBefore", "OLD1", "OLD1,NEW9\n", false, "OLD1,NEW9\n", "NEW9"},
                      LostAdapterCase{"Attached", "NEW1", nullptr, false, nullptr, "NEW1"}),
    [](const auto& param) { return std::string(param.param.name); });

// "Create A Debug File of Output Stream" in the universe manager writes the trace the command
// line's --trace writes, while it is ticked.
TEST_F(LiveOutputTest, TheUniverseManagersDebugBoxWritesTheOutputTrace) {
    CMainFrame frame(session, &files);
    frame.setOutputAdapters(std::make_unique<FixedFtdiDevices>(), std::make_unique<FixedNetworkAdapters>());
    openInFrame(frame, makeDemo());
    onlyAMissingComPort(frame);
    const std::filesystem::path trace = session.workingFolder() / kOutputTraceFile;
    whenModal<Universes>([](Universes& d) {
        ASSERT_TRUE(d.debugFile()->isEnabled());
        d.debugFile()->setChecked(true);
        d.reject();
    });
    frame.action("Select OutPut Method and Compile for Show")->trigger();
    ASSERT_TRUE(std::filesystem::exists(trace));
    EXPECT_TRUE(frame.liveOutput().engine().trace().isOpen()) << "stays open after the dialog";

    frame.workPanel()->outputSwitch()->click();
    EXPECT_TRUE(spin(3000, [&] { return asked("Opening COM Port 7 failed with error 2"); }));

    // Unticked (the box shows the file open), the trace is closed, whole.
    whenModal<Universes>([](Universes& d) {
        EXPECT_TRUE(d.debugFile()->isChecked());
        d.debugFile()->setChecked(false);
        d.reject();
    });
    frame.action("Select OutPut Method and Compile for Show")->trigger();
    EXPECT_FALSE(frame.liveOutput().engine().trace().isOpen());
    const std::string written = readWholeFile(trace).value_or("");
    EXPECT_NE(written.find("Opened "), std::string::npos) << written;
    EXPECT_NE(written.find("Init COM Port"), std::string::npos) << written;
}

} // namespace vxo::test
