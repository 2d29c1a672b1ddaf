// The bench and support entries of the window: the manual output test driving the lights over
// E1.31 (inside a network namespace of the test's own), the refusals, and the crash statement.
#include "support/SupportMenu.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "desk/CrashReports.h"
#include "desk/DemoSequence.h"
#include "output/LiveOutput.h"
#include "support/NetNamespace.h"
#include "support/SupportDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <arpa/inet.h>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vxo::test {
namespace {

// Runs the Qt event loop in 10 ms steps until done() holds or about `ms` has passed, then checks
// once more. spin(400, [] { return false; }) simply lets about 400 ms of sends and events happen.
// An `ms` below 10 makes no wait at all.
template <typename F> bool spin(int ms, F done) {
    for (int i = 0; i < ms / 10; ++i) {
        if (done())
            return true;
        QTest::qWait(10);
    }
    return done();
}

// The data slots of universe 1's E1.31 packets on the loopback, terminated packets left out.
class Universe1 {
public:
    Universe1() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        int one = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(5568);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ip_mreq m{};
        inet_pton(AF_INET, "239.255.0.1", &m.imr_multiaddr);
        m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        // Only the group join's result is kept, and joined() reports it.
        m_joined = setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    ~Universe1() { ::close(m_fd); }
    bool joined() const { return m_joined; }
    // The socket is non-blocking, so the loop reads every queued datagram and stops at the first
    // recv that returns nothing. Packets of 126 bytes or fewer are dropped, as are those with bit
    // 0x40 of byte 112 set. The rest keep bytes 126 up to their length, read into at most 1024
    // bytes.
    std::vector<std::vector<std::uint8_t>> drain() {
        std::vector<std::vector<std::uint8_t>> out;
        std::vector<std::uint8_t> buf(1024);
        for (ssize_t n; (n = ::recv(m_fd, buf.data(), buf.size(), 0)) > 0;)
            if (n > 126 && (buf[112] & 0x40) == 0)
                out.emplace_back(buf.begin() + 126, buf.begin() + n);
        return out;
    }

private:
    int m_fd = -1;
    bool m_joined = false;
};

// The running test binary, which is re-run inside a network namespace.
std::string selfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

class SupportMenuTest : public FrameFixture {
protected:
    // Builds the demo sequence with a separate App homed in dir/home. A failed build is recorded,
    // but the path is still returned.
    std::filesystem::path makeDemo() {
        const std::filesystem::path path = dir / "Demo" / "Demo.vxo";
        App maker(dir / "home");
        EXPECT_TRUE(makeDemoSequence(maker.session, maker.store, maker.progress, path));
        return path;
    }
};

TEST_F(SupportMenuTest, ManualOutputTestLightsWhatIsSwitchedOn) {
    // Outside a namespace, the test re-runs only itself under unshare -n and reports the inner
    // run. That run sees VXO_IN_NETNS and executes the body below. A skip inside is passed on as a
    // skip.
    if (!insideOwnNetNamespace()) {
        if (!namespacesAllowed())
            GTEST_SKIP()
                << "cannot make a network namespace here (unshare -n not permitted): multicast not tested";
        const auto inner =
            runInNetNamespace(selfPath(), "SupportMenuTest.ManualOutputTestLightsWhatIsSwitchedOn");
        if (inner.skipped())
            GTEST_SKIP() << inner.output;
        EXPECT_EQ(inner.status, 0) << inner.output;
        return;
    }
    // The receiver joins before the dialog opens, so the dialog's first, dark sends are caught.
    Universe1 rx;
    ASSERT_TRUE(rx.joined());
    CMainFrame frame(session, &files);
    openInFrame(frame, makeDemo());
    QAction* entry = frame.action("Test by Manually Turning Lights ON or OFF");
    ASSERT_TRUE(entry && entry->isEnabled());
    ASSERT_TRUE(frame.action("Test RS485")->isEnabled());
    ASSERT_TRUE(frame.action("Is There a VXO Update Available")->isEnabled());

    std::vector<std::vector<std::uint8_t>> lit;
    bool checked = false;
    // The check runs when the dialog shows modally. trigger() at 373 returns only after reject()
    // at 371, so `checked` and `lit` are filled by then.
    whenModal<OutPutTestDialog>([&](OutPutTestDialog& d) {
        QTableWidget* grid = d.grid();
        ASSERT_EQ(grid->rowCount(), 9) << "eight trees and the RGB arch";
        EXPECT_TRUE(grid->isColumnHidden(9) && grid->isColumnHidden(11) && grid->isColumnHidden(12));
        // About 400 ms of sends should bring at least two packets, the last with all 11 slots at
        // 0.
        spin(400, [] { return false; });
        const auto dark = rx.drain();
        ASSERT_GE(dark.size(), 2u) << "ten sends a second";
        EXPECT_EQ(dark.back(), std::vector<std::uint8_t>(11, 0));
        // "Mini Tree 2" at 150 (applies 100), and the arch's universe switched on and off again.
        grid->item(1, 3)->setText("150");
        d.clickCell(1, 6);
        EXPECT_EQ(grid->item(1, 7)->text(), "100");
        EXPECT_EQ(grid->item(1, 6)->background().color(), QColor(150, 255, 150));
        // Row 8, column 1 switches the arch's universe. Row 0 turning the same colour shows the
        // switch marks every row of that universe.
        d.clickCell(8, 1);
        EXPECT_EQ(grid->item(0, 1)->background().color(), QColor(255, 200, 200))
            << "every row of the universe";
        spin(300, [] { return false; });
        const auto on = rx.drain();
        ASSERT_FALSE(on.empty());
        // While the universe is on, all 11 slots are 255.
        EXPECT_EQ(on.back(), std::vector<std::uint8_t>(11, 255));
        // The second click switches the universe off again. Only tree 2's setting stays, giving
        // slot 1 at 255, as compared at 376.
        d.clickCell(8, 1);
        spin(300, [] { return false; });
        lit = rx.drain();
        checked = true;
        d.reject();
    });
    entry->trigger();
    ASSERT_TRUE(checked);
    ASSERT_FALSE(lit.empty());
    std::vector<std::uint8_t> tree2(11, 0);
    tree2[1] = 255;
    EXPECT_EQ(lit.back(), tree2);
    // After the dialog closes, no more packets arrive and the frame's engine reports output
    // inactive.
    spin(300, [] { return false; });
    EXPECT_TRUE(rx.drain().empty()) << "the sends end with the dialog";
    EXPECT_FALSE(frame.liveOutput().engine().outputActive());
}

// A one-tree sequence with no universes is refused with kTestNotConfigured.
TEST_F(SupportMenuTest, ManualOutputTestIsRefusedWithoutUniverses) {
    CMainFrame frame(session, &files);
    openInFrame(frame, makeSequence({"Tree"}));
    frame.action("Test by Manually Turning Lights ON or OFF")->trigger();
    EXPECT_TRUE(asked(kTestNotConfigured));
}

// askCrashStatement blocks in its dialog, so whenModal is set up before each call. OK returns the
// typed text and Cancel returns nullopt.
TEST_F(SupportMenuTest, TheCrashStatementWindowGivesTheTextOrNothing) {
    CMainFrame frame(session, &files);
    for (const bool ok : {true, false}) {
        whenModal<QDialog>([ok](QDialog& d) {
            d.findChild<QPlainTextEdit*>("statement")->setPlainText("Saving, ann@example.org");
            auto* buttons = d.findChild<QDialogButtonBox*>();
            buttons->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)->click();
        });
        const auto statement = askCrashStatement(&frame);
        EXPECT_EQ(statement, ok ? std::optional<std::string>("Saving, ann@example.org") : std::nullopt);
    }
}

TEST_F(SupportMenuTest, TheHeartbeatWaitEndsWithTheProgressWindowsCancel) {
    // The bench's settings in a settings file of the test's own.
    const auto config = dir / "config";
    // A settings file with the bench's device and local addresses. XDG_CONFIG_HOME points at it so
    // the dialog reads these instead of the user's settings. The previous value is saved at 410
    // and restored at 437.
    std::filesystem::create_directories(config / "Varnel");
    std::ofstream(config / "Varnel" / "VXO.conf")
        << "[Bench]\nDeviceAddress=127.0.0.2\nLocalAddress=127.0.0.1\n";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string kept = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    CMainFrame frame(session, &files);
    QString status;
    bool cancelled = false;
    whenModal<RS485Test>([&](RS485Test& d) {
        // Finds the button by its label, or nullptr if there is none.
        auto* heartbeat = [&] {
            for (auto* b : d.findChildren<QPushButton*>())
                if (b->text() == "Get HeartBeat")
                    return b;
            return static_cast<QPushButton*>(nullptr);
        }();
        ASSERT_NE(heartbeat, nullptr);
        // click() blocks while the heartbeat wait runs, so this timer fires from inside that wait
        // after 600 ms and cancels its progress window.
        QTimer::singleShot(600, [&] {
            if (auto* p = d.findChild<QProgressDialog*>()) {
                p->cancel();
                cancelled = true;
            }
        });
        heartbeat->click(); // returns once the wait has ended
        // The label mentioning HeartBeat holds the outcome of the wait.
        for (auto* l : d.findChildren<QLabel*>())
            if (l->text().contains("HeartBeat"))
                status = l->text();
        d.reject();
    });
    frame.action("Test RS485")->trigger();
    // Restores the environment as it was: the old value if one was set, otherwise unset.
    if (before)
        ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(status, "The wait for the HeartBeat was cancelled");
}

} // namespace
} // namespace vxo::test
