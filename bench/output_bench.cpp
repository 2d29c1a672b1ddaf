// Live output: (1) how late each cell's E1.31 datagrams arrive after the cell boundary of the
// audio position, playing through the real engine against SDL's dummy audio driver, with 200
// universes of 25-ms cells; (2) datagrams per second of the send path for 1,000 universes as a
// ratio to a bare sendto loop of 638-byte datagrams; (3) the E1.31 send interval's p99 with one
// serial port that holds every write 50 ms, as a ratio to the same run without it. Multicast
// stays inside a network namespace of the program's own (it re-runs itself under `unshare -n`);
// (3) needs no network and runs first, outside it.
#include "audio/SdlAudioDevice.h"
#include "kit/MulticastSender.h"
#include "output/OutputEngine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace vxo;
using Mono = std::chrono::steady_clock;

namespace {

double secondsSince(Mono::time_point t0, Mono::time_point t) { return std::chrono::duration<double>(t - t0).count(); }

struct NoSerial final : SerialPorts {
    std::expected<std::unique_ptr<SerialPort>, int> open(const std::string&) override { return std::unexpected(2); }
};
struct NoFtdi final : FtdiDriver {
    std::expected<std::unique_ptr<FtdiDevice>, int> open(const std::string&) override { return std::unexpected(2); }
    std::expected<std::vector<FtdiDeviceInfo>, int> devices() override { return std::vector<FtdiDeviceInfo>{}; }
};
struct PrintEvents final : OutputEvents {
    void errorPosted(int, const std::string& text) override { std::fprintf(stderr, "engine: %s\n", text.c_str()); }
};
// Sends one datagram at a time: the send path without the batch.
struct OneByOne final : DatagramSender {
    explicit OneByOne(DatagramSender& s) : inner(s) {}
    std::expected<void, int> activate(const std::string& l) override { return inner.activate(l); }
    void deactivate() override { inner.deactivate(); }
    bool active() const override { return inner.active(); }
    SendResult send(const Ipv4Endpoint& to, std::span<const std::uint8_t> b) override { return inner.send(to, b); }
    DatagramSender& inner;
};

struct DeviceClock final : PlaybackClock {
    const SdlAudioDevice& device;
    explicit DeviceClock(const SdlAudioDevice& d) : device(d) {}
    std::optional<std::uint64_t> position() const override {
        return device.isOpen() ? std::optional(audibleFrames(device, 0)) : std::nullopt;
    }
};

std::shared_ptr<OutputSnapshot> snapshot(int universes, std::vector<RawChan>& channels, std::uint16_t grid,
                                         std::uint32_t cells) {
    auto s = std::make_shared<OutputSnapshot>();
    s->gridCode = grid;
    s->numberOfTimeCells = cells;
    s->readyForTransmission = true;
    for (const RawChan& c : channels)
        s->channels.push_back(channelOutput(c));
    for (int u = 1; u <= universes; ++u) {
        UniversePlan p;
        p.universe = static_cast<std::uint32_t>(u);
        p.transport = TransportCode::Ethernet;
        p.protocol = Protocol::E131;
        for (std::size_t k = 0; k < 512; ++k)
            p.slots.push_back({static_cast<std::int32_t>(k % channels.size()), 0, nullptr});
        s->universes.push_back(std::move(p));
    }
    return s;
}

double percentile(std::vector<double> v, double q) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))];
}

void timing(int seconds) {
    constexpr int kUniverses = 200;
    const std::uint32_t cells = static_cast<std::uint32_t>(seconds * 40 + 40);
    // Slot 0 carries the cell's low byte, slot 1 its high byte: each datagram names its cell.
    std::vector<RawChan> channels(2);
    for (auto& ch : channels)
        ch.levels.resize(cells);
    for (std::uint32_t c = 0; c < cells; ++c) {
        channels[0].levels[c] = (static_cast<float>(c % 256) + 0.5f) * 100.0f / 255.0f;
        channels[1].levels[c] = (static_cast<float>(c / 256) + 0.5f) * 100.0f / 255.0f;
    }
    SdlAudioDevice device;
    // The device's own position: counted per callback and run on by the monotonic clock between.
    DeviceClock raw(device);
    NoSerial serial;
    NoFtdi ftdi;
    auto udp = makeUdpSender();
    OutputDevices devices{serial, ftdi, *udp, {}, Cid{}, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }};
    PrintEvents events;
    OutputEngine engine(raw, devices, events);
    engine.publish(snapshot(kUniverses, channels, 1, cells));

    // Receive the first and the last universe.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int big = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kE131Port);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    for (const char* g : {"239.255.0.1", "239.255.0.200"}) {
        ip_mreq m{};
        inet_pton(AF_INET, g, &m.imr_multiaddr);
        m.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
        setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
    }
    struct Arrival {
        int universe;
        std::uint32_t cell;
        Mono::time_point t;
    };
    std::vector<Arrival> arrivals;
    arrivals.reserve(static_cast<std::size_t>(cells) * 4);
    std::atomic<bool> stop{false};
    // Arrival is the kernel's receive time stamp (real-time clock, moved onto the monotonic
    // one), so a receiving thread that is scheduled late does not count as a late packet.
    setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    const auto realToMono = [] {
        timespec r{}, m{};
        clock_gettime(CLOCK_REALTIME, &r);
        clock_gettime(CLOCK_MONOTONIC, &m);
        return (r.tv_sec - m.tv_sec) * 1000000000LL + (r.tv_nsec - m.tv_nsec);
    }();
    std::thread rx([&] {
        std::uint8_t buf[1024];
        alignas(cmsghdr) char control[256];
        while (!stop) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            iovec io{buf, sizeof buf};
            msghdr msg{};
            msg.msg_iov = &io;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            const ssize_t n = ::recvmsg(fd, &msg, 0);
            auto t = Mono::now();
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
                    timespec k{};
                    std::memcpy(&k, CMSG_DATA(c), sizeof k);
                    const long long ns = k.tv_sec * 1000000000LL + k.tv_nsec - realToMono;
                    t = Mono::time_point(
                        std::chrono::duration_cast<Mono::duration>(std::chrono::nanoseconds(ns)));
                }
            if (n >= 128 && buf[112] == 0)
                arrivals.push_back({buf[113] << 8 | buf[114], static_cast<std::uint32_t>(buf[126] | buf[127] << 8), t});
        }
    });
    // The audio position against the monotonic clock, to place each ideal cell boundary.
    std::vector<std::pair<Mono::time_point, std::uint64_t>> samples;
    std::thread sampler([&] {
        // The samples place the ideal boundaries: taken at real-time priority where allowed,
        // each stamped halfway between the clock reads around it.
        sched_param param{};
        param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 5;
        pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        while (!stop) {
            const auto before = Mono::now();
            const auto p = raw.position();
            const auto after = Mono::now();
            if (p && *p > 0)
                samples.emplace_back(before + (after - before) / 2, *p);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    std::vector<std::uint8_t> silence(static_cast<std::size_t>(seconds) * 44100 * 4, 0);
    if (!device.open(44100, [] {})) {
        std::printf("output timing: no audio device (set SDL_AUDIODRIVER=dummy)\n");
        stop = true;
        rx.join();
        sampler.join();
        return;
    }
    engine.start();
    (void)engine.post(EngineCode::InitialiseOutputs, 0, 100, true);
    (void)engine.post(EngineCode::ResumeOutput);
    (void)engine.post(EngineCode::StartTiming, 0, 100);
    device.play(silence);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    (void)engine.post(EngineCode::HaltOutput);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    rx.join();
    sampler.join();
    device.close();
    engine.quit();
    ::close(fd);

    // When the audio position crossed each cell boundary, placed between the two samples of
    // the position around it.
    std::vector<std::pair<Mono::time_point, std::uint64_t>> moves;
    for (const auto& sample : samples)
        if (moves.empty() || sample.second != moves.back().second)
            moves.push_back(sample);
    const double rate = static_cast<double>(moves.back().second - moves.front().second) /
                        secondsSince(moves.front().first, moves.back().first);
    const auto crossing = [&](double boundary) -> std::optional<Mono::time_point> {
        auto it = std::lower_bound(moves.begin(), moves.end(), boundary,
                                   [](const auto& m, double b) { return static_cast<double>(m.second) < b; });
        if (it == moves.begin() || it == moves.end())
            return std::nullopt;
        const auto& before = *(it - 1);
        const double f = (boundary - static_cast<double>(before.second)) / static_cast<double>(it->second - before.second);
        return before.first + std::chrono::duration_cast<Mono::duration>(
                                  std::chrono::duration<double>(f * secondsSince(before.first, it->first)));
    };
    std::printf(
        "output timing: the dummy audio device played %.1f frames per second; the position moved in steps of "
        "about %.0f frames between samples\n",
        rate,
        static_cast<double>(moves.back().second - moves.front().second) /
            static_cast<double>(moves.size() - 1));
    {
        // How far the position strays from a straight line through the whole run (the device's
        // steady rate): the error of the clock itself, apart from the engine's.
        double st = 0, sp = 0, stt = 0, stp = 0;
        const double n = static_cast<double>(moves.size());
        for (const auto& m : moves) {
            const double t = secondsSince(moves.front().first, m.first), p = static_cast<double>(m.second);
            st += t, sp += p, stt += t * t, stp += t * p;
        }
        const double slope = (n * stp - st * sp) / (n * stt - st * st), icpt = (sp - slope * st) / n;
        std::vector<double> off;
        for (const auto& m : moves)
            off.push_back(std::abs(static_cast<double>(m.second) -
                                   (icpt + slope * secondsSince(moves.front().first, m.first))) /
                          slope * 1000.0);
        std::printf("output timing: the position against a straight line through the run: median %.2f ms, "
                    "p99 %.2f ms, "
                    "max %.2f ms off\n",
                    percentile(off, 0.5), percentile(off, 0.99), percentile(off, 1.0));
    }
    const std::uint32_t lastCell = static_cast<std::uint32_t>(static_cast<double>(moves.back().second) / 1102.5) - 1;
    for (int u : {1, kUniverses}) {
        std::vector<double> late;
        std::map<std::uint32_t, int> seen;
        for (const auto& r : arrivals) {
            if (r.universe != u || r.cell == 0 || r.cell > lastCell)
                continue;
            ++seen[r.cell];
            if (const auto ideal = crossing(r.cell * 1102.5))
                late.push_back(std::chrono::duration<double, std::milli>(r.t - *ideal).count());
        }
        if (std::getenv("VXO_BENCH_DEBUG")) {
            for (std::size_t i = 0; i < arrivals.size() && i < 2000; ++i)
                if (arrivals[i].universe == u)
                    std::printf("%u ", arrivals[i].cell);
            std::printf("\n");
        }
        int missed = 0, twice = 0;
        for (std::uint32_t c = 1; c <= lastCell; ++c) {
            const auto it = seen.find(c);
            if (it == seen.end())
                ++missed;
            else if (it->second > 1)
                twice += it->second - 1;
        }
        std::printf("output timing, universe %3d of %d, %u cells of 25 ms: arrival - ideal boundary median %.2f ms, "
                    "p99 %.2f ms, max %.2f ms, min %.2f ms; cells missed %d, sent twice %d\n",
                    u, kUniverses, lastCell, percentile(late, 0.5), percentile(late, 0.99), percentile(late, 1.0),
                    percentile(late, 0.0), missed, twice);
    }
}

// A serial port that takes every frame but holds each write 50 ms, as a stalled adapter does.
struct StalledPort final : SerialPort {
    std::expected<SerialSettings, int> settings() override { return SerialSettings{}; }
    std::expected<void, int> apply(const SerialSettings&) override { return {}; }
    SendResult write(std::span<const std::uint8_t> b) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return {SendResult::Ok, 0, b.size()};
    }
};
struct StalledPorts final : SerialPorts {
    std::expected<std::unique_ptr<SerialPort>, int> open(const std::string&) override {
        return std::make_unique<StalledPort>();
    }
};
// Takes datagrams without a network and stamps those of universe 1 as they are handed over.
struct StampingSender final : DatagramSender {
    std::expected<void, int> activate(const std::string&) override {
        on = true;
        return {};
    }
    void deactivate() override { on = false; }
    bool active() const override { return on; }
    SendResult send(const Ipv4Endpoint& to, std::span<const std::uint8_t> b) override {
        if (to.address == e131Group(1) && b.size() > kE131OptionsOffset && b[kE131OptionsOffset] == 0) {
            std::lock_guard lock(mutex);
            stamps.push_back(Mono::now());
        }
        return {SendResult::Ok, 0, b.size()};
    }
    bool on = false;
    std::mutex mutex;
    std::vector<Mono::time_point> stamps;
};
// The audio position as a device playing at 44.1 kHz from the engine's start would report it.
struct SteadyClock final : PlaybackClock {
    Mono::time_point t0 = Mono::now();
    std::optional<std::uint64_t> position() const override {
        return static_cast<std::uint64_t>(secondsSince(t0, Mono::now()) * 44100.0);
    }
};

// p99 of the time between two cells' datagrams of universe 1 (ms), 50 E1.31 universes of 25-ms
// cells, with or without one stalled serial universe among them.
double sendIntervalP99(bool stalledPort, int seconds) {
    constexpr int kUniverses = 50;
    const std::uint32_t cells = static_cast<std::uint32_t>(seconds * 40 + 40);
    std::vector<RawChan> channels(1);
    channels[0].levels.assign(cells, 50.0f);
    auto snap = snapshot(kUniverses, channels, 1, cells);
    if (stalledPort) {
        snap->comPorts.add({1, 0, 0, 0, 1});
        UniversePlan com;
        com.universe = kUniverses + 1;
        com.transport = TransportCode::Com;
        com.protocol = Protocol::NonRenardDmx;
        com.comPort = 1;
        com.slots.assign(512, SlotSource{0, 0, nullptr});
        snap->universes.insert(snap->universes.begin(), std::move(com));
    }
    StalledPorts serial;
    NoFtdi ftdi;
    StampingSender udp;
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t) { return std::string("stalled"); }, Cid{}, [](int) {}};
    PrintEvents events;
    SteadyClock clock;
    OutputEngine engine(clock, devices, events);
    engine.publish(snap);
    engine.start();
    (void)engine.post(EngineCode::InitialiseOutputs, 0, 100, true);
    (void)engine.post(EngineCode::ResumeOutput);
    (void)engine.post(EngineCode::StartTiming, 0, 100);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    std::vector<Mono::time_point> stamps;
    {
        std::lock_guard lock(udp.mutex);
        stamps = udp.stamps;
    }
    engine.quit();
    std::vector<double> gaps;
    for (std::size_t i = 1; i < stamps.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(stamps[i] - stamps[i - 1]).count());
    return percentile(gaps, 0.99);
}

void stalledDevice() {
    constexpr int kSeconds = 5;
    const double plain = sendIntervalP99(false, kSeconds);
    const double stalled = sendIntervalP99(true, kSeconds);
    std::printf("output stalled device, 50 E1.31 universes of 25-ms cells: send interval p99 %.2f ms with one "
                "serial port holding each write 50 ms, %.2f ms without (ratio %.2f)\n",
                stalled, plain, stalled / plain);
}

void throughput() {
    constexpr int kUniverses = 1000;
    constexpr int kRounds = 200;
    // Bare loop: one socket, sendto of 638 bytes to each universe's group.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<sockaddr_in> to(kUniverses);
    for (int u = 0; u < kUniverses; ++u) {
        to[u].sin_family = AF_INET;
        to[u].sin_port = htons(kE131Port);
        const auto g = e131Group(static_cast<std::uint16_t>(u + 1));
        std::memcpy(&to[u].sin_addr, g.data(), 4);
    }
    std::vector<std::uint8_t> packet(kE131MaxPacket, 0x11);
    const auto bare = [&] {
        const auto t0 = Mono::now();
        for (int r = 0; r < kRounds; ++r)
            for (int u = 0; u < kUniverses; ++u)
                ::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to[u]), sizeof to[u]);
        return secondsSince(t0, Mono::now());
    };
    std::vector<RawChan> channels(512);
    for (auto& ch : channels)
        ch.levels.assign(1, 50.0f);
    auto snap = snapshot(kUniverses, channels, 2, 1);
    NoSerial serial;
    NoFtdi ftdi;
    PrintEvents printEvents;
    ErrorSlots slots(printEvents);
    OutputTrace trace;
    const auto ours = [&](DatagramSender& sender) {
        OutputDevices devices{serial, ftdi, sender, {}, Cid{}, [](int) {}};
        OutputPorts ports(devices, slots, trace);
        ports.open(snap);
        const auto t0 = Mono::now();
        for (int r = 0; r < kRounds; ++r) {
            for (int u = 0; u < kUniverses; ++u) {
                auto bytes = ports.channelBuffer(static_cast<std::size_t>(u));
                editorChannelBytes(snap->universes[static_cast<std::size_t>(u)], snap->channels, 0, {}, bytes);
                ports.send(static_cast<std::size_t>(u), bytes, 0, CellSource::Editor);
            }
            ports.flush(CellSource::Editor);
        }
        const double s = secondsSince(t0, Mono::now());
        devices.sleep = [](int) {};
        ports.close();
        return s;
    };
    auto udp = makeUdpSender();
    OneByOne single(*udp);
    double b = 1e9, batched = 1e9, plain = 1e9;
    for (int i = 0; i < 3; ++i) {
        b = std::min(b, bare());
        batched = std::min(batched, ours(*udp));
        plain = std::min(plain, ours(single));
    }
    const double n = double(kUniverses) * kRounds;
    std::printf("output send, %d universes: bare sendto %.0f datagrams/s; engine path with sendmmsg %.0f/s "
                "(time ratio %.2f), one sendto per datagram %.0f/s (time ratio %.2f)\n",
                kUniverses, n / b, n / batched, batched / b, n / plain, plain / b);
    ::close(fd);
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 120;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--seconds")
            seconds = std::max(5, std::atoi(argv[i + 1]));
    if (!std::getenv("VXO_IN_NETNS")) {
        stalledDevice();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = "VXO_IN_NETNS=1 SDL_AUDIODRIVER=dummy unshare -n sh -c 'ip link set lo up && ip route add "
                                    "224.0.0.0/4 dev lo && exec \"$0\" --seconds " + std::to_string(seconds) + "' '" + self + "'";
        if (std::system("unshare -n true >/dev/null 2>&1") != 0) {
            std::printf("output bench: skipped, a network namespace cannot be made here (unshare -n)\n");
            return 0;
        }
        return std::system(command.c_str()) == 0 ? 0 : 1;
    }
    throughput();
    timing(seconds);
    return 0;
}
