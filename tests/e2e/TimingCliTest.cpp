// Show-night timing end to end: vxo-cli's timing options, the E1.31 synchronisation packets as
// Wireshark sees them, and an independent receiver (OLA's olad) holding the levels the
// sequence renders. Each runs in a network namespace of the test's own.
#include "Run.h"

#include "support/NetNamespace.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace vxo::test;

namespace {

// The running test binary, so the test can be run again inside a namespace.
std::string selfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs the test again in a network namespace of its own, unless it is already in one.
#define IN_OWN_NETNS(what)                                                                                           \
    if (!insideOwnNetNamespace()) {                                                                                  \
        if (!namespacesAllowed())                                                                                    \
            GTEST_SKIP() << "cannot make a network namespace here (unshare -n not permitted): " what " skipped";    \
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();                                 \
        const auto inner = runInNetNamespace(selfPath(), std::string(info->test_suite_name()) + "." + info->name()); \
        if (inner.skipped())                                                                                         \
            GTEST_SKIP() << inner.output;                                                                            \
        EXPECT_EQ(inner.status, 0) << inner.output;                                                                  \
        return;                                                                                                      \
    }

// Splits on newlines; a final line without a newline is still returned.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Tab-separated fields, the layout tshark's "-T fields" writes.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string f; std::getline(cells, f, '\t');)
        fields.push_back(f);
    return fields;
}

// The numbers of the array after "key" (blanks allowed around the colon, as olad writes it).
std::vector<double> jsonNumbers(const std::string& json, const std::string& key) {
    // Example: for `"levels" : [0, 50.5]` this returns {0, 50.5}; on a missing key or array it
    // returns empty.
    std::vector<double> out;
    // Only the first occurrence of the quoted key is used.
    const auto at = json.find("\"" + key + "\"");
    // If the key is missing, open stays npos and the check below returns.
    const auto open = at == std::string::npos ? at : json.find('[', at);
    // Between the key's closing quote and '[' only spaces and colons may appear; otherwise '['
    // belongs to something else.
    if (open == std::string::npos || json.find_first_not_of(" :", at + key.size() + 2) != open)
        return out;
    const auto from = open + 1;
    // Text up to the first ']' after '['; nested arrays are not handled.
    std::istringstream in(json.substr(from, json.find(']', from) - from));
    // Each comma-separated item is parsed with stod, which skips leading blanks.
    for (std::string item; std::getline(in, item, ',');)
        out.push_back(std::stod(item));
    return out;
}

// A demo sequence made by the CLI in a fresh home, with helpers to play it and to read back its
// rendered levels.
struct Demo {
    TempDir home;
    std::string seq = (home / "d/Demo.vxo").string();
    // The sequence lives in a subfolder d of the home.
    Demo() { EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home.path().string(), "demo", seq}, home.path()).exitCode, 0); }
    // Plays with the dummy audio driver so no sound device is needed.
    RunResult play(std::vector<std::string> options) {
        std::vector<std::string> args = {"--home", home.path().string(), "play", seq};
        args.insert(args.end(), options.begin(), options.end());
        return run(VXO_CLI_PATH, args, home.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    }
    // The first eight slots of universe 1 (the mini trees) at each of the first cells.
    std::vector<std::vector<int>> treeBytes(int cells) {
        // One level array per tree; each must have at least as many cells as tree 1.
        std::vector<std::vector<double>> trees;
        for (int t = 1; t <= 8; ++t) {
            const auto levels = run(VXO_CLI_PATH,
                                    {"--home", home.path().string(), "levels", seq, "--channel",
                                     "Mini Tree " + std::to_string(t), "--to", std::to_string(cells)},
                                    home.path());
            EXPECT_EQ(levels.exitCode, 0) << levels.err;
            trees.push_back(jsonNumbers(levels.out, "levels"));
        }
        std::vector<std::vector<int>> out;
        // Turned around so each entry is one cell's 8 bytes, matching what the receiver holds.
        for (std::size_t c = 0; c < trees[0].size(); ++c) {
            std::vector<int> b;
            for (const auto& t : trees)
                b.push_back(static_cast<int>(std::clamp(t[c], 0.0, 100.0) * 255.0 / 100.0));
            out.push_back(b);
        }
        return out;
    }
};

// One GET on the loopback of this namespace; the body of the answer.
std::string httpGet(std::uint16_t port, const std::string& path) {
    // A bare socket client so the test needs no HTTP library.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    // Any failure leaves reply empty, which callers read as "not answering".
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        // HTTP/1.0, so the server closes the connection and the read loop ends at EOF.
        if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
            char buf[4096];
            for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
                reply.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // The body follows the first blank line; no headers are parsed.
    const auto body = reply.find("\r\n\r\n");
    return body == std::string::npos ? std::string() : reply.substr(body + 4);
}

} // namespace

// One played run checks the stats line; then each bad option value must be refused.
TEST(TimingCli, StatsLineDelaysAndSyncUniverseOptions) {
    IN_OWN_NETNS("play")
    Demo demo;
    // A delayed universe and synchronisation still play every cell; the last line is the stats.
    const auto played = demo.play({"--seconds", "2", "--stats", "--delay", "1=40", "--sync-universe", "9"});
    // 2 seconds at 50 ms per cell is about 40 cells, hence the floor of 30 below.
    ASSERT_EQ(played.exitCode, 0) << played.err;
    const auto lines = linesOf(played.out);
    ASSERT_FALSE(lines.empty());
    // Captures sent, missed, duplicated and the p50, p99 and max lateness, in that order.
    static const std::regex stats(
        R"(\{"cellsSent":(\d+),"cellsMissed":(\d+),"cellsDuplicated":(\d+),"lateMs":\{"p50":(\d+\.\d+),"p99":(\d+\.\d+),"max":(\d+\.\d+)\}\})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines.back(), m, stats)) << lines.back();
    // Set below 40 to allow for start-up time.
    EXPECT_GT(std::stoi(m[1]), 30) << "about 40 cells of 50 ms in two seconds";
    EXPECT_LE(std::stod(m[4]), std::stod(m[5]));
    EXPECT_LE(std::stod(m[5]), std::stod(m[6]));

    // Refused before anything opens, each with its reason.
    const struct {
        std::vector<std::string> options;
        const char* says;
    } refused[] = {
        {{"--delay", "1=1001"}, "0 to 1000 ms"},
        {{"--delay", "1"}, "--delay takes U=MS"},
        {{"--delay", "0=10"}, "--delay takes U=MS"},
        {{"--sync-universe", "64000"}, "1 to 63999"},
        {{"--sync-universe", "x"}, "1 to 63999"},
    };
    // Usage errors exit with 2 and print nothing on stdout, so no playback starts.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.options[1]);
        const auto out = demo.play(r.options);
        // Exit 2, not 1: the options are rejected before playing.
        EXPECT_EQ(out.exitCode, 2);
        EXPECT_TRUE(out.out.empty()) << out.out;
        EXPECT_NE(out.err.find(r.says), std::string::npos) << out.err;
    }
}

// Captures E1.31 on the loopback while the demo plays, then checks each data packet and its sync
// packet field by field.
TEST(TimingCli, WiresharkSeesTheSynchronisationAddressAndEachCellsSyncPacket) {
    IN_OWN_NETNS("capture")
    if (!std::filesystem::exists("/usr/bin/tshark"))
        GTEST_SKIP() << "tshark is not installed (scripts/setup installs it): capture skipped";
    Demo demo;
    const std::string pcap = (demo.home / "capture.pcapng").string();
    // Captures E1.31's UDP port for 6 seconds, long enough to cover the 2 s play.
    Child capture("/usr/bin/tshark", {"-i", "lo", "-f", "udp port 5568", "-a", "duration:6", "-w", pcap},
                  demo.home.path());
    // Waits up to 10 s for tshark to create the file, a sign that it is capturing.
    for (int i = 0; i < 100 && !std::filesystem::exists(pcap); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!std::filesystem::exists(pcap))
        GTEST_SKIP() << "tshark could not capture on the loopback here";
    // A short margin so the first packets are not missed.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto played = demo.play({"--seconds", "2", "--sync-universe", "258"});
    ASSERT_EQ(played.exitCode, 0) << played.err;
    ASSERT_TRUE(capture.wait(std::chrono::seconds(20)).has_value());

    // Every packet in order: the dissector decodes the data packets (it names the
    // synchronisation address "Reserved", as E1.31-2009 had it); the synchronisation packets it
    // does not know (Debian 12's Wireshark 4.0), so their bytes are read from the capture.
    const auto decoded = run("/usr/bin/tshark",
                             {"-r", pcap, "--enable-heuristic", "acn", "-o", "acn.dmx_enable:TRUE", "-T", "fields",
                              "-e", "ip.dst", "-e", "udp.length", "-e", "acn.dmx.universe", "-e", "acn.dmx.reserved",
                              "-e", "acn.dmx.seq_number", "-e", "acn.dmx.options", "-e", "data.data", "-e",
                              "_ws.malformed"},
                             demo.home.path());
    // Fields per row: destination, UDP length, universe, sync address, sequence, options, raw
    // data, malformed flag.
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const auto rows = linesOf(decoded.out);
    if (rows.empty())
        GTEST_SKIP() << "capturing on the loopback gives no packets on this machine: capture skipped";
    // expectedSync counts sync packets seen, for checking each one's own sequence number.
    int dataPackets = 0, syncPackets = 0, expectedSync = 0;
    bool lastWasData = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i]);
        const auto f = fieldsOf(rows[i]);
        ASSERT_GE(f.size(), 2u);
        // The data multicast group for universe 1.
        if (f[0] == "239.255.0.1") {
            ASSERT_GE(f.size(), 6u);
            EXPECT_EQ(f[2], "1");
            EXPECT_EQ(f[3], "258") << "the data packet names the synchronisation universe";
            EXPECT_TRUE(f.size() < 8 || f[7].empty()) << "malformed";
            // Options may be written in hex, hence base 0; 0x40 marks a stream-terminated packet.
            const bool closing = std::stoi(f[5], nullptr, 0) == 0x40;
            // Each cell's data packet is followed by one sync packet; closing packets are not.
            if (lastWasData && !closing)
                ADD_FAILURE() << "a data packet without its sync packet";
            // A closing packet is owed no sync packet.
            lastWasData = !closing;
            ++dataPackets;
        } else {
            // 258 = 1 x 256 + 2, so its group ends in 1.2.
            ASSERT_EQ(f[0], "239.255.1.2") << "the sync packet goes to the group of universe 258";
            // A sync packet is 49 bytes and UDP adds 8, giving 57.
            EXPECT_EQ(f[1], "57") << "49 bytes and the UDP header";
            ASSERT_GE(f.size(), 7u);
            const std::string& hex = f[6];
            // 49 bytes are 98 hex digits; each byte offset below is half the hex position, so 88
            // is byte 44.
            ASSERT_EQ(hex.size(), 98u);
            EXPECT_EQ(hex.substr(0, 32), "001000004153432d45312e3137000000"); // preamble, "ASC-E1.17"
            EXPECT_EQ(hex.substr(32, 12), "702100000008") << "root layer: 49 - 16 bytes, extended vector";
            EXPECT_EQ(hex.substr(76, 12), "700b00000001") << "framing layer: 11 bytes, synchronisation vector";
            // The sequence is one byte and wraps at 256.
            EXPECT_EQ(std::stoi(hex.substr(88, 2), nullptr, 16), expectedSync % 256) << "its own sequence";
            EXPECT_EQ(hex.substr(90, 8), "01020000") << "synchronisation address 258, reserved";
            EXPECT_TRUE(lastWasData) << "a sync packet follows a cell's data";
            lastWasData = false;
            ++expectedSync;
            ++syncPackets;
        }
    }
    EXPECT_GT(syncPackets, 30);
    // Every cell's data packet had a sync packet; the three closing ones did not.
    EXPECT_EQ(dataPackets, syncPackets + 3) << "one sync per cell; the three closing packets have none";
}

// Sends the demo to an olad instance over a veth pair and checks that each universe snapshot olad
// holds matches some rendered cell.
TEST(TimingCli, OlaReceiverHoldsTheLevelsTheSequenceRenders) {
    IN_OWN_NETNS("olad receiver")
    for (const char* tool : {"/usr/bin/olad", "/usr/bin/ola_patch", "/usr/bin/setpriv"})
        if (!std::filesystem::exists(tool))
            GTEST_SKIP() << tool << " is not installed (scripts/setup installs ola): receiver test skipped";
    // setpriv below runs olad as this user, so the user must exist.
    if (std::system("id olad >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no olad user (the ola package makes it): receiver test skipped";
    // olad takes no E1.31 from the loopback: the sender's side and olad's side of a veth pair.
    // Both addresses are this namespace's own, so the receiving side must accept them.
    if (std::system("ip link add vxo0 type veth peer name vxo1 2>/dev/null && ip addr add 10.77.0.1/24 dev vxo0 && "
                    "ip addr add 10.77.0.2/24 dev vxo1 && ip link set vxo0 up && ip link set vxo1 up && "
                    "ip route replace 224.0.0.0/4 dev vxo0 && sysctl -qw net.ipv4.conf.all.rp_filter=0 "
                    "net.ipv4.conf.vxo1.rp_filter=0 net.ipv4.conf.vxo1.accept_local=1") != 0)
        GTEST_SKIP() << "cannot make a veth pair in this namespace: receiver test skipped";
    // Made after the network set-up so its home holds olad's configuration.
    Demo demo;
    // olad refuses to run as root; its configuration folder is its own to write.
    const auto conf = demo.home / "ola";
    std::filesystem::create_directories(conf);
    {
        std::ofstream(conf / "ola-e131.conf") << "enabled = true\nip = 10.77.0.2\ninput_ports = 1\noutput_ports = 0\n"
                                                 "ignore_preview = true\nrevision = 0.46\nprepend_hostname = false\n";
        for (const char* other : {"artnet", "dummy", "espnet", "ftdidmx", "gpio", "karate", "kinet", "milinst",
                                  "opendmx", "openpixelcontrol", "osc", "pathport", "renard", "sandnet", "shownet",
                                  "spi", "stageprofi", "uartdmx", "usbdmx", "usbserial"})
            std::ofstream(conf / ("ola-" + std::string(other) + ".conf")) << "enabled = false\n";
    }
    // Opened fully so the olad user can reach and write its configuration.
    std::filesystem::permissions(demo.home.path(), std::filesystem::perms::all);
    for (const auto& e : std::filesystem::recursive_directory_iterator(conf))
        std::filesystem::permissions(e.path(), std::filesystem::perms::all);
    std::filesystem::permissions(conf, std::filesystem::perms::all);
    // Runs olad as the olad user without the test's groups, reading its configuration from conf.
    Child olad("/usr/bin/setpriv", {"--reuid=olad", "--regid=nogroup", "--clear-groups", "/usr/bin/olad", "-c",
                                    conf.string(), "-l", "2", "--no-register-with-dns-sd"},
               demo.home.path());
    // Polls the HTTP port for up to 10 s until olad answers.
    bool up = false;
    for (int i = 0; i < 100 && !up; ++i) {
        up = !httpGet(9090, "/json/server_stats").empty();
        if (!up)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(up) << "olad did not answer on its HTTP port";
    // Patches the E1.31 input port to universe 1 so olad holds what arrives there.
    const auto patched = run("/usr/bin/ola_patch", {"--device", "1", "--port", "0", "--input", "--universe", "1"},
                             demo.home.path());
    ASSERT_EQ(patched.exitCode, 0) << patched.err;

    // What olad holds while the song plays (at the end the stream is terminated and it lets go).
    Child player(VXO_CLI_PATH, {"--home", demo.home.path().string(), "play", demo.seq, "--seconds", "3"},
                 demo.home.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    // Only snapshots with exactly 11 values are kept; the first 8 are the mini trees.
    std::vector<std::vector<int>> held;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Samples every 150 ms while the 3 s song plays.
    while (std::chrono::steady_clock::now() < until) {
        const std::string dmx = httpGet(9090, "/get_dmx?u=1");
        const auto values = jsonNumbers(dmx, "dmx");
        if (values.size() == 11)
            held.emplace_back(values.begin(), values.begin() + 8);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    const auto done = player.wait(std::chrono::seconds(20));
    ASSERT_TRUE(done.has_value());
    ASSERT_EQ(done->exitCode, 0) << done->err;
    ASSERT_GE(held.size(), 5u) << "olad held the universe too seldom";

    // Each sample is the trees' bytes of a cell the song was at: the integer part of level x 255 / 100.
    const auto cells = demo.treeBytes(100);
    for (std::size_t i = 0; i < held.size(); ++i) {
        SCOPED_TRACE(i);
        // Each held snapshot must equal some cell's bytes, not a mix of two.
        EXPECT_NE(std::find(cells.begin(), cells.end(), held[i]), cells.end()) << "olad holds bytes no cell has";
    }
    EXPECT_TRUE(std::any_of(held.begin(), held.end(),
                            [](const auto& v) { return std::any_of(v.begin(), v.end(), [](int b) { return b != 0; }); }))
        << "the demo's trees are lit in its first seconds";
    // olad runs as a child; it is stopped here and given 5 s to exit.
    olad.signal(SIGTERM);
    (void)olad.wait(std::chrono::seconds(5));
}
