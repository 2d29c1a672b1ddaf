/*
 * Tests the show's UDP layer on loopback: framing and parsing of QZS...QZE datagrams, the remote
 * receiver and its sender allow list, the once-a-minute record of refused senders, listen address
 * resolution and settings, socket and log file handling across exec, player discovery, and the
 * messenger that addresses only announced players. Receivers run on their own threads, so tests
 * poll shared state with eventually and read the test socket with a bounded receive. NetFixture
 * gives each test a daily log in a temporary folder, stamped by a fixed clock. It also gives one
 * UDP socket on an ephemeral loopback port, used both to send and to collect answers.
 */
#include "show/ShowNetwork.h"
#include "show/Triggers.h"
#include "support/Files.h"
#include "support/Settings.h"
#include "support/TempDir.h"

#include <asio.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

namespace vxo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Dereferences without a check, so callers pass only a command and payload that buildFrame
// accepts.
Bytes frame(std::uint16_t command, std::string_view payload) { return *buildFrame(command, payload); }

// Each int is truncated to one byte, so the character literals and small numbers in the cases
// become raw datagram bytes.
Bytes raw(std::initializer_list<int> v) {
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<std::uint8_t>(x));
    return b;
}

// Joins byte pieces in order, for datagrams that hold several frames or noise.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Waits for a condition another thread makes true, giving up after a bounded number of looks.
template <typename F> bool eventually(F&& f) {
    // 500 looks taken 10 ms apart give up after about five seconds, with one last look after the
    // loop.
    for (int i = 0; i < 500; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return f();
}

TEST(ShowFrame, LayoutAndLimits) {
    EXPECT_EQ(frame(112, ""), raw({'Q', 'Z', 'S', 12, 0, 112, 0, 0, 0, 'Q', 'Z', 'E'}));
    EXPECT_EQ(frame(103, "10.0.0.7"),
              cat({raw({'Q', 'Z', 'S', 20, 0, 103, 0, 8, 0}), Bytes{'1', '0', '.', '0', '.', '0', '.', '7'},
                   raw({'Q', 'Z', 'E'})}));
    EXPECT_TRUE(buildFrame(1, std::string(kMaxFramePayload, 'x')));
    EXPECT_FALSE(buildFrame(1, std::string(kMaxFramePayload + 1, 'x')));
    EXPECT_FALSE(buildFrame(116, ""));
}

// The parser looks for QZS and skips noise before it. On each malformed frame it logs one line and
// keeps scanning, so the good frame behind is still found. Lengths are read little-endian:
// 0x01,0x14 is 5121, over the 5120 limit, and 0x00,0x14 is exactly 5120 with only five bytes
// arrived. Noise alone, even with a stray Q, logs nothing.
TEST(ShowFrame, EachDatagramIsParsedOnItsOwn) {
    const Bytes good = frame(115, "\x02");
    const ShowFrame goodFrame{115, {2}};
    struct Case {
        const char* name;
        Bytes datagram;
        std::size_t frames;
        std::size_t logLines;
    } cases[] = {
        {"whole", good, 1, 0},
        {"noise before", cat({raw({1, 2, 'Q', 'Z', 9}), good}), 1, 0},
        {"noise only", raw({1, 2, 'Q', 'Z', 9, 'Q'}), 0, 0},
        {"total under 12", cat({raw({'Q', 'Z', 'S', 5, 0, 112, 0, 0, 0}), good}), 1, 1},
        {"total 0", cat({raw({'Q', 'Z', 'S', 0, 0, 0, 0}), good}), 1, 1},
        {"total over 5120", cat({raw({'Q', 'Z', 'S', 0x01, 0x14, 112, 0, 0, 0}), good}), 1, 1},
        {"payload length disagrees", cat({raw({'Q', 'Z', 'S', 12, 0, 112, 0, 9, 0, 'Q', 'Z', 'E'}), good}), 1, 1},
        {"bad end", cat({raw({'Q', 'Z', 'S', 12, 0, 112, 0, 0, 0, 'Q', 'Z', 'X'}), good}), 1, 1},
        {"command 116", cat({raw({'Q', 'Z', 'S', 12, 0, 116, 0, 0, 0, 'Q', 'Z', 'E'}), good}), 1, 1},
        {"two in one", cat({good, good}), 2, 0},
        {"the second cut by the end", cat({good, Bytes(good.begin(), good.end() - 1)}), 1, 1},
        {"cut inside the length", cat({good, raw({'Q', 'Z', 'S', 13})}), 1, 1},
        {"claims 5120, has 5", raw({'Q', 'Z', 'S', 0x00, 0x14}), 0, 1},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        const auto got = parseDatagram(c.datagram, [&](const std::string& l) { log.push_back(l); });
        EXPECT_EQ(got.size(), c.frames) << c.name;
        for (const auto& f : got)
            EXPECT_EQ(f, goodFrame) << c.name;
        EXPECT_EQ(log.size(), c.logLines) << c.name;
    }
    // A 13-byte frame (12 bytes plus one payload byte) followed by its own first 7 bytes reports
    // the claimed size and how many bytes were dropped.
    std::vector<std::string> log;
    parseDatagram(cat({good, Bytes(good.begin(), good.begin() + 7)}), [&](const std::string& l) { log.push_back(l); });
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "DataGram Frame of 13 Bytes Cut by DataGram End - 7 Bytes Discarded");
}

struct NetFixture : ::testing::Test {
    test::TempDir dir;
    // Every log line and file name comes from this fixed evening time unless a test moves the
    // clock.
    FixedClock clock{LocalTime{2026, 12, 13, 20, 0, 0, 0}};
    NetworkLog log{dir.path(), clock};
    asio::io_context io;
    // Port 0 lets the system pick a free port, which myPort reports for the code that must answer
    // to it.
    asio::ip::udp::socket sock{io, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)};

    void sendTo(std::uint16_t port, const Bytes& b) {
        sock.send_to(asio::buffer(b), asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
    }
    std::uint16_t myPort() { return sock.local_endpoint().port(); }
    // The next datagram for the test socket, if one comes within a bounded wait.
    std::optional<Bytes> receive() {
        // The socket is made non-blocking so each empty read returns at once. 300 tries of 10 ms
        // bound the wait to about three seconds, and the 6000-byte buffer holds any frame up to
        // 5120.
        sock.non_blocking(true);
        for (int i = 0; i < 300; ++i) {
            Bytes buf(6000);
            asio::ip::udp::endpoint from;
            asio::error_code ec;
            const std::size_t n = sock.receive_from(asio::buffer(buf), from, 0, ec);
            if (!ec) {
                buf.resize(n);
                return buf;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // A log file not yet written reads as empty text.
    std::string logText() { return readWholeFile(log.file()).value_or(""); }
};

// Commands land in RemoteState atomics: play sets lastCommand to 'p', stop sets it to 'q', and
// select's one payload byte becomes pendingSelection. Alternating stop and select five times shows
// that each frame after the oversized claim is obeyed.
TEST_F(NetFixture, RemoteReceiverSurvivesAFloodAndStillObeys) {
    RemoteState state;
    state.songCount = 5;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    RemoteReceiver remote(log, state, o);
    ASSERT_TRUE(remote.start());
    ASSERT_TRUE(remote.running());

    sendTo(remote.port(), frame(kRemotePlay, ""));
    ASSERT_TRUE(eventually([&] { return state.lastCommand.load() == 'p'; }));

    // A frame that claims 5,120 bytes in a 5-byte datagram is discarded with its datagram; the
    // play frames after it are each obeyed at once.
    sendTo(remote.port(), raw({'Q', 'Z', 'S', 0x00, 0x14}));
    for (int i = 1; i <= 5; ++i) {
        sendTo(remote.port(), frame(kRemoteStop, ""));
        ASSERT_TRUE(eventually([&] { return state.lastCommand.load() == 'q'; })) << i;
        sendTo(remote.port(), frame(kRemoteSelect, std::string(1, static_cast<char>(i))));
        ASSERT_TRUE(eventually([&] { return state.pendingSelection.load() == i; })) << i;
    }

    // The junk is seeded and has random bytes up to 599 long; every third datagram is a cut copy
    // of the good frame, and every seventh is a bare header with a random length. On multiples of
    // 21 the header wins.
    std::mt19937 rng(7);
    const Bytes good = frame(kRemoteSelect, "\x03");
    for (int i = 0; i < 2000; ++i) {
        Bytes junk(rng() % 600);
        for (auto& b : junk)
            b = static_cast<std::uint8_t>(rng());
        if (i % 3 == 0)
            junk = Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(rng() % good.size()));
        if (i % 7 == 0)
            junk = raw({'Q', 'Z', 'S', static_cast<int>(rng() % 256), static_cast<int>(rng() % 256)});
        sendTo(remote.port(), junk);
    }
    // Datagrams may be dropped under the flood; nothing of it is held for the good frame to wait on.
    EXPECT_TRUE(eventually([&] {
        // The good frame is sent again on each look, since any single copy may be dropped.
        sendTo(remote.port(), good);
        return state.pendingSelection.load() == 3;
    }));
    remote.stop();
    EXPECT_FALSE(remote.running());
    // Discarded datagrams leave log lines stamped by the fixed clock.
    EXPECT_NE(logText().find("  12/13/26 - 8:00 PM - DataGram"), std::string::npos);
}

TEST_F(NetFixture, SendersOutsideTheAllowListAreLoggedAndIgnored) {
    RemoteState state;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    o.allow = SenderAllowList::parse("10.0.0.0/8");
    RemoteReceiver remote(log, state, o);
    ASSERT_TRUE(remote.start());
    sendTo(remote.port(), frame(kRemotePlay, ""));
    EXPECT_TRUE(eventually([&] { return logText().find("DataGram Refused from 127.0.0.1") != std::string::npos; }));
    EXPECT_EQ(state.lastCommand.load(), 0);
    remote.stop();

    struct Case {
        const char* text;
        bool valid;
        const char* address;
        bool allowed;
    } cases[] = {{"10.0.0.0/24, 192.168.1.7", true, "10.0.0.99", true},
                 {"10.0.0.0/24, 192.168.1.7", true, "10.0.1.1", false},
                 {"10.0.0.0/24, 192.168.1.7", true, "192.168.1.7", true},
                 {"0.0.0.0/0", true, "8.8.8.8", true},
                 {"10.0.0.0/33", false, "", false},
                 {"10.0.0", false, "", false},
                 {"", true, "127.0.0.1", false}};
    for (const auto& c : cases) {
        const auto l = SenderAllowList::parse(c.text);
        ASSERT_EQ(l.has_value(), c.valid) << c.text;
        if (l) {
            EXPECT_EQ(l->allows(c.address), c.allowed) << c.text << " " << c.address;
        }
    }
}

// Each sender gets one line per minute: the first refusal logs, and later ones within 60 seconds
// are only counted. The line at 1060 reports 42: the 40 silent ones, the one at 1059 and itself. A
// time earlier than the last line logs at once with its count, here 1061 and 10.
TEST_F(NetFixture, RefusedSendersAreLoggedOnceAMinuteWithACount) {
    RefusedSenders r;
    EXPECT_EQ(r.refuse("10.0.0.9", 1000), "DataGram Refused from 10.0.0.9");
    for (int i = 0; i < 40; ++i)
        EXPECT_FALSE(r.refuse("10.0.0.9", 1000 + i)) << i;
    EXPECT_EQ(r.refuse("10.0.0.8", 1020), "DataGram Refused from 10.0.0.8");
    EXPECT_FALSE(r.refuse("10.0.0.9", 1059));
    EXPECT_EQ(r.refuse("10.0.0.9", 1060), "DataGram Refused from 10.0.0.9 - 42 Refused Since Last Logged");
    EXPECT_FALSE(r.refuse("10.0.0.9", 1061));
    // A clock set back does not silence a sender.
    EXPECT_EQ(r.refuse("10.0.0.9", 10), "DataGram Refused from 10.0.0.9 - 2 Refused Since Last Logged");
    // Forged senders beyond the table are not remembered until their minute is over.
    for (unsigned i = 0; i < RefusedSenders::kMaxSenders; ++i)
        r.refuse("10.1." + std::to_string(i / 256) + "." + std::to_string(i % 256), 2000);
    EXPECT_FALSE(r.refuse("10.2.0.1", 2001));
    EXPECT_EQ(r.refuse("10.2.0.1", 2060), "DataGram Refused from 10.2.0.1");

    // Through the receiver: a flood from one refused sender makes one line.
    RemoteState state;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    o.allow = SenderAllowList::parse("10.0.0.0/8");
    RemoteReceiver remote(log, state, o);
    ASSERT_TRUE(remote.start());
    for (int i = 0; i < 50; ++i)
        sendTo(remote.port(), frame(kRemotePlay, ""));
    sendTo(remote.port(), frame(kRemotePlay, ""));
    EXPECT_TRUE(eventually([&] { return logText().find("DataGram Refused from 127.0.0.1") != std::string::npos; }));
    // A short pause lets any late datagrams reach the log before the receiver stops.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    remote.stop();
    const std::string text = logText();
    // find equal to rfind means "Refused" appears once, so 51 frames made a single line.
    EXPECT_EQ(text.find("Refused"), text.rfind("Refused")) << text;
}

// A setting is trimmed. Empty or "all" listens everywhere, and an adapter name such as lo resolves
// to its address. An unknown adapter, or an address not held here, is refused with a Not Found
// message.
TEST_F(NetFixture, ListeningAddressAndDefaultSenders) {
    struct Case {
        const char* setting;
        const char* address; // nullptr: refused
    } cases[] = {{"", "0.0.0.0"},        {" all ", "0.0.0.0"}, {"lo", "127.0.0.1"},
                 {"127.0.0.1", "127.0.0.1"}, {"no-such-adapter9", nullptr}, {"192.0.2.77", nullptr}};
    for (const auto& c : cases) {
        const auto point = resolveListen(c.setting);
        ASSERT_EQ(point.has_value(), c.address != nullptr) << c.setting;
        if (!point) {
            EXPECT_NE(point.error().find("Not Found"), std::string::npos) << c.setting;
            continue;
        }
        EXPECT_EQ(point->address, c.address) << c.setting;
        // One adapter's subnet and the loopback network, never every adapter's.
        EXPECT_LE(point->defaultSenders.nets().size(), 2u) << c.setting;
        // Loopback senders are allowed by default whatever address is chosen.
        EXPECT_TRUE(point->defaultSenders.allows("127.0.0.9")) << c.setting;
    }
    // lo's default senders hold no network beyond loopback.
    EXPECT_FALSE(resolveListen("lo")->defaultSenders.allows("192.0.2.1"));
    EXPECT_EQ(localAddressForSending("lo"), "127.0.0.1");

    // Unset settings read as an empty listen and no list. A value is trimmed, and an invalid list
    // is dropped with one problem reported rather than failing the read.
    MemorySettings settings;
    EXPECT_EQ(readShowNetworkSettings(settings).listen, "");
    EXPECT_FALSE(readShowNetworkSettings(settings).allow);
    settings.setValue(kListenAddressSetting, " lo ");
    settings.setValue(kAllowedSendersSetting, "10.0.0.0/24");
    auto read = readShowNetworkSettings(settings);
    EXPECT_EQ(read.listen, "lo");
    ASSERT_TRUE(read.allow);
    EXPECT_TRUE(read.allow->allows("10.0.0.3"));
    EXPECT_TRUE(read.problems.empty());
    settings.setValue(kAllowedSendersSetting, "10.0.0.0/99");
    read = readShowNetworkSettings(settings);
    EXPECT_FALSE(read.allow);
    EXPECT_EQ(read.problems.size(), 1u);
}

// Sockets open in this process that a started program would inherit.
std::set<std::string> inheritableSockets() {
    std::set<std::string> out;
    // Each /proc/self/fd entry is a link to its target, and socket targets begin with "socket:". A
    // failed readlink gives an empty target, which is skipped.
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        const auto target = std::filesystem::read_symlink(fd.path(), ec).string();
        const int n = std::stoi(fd.path().filename().string());
        // A descriptor without FD_CLOEXEC survives exec into a started program.
        if (target.starts_with("socket:") && (::fcntl(n, F_GETFD) & FD_CLOEXEC) == 0)
            out.insert(target);
    }
    return out;
}

// With and without SO_REUSEADDR, a second bind to the receiver's port fails with address_in_use,
// so no other socket can share it and take its datagrams.
TEST_F(NetFixture, NobodyCanBindBesideTheReceiver) {
    const auto before = inheritableSockets();
    RemoteState state;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    RemoteReceiver remote(log, state, o);
    ASSERT_TRUE(remote.start());
    for (const bool reuse : {false, true}) {
        asio::ip::udp::socket other(io);
        other.open(asio::ip::udp::v4());
        other.set_option(asio::socket_base::reuse_address(reuse));
        asio::error_code ec;
        other.bind({asio::ip::make_address_v4("127.0.0.1"), remote.port()}, ec);
        EXPECT_EQ(ec, asio::error::address_in_use) << reuse;
    }
    // The receiver's socket is not handed to programs the show starts.
    EXPECT_EQ(inheritableSockets(), before);
    remote.stop();
}

TEST_F(NetFixture, TheLogFileIsOpenedOnceADayAndClosedOnExec) {
    // Collects descriptors whose target file name starts with the daily log prefix.
    auto openLogs = [&] {
        std::vector<int> fds;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(fd.path(), ec).filename().string().starts_with("VXO_ErrorTcpIp_"))
                fds.push_back(std::stoi(fd.path().filename().string()));
        }
        return fds;
    };
    // The first write opens the day's file close-on-exec, and later writes that day reuse the same
    // descriptor.
    log.write("one");
    const auto first = openLogs();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(::fcntl(first[0], F_GETFD) & FD_CLOEXEC, 0);
    log.write("two");
    EXPECT_EQ(openLogs(), first);
    EXPECT_EQ(logText(), "  12/13/26 - 8:00 PM - one\n  12/13/26 - 8:00 PM - two\n");
    // After midnight the next day's file.
    const auto yesterday = log.file();
    // Five seconds past midnight the file changes and the old descriptor is closed, leaving one
    // open. The new file holds only the new line, with the hour printed as 0.
    clock.set(LocalTime{2026, 12, 14, 0, 0, 5, 0});
    log.write("three");
    EXPECT_NE(log.file(), yesterday);
    EXPECT_EQ(openLogs().size(), 1u);
    EXPECT_EQ(logText(), "  12/14/26 - 0:00 AM - three\n");
}

// An announce carries ">n" with a player number from 1 to 10 and nothing else. A space, a missing
// >, 11, 0 or a trailing letter is ignored, and so is ">4" sent with the play command. The
// accepted ">3" gets an answer sent to the port given at construction.
TEST_F(NetFixture, DiscoveryKeepsAnnouncedPlayersAndAnswers) {
    PlayerAddressTable players;
    ShowUdpReceiver::Options o;
    o.listen = "127.0.0.1";
    DiscoveryListener listener(log, players, o, myPort());
    ASSERT_TRUE(listener.start());
    for (const char* ignored : {"> 11", "3", ">11", ">0", ">3x"})
        sendTo(listener.port(), frame(kPlayerAnnounce, ignored));
    sendTo(listener.port(), frame(kPlayerPlay, ">4"));
    sendTo(listener.port(), frame(kPlayerAnnounce, ">3"));
    const auto answer = receive();
    ASSERT_TRUE(answer);
    const auto frames = parseDatagram(*answer, [](const std::string&) {});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].command, kPlayerAnswer);
    // The answer names the address the listener listens on.
    EXPECT_EQ(std::string(frames[0].payload.begin(), frames[0].payload.end()), "127.0.0.1");
    listener.stop();
    // The snapshot holds ten addresses, player p at index p-1, empty where no player announced.
    const auto table = players.snapshot();
    for (unsigned p = 1; p <= 10; ++p)
        EXPECT_EQ(table[p - 1], p == 3 ? "127.0.0.1" : "") << p;
}

// Player 2 is set by hand. The broadcast address is loopback and playerTo is the test socket, so
// every message and broadcast lands here.
TEST_F(NetFixture, PlayerMessagesGoToAnnouncedPlayersOnly) {
    PlayerAddressTable players;
    players.set(2, "127.0.0.1");
    ShowNetworkPorts ports;
    ports.playerFrom = 0;
    ports.playerTo = myPort();
    ports.broadcast = "127.0.0.1";
    PlayerMessenger messenger(log, players, ports, "127.0.0.1");

    auto next = [&]() -> std::optional<ShowFrame> {
        const auto d = receive();
        if (!d)
            return std::nullopt;
        auto f = parseDatagram(*d, [](const std::string&) {});
        return f.size() == 1 ? std::optional(f[0]) : std::nullopt;
    };
    auto text = [](const ShowFrame& f) { return std::string(f.payload.begin(), f.payload.end()); };

    // An unannounced player is skipped and logged with the command number. A payload of 100
    // characters is refused and logged, and one of 99 goes out.
    EXPECT_FALSE(messenger.send(5, kPlayerLoadAndPlay, "film.mp4"));
    EXPECT_NE(logText().find("Player 5 Not Announced - Message 104 Skipped"), std::string::npos);
    EXPECT_FALSE(messenger.send(2, kPlayerLoadAndPlay, std::string(100, 'v')));
    EXPECT_NE(logText().find("Refused"), std::string::npos);
    EXPECT_TRUE(messenger.send(2, kPlayerLoadAndPlay, std::string(99, 'v')));
    auto f = next();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->command, kPlayerLoadAndPlay);

    // The song start: 108 to all and 109 per video slot; 110 once the runner's load delay is over.
    VideoStartData videos;
    videos.forPlayer(2) = "intro.mp4";
    videos.forPlayer(7) = "nobody.mp4"; // player 7 never announced: skipped
    // sendSongCue sends 108 to all and 109 to each announced player with a video, carrying the
    // time, a number and the file. It returns true here, where a video is set. sendVideosGo then
    // sends 110 with the time.
    EXPECT_TRUE(sendSongCue(videos, true, 72000, messenger, log));
    sendVideosGo(72000, messenger);
    std::vector<std::pair<int, std::string>> got;
    // Reads until receive times out, keeping each command with its payload as text.
    while (auto g = next())
        got.emplace_back(g->command, text(*g));
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{108, ""}, {109, "72000,1,intro.mp4"}, {110, "72000"}}));
    // No video: the song start alone, and nothing for the players to wait for.
    EXPECT_FALSE(sendSongCue(VideoStartData{}, false, 72000, messenger, log));
    got.clear();
    while (auto g = next())
        got.emplace_back(g->command, text(*g));
    EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{{108, ""}}));
}

} // namespace
} // namespace vxo
