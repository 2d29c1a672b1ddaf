#include "audio/PcmFile.h"
#include "e2e/Run.h"
#include "show/ShowFrame.h"
#include "show/ShowSchedule.h"
#include "show/ShowServices.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <sys/socket.h>

namespace vxo::test {
namespace {

TEST(ShowCli, PlayListWrittenAndReadAsTheEditorDoes) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "folders"}, dir.path()).exitCode, 0);
    for (const char* s : {"Carol.vxoIdata", "Bells.vxoIdata"})
        std::ofstream(dir / "home" / "ExportIFiles" / s) << "";

    const auto made = run(VXO_CLI_PATH,
                          {"--home", home, "playlist", "new", "Xmas", "--song", "Carol.vxoIdata", "--delay", "20",
                           "--song", "Bells.vxoIdata", "--random"},
                          dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto shown = run(VXO_CLI_PATH, {"--home", home, "playlist", "show", "Xmas"}, dir.path());
    ASSERT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "{\"name\":\"Xmas\",\"random\":true,\"rdsFolder\":\"\",\"songs\":[{\"file\":\"Carol.vxoIdata\","
                         "\"delay\":20},{\"file\":\"Bells.vxoIdata\",\"delay\":15}]}\n");

    struct Case {
        std::vector<std::string> args;
        int exit;
    } refused[] = {
        {{"playlist", "new", "Xmas", "--song", "Missing.vxoIdata"}, 1},
        {{"playlist", "new", "Xmas", "--song", "Carol.vxoIdata", "--delay", "601"}, 2},
        {{"playlist", "new", "ab", "--song", "Carol.vxoIdata"}, 1},
        {{"playlist", "show", "Nothing"}, 1},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args{"--home", home};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run(VXO_CLI_PATH, args, dir.path());
        EXPECT_EQ(r.exitCode, c.exit) << c.args[2];
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(ShowCli, ScheduleSimulationPrintsEachChange) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(dir / "home");
    ShowScheduleTable grid{};
    grid[1][2] = {18 * 3600, 20 * 3600, "Xmas.vxoPL", 0, 0}; // Monday, third row
    ASSERT_EQ(writeSchedule(scheduleFile(dir / "home"), grid), ScheduleWrite::Saved);
    const auto r =
        run(VXO_CLI_PATH, {"--home", home, "schedule", "simulate", "--from", "2026-12-13T23:00", "--days", "2"},
            dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2026-12-13 Sun 23:00:00  nothing plays\n"
                     "2026-12-14 Mon 00:00:00  event 1 Xmas.vxoPL waits for its start at 6:00:00 PM\n"
                     "2026-12-14 Mon 18:00:01  event 1 Xmas.vxoPL plays until 8:00:00 PM (Repeat PlayList)\n"
                     "2026-12-14 Mon 20:00:00  nothing plays\n");
    EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home, "schedule", "simulate", "--from", "2026-13-01", "--days", "2"},
                  dir.path())
                  .exitCode,
              2);
}

// The E1.31 stream of universe 1 (group 239.255.0.1) as a receiver on the loopback sees it.
class E131Listener {
public:
    E131Listener() {
        m_fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(5568);
        at.sin_addr.s_addr = htonl(INADDR_ANY);
        ip_mreq group{};
        group.imr_multiaddr.s_addr = inet_addr("239.255.0.1");
        group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        timeval wait{0, 100000};
        // A listener starved on a busy machine must not drop packets: a song's worth of frames
        // fits the buffer (forced past the system's cap where allowed, as in the test's own
        // network namespace).
        const int bytes = 8 << 20;
        if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        m_ok = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
               ::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) == 0 &&
               ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) == 0;
        if (m_ok)
            m_thread = std::thread([this] { run(); });
    }
    ~E131Listener() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_ok; }
    // The options byte of each packet, in arrival order.
    std::vector<int> options() const {
        std::lock_guard lock(m_mutex);
        return m_options;
    }
    bool waitFor(std::size_t packets, std::chrono::seconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (options().size() < packets && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return options().size() >= packets;
    }

private:
    void run() {
        std::uint8_t buf[700];
        while (!m_stop) {
            const auto n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n > 112) {
                std::lock_guard lock(m_mutex);
                m_options.push_back(buf[112]);
            }
        }
    }
    int m_fd = -1;
    bool m_ok = false;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<int> m_options;
    std::thread m_thread;
};

std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs the test again inside a network namespace of its own; false when it ran there (or was
// skipped), true when the caller is the inner run.
#define VXO_IN_OWN_NETWORK(name)                                                                                       \
    if (!insideOwnNetNamespace()) {                                                                                    \
        if (!namespacesAllowed())                                                                                      \
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted): show skipped";           \
        const auto inner = runInNetNamespace(selfPath(), name);                                                        \
        if (inner.skipped())                                                                                           \
            GTEST_SKIP() << inner.output;                                                                              \
        EXPECT_EQ(inner.status, 0) << inner.output;                                                                    \
        return;                                                                                                        \
    }

// The demo compiled and put in a play list, its song cut to two seconds of silence so a
// round of the list is short.
struct ShowHome {
    TempDir dir;
    std::string home = (dir / "home").string();
    bool make() {
        const std::string seq = (dir / "home/d/Demo.vxo").string();
        if (run(VXO_CLI_PATH, {"--home", home, "demo", seq}, dir.path()).exitCode != 0 ||
            run(VXO_CLI_PATH, {"--home", home, "compile", seq}, dir.path()).exitCode != 0 ||
            run(VXO_CLI_PATH, {"--home", home, "playlist", "new", "Tonight", "--song", "Demo.vxoIdata", "--delay", "1"},
                dir.path())
                    .exitCode != 0)
            return false;
        std::string pcm;
        const auto header = pcmHeader(2 * 44100);
        pcm.assign(header.begin(), header.end());
        pcm.append(2 * 44100 * 4, '\0');
        for (const char* where : {"home/d/DEMO.PCM", "home/ExportIFiles/DEMO.PCM"})
            std::ofstream(dir / where, std::ios::binary) << pcm;
        return true;
    }
};

TEST(ShowCli, PlaysTheListOnceAndTerminatesTheStream) {
    VXO_IN_OWN_NETWORK("ShowCli.PlaysTheListOnceAndTerminatesTheStream");
    ShowHome h;
    ASSERT_TRUE(h.make());
    E131Listener listener;
    ASSERT_TRUE(listener.ok());
    const auto r = run(VXO_CLI_PATH, {"--home", h.home, "show", "--playlist", "Tonight.vxoPL", "--loops", "1"},
                       h.dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Number Time Tics 661\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Transport ETHERNET\n"), std::string::npos);
    const auto started = r.err.find(" Start Playing ");
    ASSERT_NE(started, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(" Start Playing ", started + 1), std::string::npos) << "one round: " << r.err;
    EXPECT_NE(r.err.find("Demo.vxoIdata", started), std::string::npos);

    ASSERT_TRUE(listener.waitFor(23, std::chrono::seconds(5)));
    const auto options = listener.options();
    // Two seconds of 50-ms cells, then the three stream-terminated packets.
    EXPECT_GE(options.size(), 30u);
    for (std::size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(options[i], i + 3 >= options.size() ? 0x40 : 0) << i << " of " << options.size();
}

TEST(ShowCli, EachSongIsFollowedByItsTimingLineAndSyncIsAsked) {
    VXO_IN_OWN_NETWORK("ShowCli.EachSongIsFollowedByItsTimingLineAndSyncIsAsked");
    ShowHome h;
    ASSERT_TRUE(h.make());
    // A universe delay from the settings plays like any other.
    std::ofstream(std::filesystem::path(h.home) / "VXO_Settings.txt", std::ios::app) << "Output/UniverseDelay1=30\n";
    const auto r = run(VXO_CLI_PATH,
                       {"--home", h.home, "show", "--playlist", "Tonight.vxoPL", "--loops", "1", "--sync-universe", "9"},
                       h.dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    static const std::regex line(
        R"(\{"cellsSent":(\d+),"cellsMissed":\d+,"cellsDuplicated":\d+,"lateMs":\{"p50":[0-9.]+,"p99":[0-9.]+,"max":[0-9.]+\}\})");
    std::smatch m;
    const auto started = r.err.find(" Start Playing ");
    ASSERT_NE(started, std::string::npos) << r.err;
    const std::string after = r.err.substr(started);
    ASSERT_TRUE(std::regex_search(after, m, line)) << r.err;
    EXPECT_GT(std::stoi(m[1]), 30) << "two seconds of 50-ms cells";

    const auto refused = run(VXO_CLI_PATH, {"--home", h.home, "show", "--playlist", "Tonight.vxoPL", "--sync-universe", "64000"},
                             h.dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("1 to 63999"), std::string::npos) << refused.err;
}

TEST(ShowCli, ARenardListPlaysTwiceOverAPseudoTerminal) {
    VXO_IN_OWN_NETWORK("ShowCli.ARenardListPlaysTwiceOverAPseudoTerminal");
    // COM3 is a pseudo-terminal that this test keeps open, as a terminal program would; the
    // song's universe is Renard at 57600, mark parity, two stop bits.
    int master = -1, slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    TempDir dir;
    const std::string home = (dir / "home").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "folders"}, dir.path()).exitCode, 0);
    const auto exportFolder = dir / "home" / "ExportIFiles";
    std::string pcm;
    const auto header = pcmHeader(44100);
    pcm.assign(header.begin(), header.end());
    pcm.append(44100 * 4, '\0');
    std::ofstream(exportFolder / "RENARD.PCM", std::ios::binary) << pcm;
    std::ofstream(exportFolder / "Renard.vxoIdata")
        << "<VXO_OutputSequence><AudioSourcePcmFile>RENARD.PCM</AudioSourcePcmFile>"
           "<NumberOfTimeCells>20</NumberOfTimeCells><MilliSecPerTimeUnit>50</MilliSecPerTimeUnit>"
           "<NumberOfUniverses>1</NumberOfUniverses><TotalUniverses><Universe><UniverseNumber>1</UniverseNumber>"
           "<Transport>COM</Transport><ComPortNumber>3</ComPortNumber><Baud>57600</Baud>"
           "<Parity>MARKPARITY</Parity><Stop>TWOSTOPBITS</Stop><h_FTDI_SerialNumber>0</h_FTDI_SerialNumber>"
           "<Protocol>RENARD</Protocol><ChannelsInUniverse>2</ChannelsInUniverse><Channels><ChannelData>"
           "<ChannelNumber>1</ChannelNumber><IlluminationData><Block>0-11,22,33,</Block></IlluminationData>"
           "</ChannelData></Channels></Universe></TotalUniverses></VXO_OutputSequence>";
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "playlist", "new", "Com", "--song", "Renard.vxoIdata", "--delay", "1"},
                  dir.path())
                  .exitCode,
              0);
    const auto r = run(VXO_CLI_PATH,
                       {"--home", home, "--com", std::string("3=") + name, "show", "--playlist", "Com.vxoPL", "--loops",
                        "2"},
                       dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.find("SetCommState"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Comports failed to Initialize"), std::string::npos) << r.err;
    const auto first = r.err.find(" Start Playing ");
    ASSERT_NE(first, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" Start Playing ", first + 1), std::string::npos) << "the second round: " << r.err;

    // Both songs reached the wire: their first cells' frames, 7E 80 11 00, each song's first.
    std::string wire;
    char buf[4096];
    for (pollfd p{master, POLLIN, 0}; ::poll(&p, 1, 200) > 0;) {
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0)
            break;
        wire.append(buf, static_cast<std::size_t>(n));
    }
    const std::string startCell("\x7E\x80\x11\x00", 4);
    const auto one = wire.find(startCell);
    ASSERT_NE(one, std::string::npos) << wire.size() << " bytes";
    EXPECT_NE(wire.find(startCell, one + 1), std::string::npos) << "the second song's start cell";
    ::close(master);
    ::close(slave);
}

TEST(ShowCli, SigtermEndsTheShowAndTerminatesTheStream) {
    VXO_IN_OWN_NETWORK("ShowCli.SigtermEndsTheShowAndTerminatesTheStream");
    ShowHome h;
    ASSERT_TRUE(h.make());
    E131Listener listener;
    ASSERT_TRUE(listener.ok());
    Child show(VXO_CLI_PATH, {"--home", h.home, "show", "--playlist", "Tonight.vxoPL"}, h.dir.path(),
               {{"SDL_AUDIODRIVER", "dummy"}});
    ASSERT_TRUE(listener.waitFor(5, std::chrono::seconds(30)));
    show.signal(SIGTERM);
    const auto r = show.wait(std::chrono::seconds(30));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_NE(r->err.find(" Start Playing "), std::string::npos) << r->err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto options = listener.options();
    ASSERT_GE(options.size(), 8u);
    for (std::size_t i = 0; i < options.size(); ++i)
        EXPECT_EQ(options[i], i + 3 >= options.size() ? 0x40 : 0) << i << " of " << options.size();
}

TEST(ShowCli, UnderRemoteControlTheListWaitsForPlay) {
    VXO_IN_OWN_NETWORK("ShowCli.UnderRemoteControlTheListWaitsForPlay");
    ShowHome h;
    ASSERT_TRUE(h.make());
    E131Listener listener;
    ASSERT_TRUE(listener.ok());
    Child show(VXO_CLI_PATH, {"--home", h.home, "show", "--playlist", "Tonight.vxoPL", "--loops", "1", "--remote"},
               h.dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    std::this_thread::sleep_for(std::chrono::seconds(3));
    EXPECT_TRUE(listener.options().empty()) << "played before the remote said play";
    // The remote's play command, from this machine to the receiver on port 4321, repeated (it
    // stays in force) until the lights answer, in case the receiver was not listening yet.
    const auto frame = buildFrame(kRemotePlay, std::string_view());
    ASSERT_TRUE(frame.has_value());
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(4321);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < 20 && listener.options().empty(); ++i) {
        ::sendto(fd, frame->data(), frame->size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        listener.waitFor(1, std::chrono::seconds(1));
    }
    ::close(fd);
    const auto r = show.wait(std::chrono::seconds(30));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_NE(r->err.find(" Start Playing "), std::string::npos) << r->err;
    ASSERT_TRUE(listener.waitFor(23, std::chrono::seconds(5)));
    EXPECT_EQ(listener.options().back(), 0x40);
}

// libfaketime's library: the show's wall clock starts at a given moment and runs on; the
// monotonic clocks the output and the audio keep time with stay real.
const char* const kFaketimeLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

std::map<std::string, std::string> wallClockAt(const std::string& moment) {
    return {{"SDL_AUDIODRIVER", "dummy"},
            {"LD_PRELOAD", kFaketimeLibrary},
            {"FAKETIME", "@" + moment},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"TZ", "UTC"},
            // The sanitizer build's runtime would refuse to come after the preloaded library.
            {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"}};
}

// Waits (bounded) until the show's standard error holds text after a position; its position.
std::size_t waitForLine(const Child& show, const std::string& text, std::size_t from, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto at = show.errSoFar().find(text, from);
        if (at != std::string::npos || std::chrono::steady_clock::now() > until)
            return at;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

TEST(ShowCli, ScheduleStartedAfterTodaysLastEventPlaysTomorrowsFirst) {
    VXO_IN_OWN_NETWORK("ShowCli.ScheduleStartedAfterTodaysLastEventPlaysTomorrowsFirst");
    if (!std::filesystem::exists(kFaketimeLibrary))
        GTEST_SKIP() << "libfaketime is not installed (scripts/setup installs faketime)";
    ShowHome h;
    ASSERT_TRUE(h.make());
    ShowScheduleTable grid{};
    grid[0][0] = {18 * 3600, 20 * 3600, "Tonight.vxoPL", 0, 0}; // Sunday, long over
    grid[1][0] = {1, 300, "Tonight.vxoPL", 0, 0};               // Monday, from one second after midnight
    ASSERT_EQ(writeSchedule(scheduleFile(h.dir / "home"), grid), ScheduleWrite::Saved);
    E131Listener listener;
    ASSERT_TRUE(listener.ok());
    Child show(VXO_CLI_PATH, {"--home", h.home, "show", "--schedule"}, h.dir.path(),
               wallClockAt("2026-12-13 23:59:54"));
    // Nothing on Sunday evening; Monday's event starts two seconds into the day.
    const auto started = waitForLine(show, " Start Playing ", 0, std::chrono::seconds(40));
    ASSERT_NE(started, std::string::npos) << show.errSoFar();
    const std::string err = show.errSoFar();
    const auto lineStart = err.rfind('\n', started);
    EXPECT_TRUE(err.compare(lineStart + 1, 5, "0:00:") == 0) << err.substr(lineStart + 1, 40);
    // An SSH session that goes away ends the show as SIGTERM does: the stream is terminated.
    ASSERT_TRUE(listener.waitFor(5, std::chrono::seconds(20)));
    show.signal(SIGHUP);
    const auto r = show.wait(std::chrono::seconds(30));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exitCode, 0) << r->err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto options = listener.options();
    ASSERT_GE(options.size(), 8u);
    for (std::size_t i = options.size() - 3; i < options.size(); ++i)
        EXPECT_EQ(options[i], 0x40) << i << " of " << options.size();
}

TEST(ShowCli, AListPlayingAtMidnightBeforeAnEmptyDayStops) {
    VXO_IN_OWN_NETWORK("ShowCli.AListPlayingAtMidnightBeforeAnEmptyDayStops");
    if (!std::filesystem::exists(kFaketimeLibrary))
        GTEST_SKIP() << "libfaketime is not installed (scripts/setup installs faketime)";
    ShowHome h;
    ASSERT_TRUE(h.make());
    ShowScheduleTable grid{};
    grid[6][0] = {23 * 3600, 0, "Tonight.vxoPL", 0, 0}; // Saturday until midnight; Sunday has none
    grid[1][0] = {18 * 3600, 20 * 3600, "Tonight.vxoPL", 0, 0};
    ASSERT_EQ(writeSchedule(scheduleFile(h.dir / "home"), grid), ScheduleWrite::Saved);
    E131Listener listener;
    ASSERT_TRUE(listener.ok());
    Child show(VXO_CLI_PATH, {"--home", h.home, "show", "--schedule"}, h.dir.path(),
               wallClockAt("2026-12-19 23:59:45"));
    // Fifteen seconds before midnight leave a loaded machine time to start the program.
    ASSERT_NE(waitForLine(show, " Start Playing ", 0, std::chrono::seconds(30)), std::string::npos)
        << show.errSoFar();
    // The song playing at midnight ends the event; nothing starts after it.
    const auto halted = waitForLine(show, "Show Halted at ", 0, std::chrono::seconds(60));
    ASSERT_NE(halted, std::string::npos) << show.errSoFar();
    std::this_thread::sleep_for(std::chrono::seconds(6));
    const std::string err = show.errSoFar();
    EXPECT_EQ(err.find(" Start Playing ", halted), std::string::npos) << err;
    const auto options = listener.options();
    ASSERT_GE(options.size(), 4u);
    EXPECT_EQ(options.back(), 0x40) << "the stream ended with the event";
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_EQ(listener.options().size(), options.size()) << "nothing sent after the event";
    show.signal(SIGTERM);
    const auto r = show.wait(std::chrono::seconds(30));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->exitCode, 0) << r->err;
}

} // namespace
} // namespace vxo::test
