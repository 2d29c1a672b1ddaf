// The bench tools end to end, inside a network namespace of the test's own: the manual output
// test's E1.31 sends, and the RS-485 bench against TCP and UDP peers on the loopback.
#include "Run.h"

#include "show/ShowFrame.h"
#include "support/NetNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace vxo::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string selfPath() {
    return fs::read_symlink("/proc/self/exe").string();
}

#define IN_OWN_NAMESPACE(name)                                                                               \
    if (!insideOwnNetNamespace()) {                                                                          \
        if (!namespacesAllowed())                                                                            \
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted)";               \
        const auto inner = runInNetNamespace(selfPath(), name);                                              \
        if (inner.skipped())                                                                                 \
            GTEST_SKIP() << inner.output;                                                                    \
        EXPECT_EQ(inner.status, 0) << inner.output;                                                          \
        return;                                                                                              \
    }

sockaddr_in at(const char* address, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

int udpSocket(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    const sockaddr_in a = at(address, port);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0) << address << ":" << port;
    return fd;
}

// Datagrams waiting on the socket within the time-out, each with its sender.
std::vector<std::pair<Bytes, sockaddr_in>> receive(int fd, int count, int timeoutMs) {
    std::vector<std::pair<Bytes, sockaddr_in>> out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (static_cast<int>(out.size()) < count && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        Bytes buf(2000);
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n >= 0) {
            buf.resize(static_cast<std::size_t>(n));
            out.emplace_back(std::move(buf), from);
        }
    }
    return out;
}

struct Bench {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path config = dir / "config";
    Bench(const std::string& settings) {
        fs::create_directories(home);
        fs::create_directories(config / "Varnel");
        std::ofstream(config / "Varnel" / "VXO.conf") << settings;
    }
    std::vector<std::string> args(std::vector<std::string> a) const {
        a.insert(a.begin(), {"--home", home.string()});
        return a;
    }
    std::map<std::string, std::string> env() const { return {{"XDG_CONFIG_HOME", config.string()}}; }
    RunResult cli(std::vector<std::string> a) const {
        return run(VXO_CLI_PATH, args(std::move(a)), dir.path(), env());
    }
    std::string networkLog() const {
        std::string all;
        for (const auto& e : fs::directory_iterator(home))
            if (e.path().filename().string().starts_with("VXO_ErrorTcpIp_"))
                all += slurp(e.path());
        return all;
    }
};

TEST(BenchCli, TcpSendsTheFrameAndBytesToTheDevice) {
    IN_OWN_NAMESPACE("BenchCli.TcpSendsTheFrameAndBytesToTheDevice");
    Bench b("[Bench]\nDeviceAddress=127.0.0.1\nLocalAddress=127.0.0.1\n");
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in device = at("127.0.0.1", 4660);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&device), sizeof device), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    Bytes got;
    std::thread peer([&] {
        pollfd p{listener, POLLIN, 0};
        if (::poll(&p, 1, 10000) <= 0)
            return;
        const int c = ::accept(listener, nullptr, nullptr);
        std::uint8_t buf[64];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;)
            got.insert(got.end(), buf, buf + n);
        ::close(c);
    });
    const auto sent = b.cli({"bench", "tcp", "--frame", "7", "0x19"});
    peer.join();
    ::close(listener);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_EQ(sent.out, "{\"connect\":0,\"sent\":8,\"result\":0}\n");
    EXPECT_EQ(got, (Bytes{0x01, 0x02, 0x03, 0xFF, 0x80, 0x19, 7, 0x19}));
    const std::string log = b.networkLog();
    EXPECT_NE(log.find("Performing Connect 127.0.0.1, Port 4660"), std::string::npos) << log;
    EXPECT_NE(log.find("Active Connect 127.0.0.1, Port 4660"), std::string::npos) << log;
    EXPECT_NE(log.find("Performing DisConnect 127.0.0.1, Port 4660"), std::string::npos) << log;

    // Nobody listens now: refused at once, said, and logged.
    const auto refused = b.cli({"bench", "tcp", "1"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.out, "{\"connect\":1,\"sent\":0,\"result\":null}\n");
    EXPECT_NE(b.networkLog().find("Error - SetConnecting to IP 127.0.0.1, Port 4660"), std::string::npos);
    EXPECT_EQ(b.cli({"bench", "tcp", "256"}).exitCode, 2);
}

TEST(BenchCli, UdpTakesTheHeartbeatOnlyFromTheDeviceThenSendsRawBytes) {
    IN_OWN_NAMESPACE("BenchCli.UdpTakesTheHeartbeatOnlyFromTheDeviceThenSendsRawBytes");
    Bench b("[Bench]\nDeviceAddress=127.0.0.2/32\nLocalAddress=127.0.0.1\n");
    const int stranger = udpSocket("127.0.0.3", 40000);
    const int device = udpSocket("127.0.0.2", 40000);
    Child bench(VXO_CLI_PATH, b.args({"bench", "udp", "5", "250"}), b.dir.path(), b.env());
    const sockaddr_in bencher = at("127.0.0.1", 55555);
    const std::uint8_t beat[] = {'H', 'B'};
    // A stranger's heartbeats first; the device's follow until its bytes come back.
    Bytes got;
    for (int i = 0; i < 100 && got.size() < 2; ++i) {
        ::sendto(stranger, beat, sizeof beat, 0, reinterpret_cast<const sockaddr*>(&bencher), sizeof bencher);
        if (i >= 5)
            ::sendto(device, beat, sizeof beat, 0, reinterpret_cast<const sockaddr*>(&bencher),
                     sizeof bencher);
        for (const auto& [bytes, from] : receive(device, 2, 100))
            got.insert(got.end(), bytes.begin(), bytes.end());
    }
    const auto r = bench.wait(std::chrono::seconds(20));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(r->out, "{\"heartbeat\":\"127.0.0.2 : 40000\",\"sent\":2,\"result\":0}\n");
    EXPECT_EQ(got, (Bytes{5, 250})) << "one raw byte per datagram, no frame";
    EXPECT_TRUE(receive(stranger, 1, 200).empty()) << "nothing goes to the stranger";
    EXPECT_NE(b.networkLog().find("HeartBeat refused from 127.0.0.3 : 40000"), std::string::npos);
    ::close(stranger);
    ::close(device);

    // No heartbeat: Ctrl C ends the wait early.
    Child waiting(VXO_CLI_PATH, b.args({"bench", "udp", "1"}), b.dir.path(), b.env());
    // It waits once the heartbeat port is taken.
    bool listening = false;
    for (int i = 0; i < 500 && !listening; ++i) {
        const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        listening = ::bind(probe, reinterpret_cast<const sockaddr*>(&bencher), sizeof bencher) != 0;
        ::close(probe);
        if (!listening)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(listening);
    waiting.signal(SIGINT);
    const auto cancelled = waiting.wait(std::chrono::seconds(5));
    ASSERT_TRUE(cancelled) << "the wait was not cancelled";
    EXPECT_EQ(cancelled->exitCode, 1);
    EXPECT_NE(cancelled->err.find("cancelled"), std::string::npos) << cancelled->err;
}

TEST(BenchCli, RemoteCommandsAreBroadcastToShowRunners) {
    IN_OWN_NAMESPACE("BenchCli.RemoteCommandsAreBroadcastToShowRunners");
    Bench b("");
    const int runner = udpSocket("0.0.0.0", 4321);
    for (const auto& [word, command, payload] :
         {std::tuple{"select", 115, Bytes{5}}, std::tuple{"reset", 114, Bytes{}}}) {
        SCOPED_TRACE(word);
        const auto sent = b.cli({"bench", "remote", word});
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        const auto got = receive(runner, 1, 2000);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(ntohs(got[0].second.sin_port), 4000);
        const auto frames = parseDatagram(got[0].first, [](const std::string&) {});
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].command, command);
        EXPECT_EQ(frames[0].payload, payload);
    }
    ::close(runner);
}

// The data slots of the E1.31 packets received, stream-terminated packets left out.
std::vector<Bytes> e131Data(const std::vector<std::pair<Bytes, sockaddr_in>>& packets) {
    std::vector<Bytes> out;
    for (const auto& [p, from] : packets)
        if (p.size() > 126 && (p[112] & 0x40) == 0)
            out.emplace_back(p.begin() + 126, p.end());
    return out;
}

TEST(OutputTestCli, SwitchesGoOutFromTheFirstTickAndTheTestEnds) {
    IN_OWN_NAMESPACE("OutputTestCli.SwitchesGoOutFromTheFirstTickAndTheTestEnds");
    Bench b("");
    const std::string seq = (b.home / "d" / "Demo.vxo").string();
    ASSERT_EQ(b.cli({"demo", seq}).exitCode, 0);
    const int listener = udpSocket("239.255.0.1", 5568);
    ip_mreq group{};
    ::inet_pton(AF_INET, "239.255.0.1", &group.imr_multiaddr);
    group.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::setsockopt(listener, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group), 0);
    const int big = 4 << 20;
    ::setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    const struct {
        std::vector<std::string> switches;
        std::vector<std::pair<std::size_t, int>> slots; // slot index, byte; every other slot 0
        bool allLit;
    } cases[] = {
        {{"--on", "Mini Tree 2=100", "--on", "Arch RGB=100:FF8000"},
         {{1, 255}, {8, 0xFF}, {9, 0x80}, {10, 0}},
         false},
        {{"--on", "Mini Tree 3=150"}, {{2, 255}}, false},
        {{"--all-on"}, {}, true},
        {{"--universe", "1"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches[0] + (c.switches.size() > 1 ? " " + c.switches[1] : ""));
        std::vector<std::string> a{"output-test", seq, "--ticks", "3"};
        a.insert(a.end(), c.switches.begin(), c.switches.end());
        const auto r = b.cli(a);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.out.find("\"ticks\":3}"), std::string::npos) << r.out;
        const auto data = e131Data(receive(listener, 6, 2000));
        ASSERT_EQ(data.size(), 3u) << "one packet per tick";
        for (const auto& d : data) {
            ASSERT_EQ(d.size(), 11u);
            for (std::size_t s = 0; s < d.size(); ++s) {
                int expected = c.allLit ? 255 : 0;
                for (const auto& [slot, value] : c.slots)
                    if (slot == s)
                        expected = value;
                EXPECT_EQ(d[s], expected) << "slot " << s;
            }
        }
    }
    EXPECT_EQ(b.cli({"output-test", seq, "--on", "Nobody=5"}).exitCode, 2);
    EXPECT_EQ(b.cli({"output-test", seq, "--universe", "9"}).exitCode, 2);
    ::close(listener);
}

} // namespace
} // namespace vxo::test
