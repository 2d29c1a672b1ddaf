// The bench tools without a window: the manual output test and the RS-485 bench.
#include "Args.h"
#include "Commands.h"
#include "LiveOutput.h"

#include "desk/Application.h"
#include "desk/SupportSettings.h"
#include "output/ManualOutputTest.h"
#include "output/OutputEngine.h"
#include "show/NetworkLog.h"
#include "show/Rs485Bench.h"
#include "show/ShowNetwork.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Json.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace vxo::cli {

namespace {

std::atomic<bool> g_cancel{false};

// Ctrl C or a TERM ends a wait early instead of the process.
class CancelOnSignal {
public:
    CancelOnSignal() {
        g_cancel.store(false);
        m_int = std::signal(SIGINT, [](int) { g_cancel.store(true); });
        m_term = std::signal(SIGTERM, [](int) { g_cancel.store(true); });
    }
    ~CancelOnSignal() {
        std::signal(SIGINT, m_int);
        std::signal(SIGTERM, m_term);
    }

private:
    void (*m_int)(int);
    void (*m_term)(int);
};

// "RRGGBB" as the grid's colour 0x00BBGGRR.
std::optional<std::uint32_t> colourOf(std::string_view hex) {
    if (hex.size() != 6)
        return std::nullopt;
    std::uint32_t rgb = 0;
    for (char c : hex) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0)
            return std::nullopt;
        rgb = rgb * 16 + static_cast<std::uint32_t>(d);
    }
    return (rgb >> 16) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

std::optional<std::uint8_t> byteOf(const std::string& text) {
    unsigned v = 0;
    std::size_t used = 0;
    try {
        v = static_cast<unsigned>(std::stoul(text, &used, 0)); // 25, 0x19
    } catch (...) {
        return std::nullopt;
    }
    if (used != text.size() || v > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(v);
}

} // namespace

int runOutputTest(Context& ctx, const std::vector<std::string>& words) {
    auto rest = words;
    std::map<std::uint32_t, std::string> com;
    if (!takeComMap(ctx, rest, com))
        return 2;
    Args args(rest, {"all-on"});
    const char* usage =
        "usage: vxo-cli output-test SEQ.vxo [--all-on] [--universe N]... [--on NAME=LEVEL[:RRGGBB]]... "
        "[--ticks K]\n";
    if (!args.error().empty() || args.positionals().size() != 1 ||
        !args.unknown({"all-on", "universe", "on", "ticks"}).empty()) {
        ctx.err << usage;
        return 2;
    }
    const auto ticks =
        args.has("ticks") ? wholeNumber32(args.option("ticks")) : std::optional<std::uint32_t>(10);
    if (!ticks || *ticks == 0) {
        ctx.err << "--ticks takes a whole number from 1\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;

    OutPutTest test(ctx.session.tables().universes, ctx.session.channels());
    test.setAllOn(args.has("all-on"));
    for (const auto& u : args.options("universe")) {
        const auto n = wholeNumber32(std::optional<std::string>(u));
        if (!n || !test.switchUniverseOn(*n)) {
            ctx.err << "vxo-cli: no universe " << u << " among the sequence's universe records\n";
            return 2;
        }
    }
    for (const auto& on : args.options("on")) {
        const auto eq = on.rfind('=');
        const auto row = eq == std::string::npos ? std::nullopt : test.rowOf(on.substr(0, eq));
        if (!row) {
            ctx.err << "vxo-cli: --on takes NAME=LEVEL[:RRGGBB] of a channel the universes send; '" << on
                    << "' names none\n";
            return 2;
        }
        std::string level = on.substr(eq + 1);
        if (const auto colon = level.find(':'); colon != std::string::npos) {
            const auto colour = colourOf(level.substr(colon + 1));
            if (!colour) {
                ctx.err << "vxo-cli: the colour of --on is six hex digits RRGGBB\n";
                return 2;
            }
            test.setColor(*row, *colour);
            level.resize(colon);
        }
        test.setIntensity(*row, level);
        test.switchOn(*row);
    }

    std::vector<std::string> refused;
    auto snapshot =
        buildSnapshot(ctx.session.document(), ctx.session.channels(), ctx.session.tables(), {}, &refused);
    for (const auto& r : refused)
        ctx.err << r << '\n';
    TerminalOutput live(ctx, com);
    OutputEngine& engine = live.engine();
    engine.setTriggerActions(nullptr);
    ManualOutputRun run(engine, true); // no engine thread here: the run steps the engine
    const bool songPlaying =
        ctx.app.songPlayerIfAny() && ctx.app.songPlayerIfAny()->state() == AudioPlayer::Playing;
    if (auto opened = run.open(snapshot, songPlaying); !opened) {
        ctx.err << opened.error() << '\n';
        return 1;
    }
    CancelOnSignal cancel;
    // Every switch is in place before the first tick; ticks follow 100 ms apart.
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t i = 0; i < *ticks && !g_cancel.load(); ++i) {
        std::this_thread::sleep_until(next);
        run.tick(test.testState());
        next += std::chrono::milliseconds(100);
    }
    run.close();
    ctx.out << "{\"universes\":" << snapshot->universes.size() << ",\"rows\":" << test.rows().size()
            << ",\"ticks\":" << run.ticks() << "}\n";
    return live.events().anyPosted() ? 1 : 0;
}

int runBench(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"frame"});
    const auto& p = args.positionals();
    const char* usage =
        "usage: vxo-cli bench tcp [--frame] [BYTE...] | bench udp BYTE... | bench remote select|reset\n";
    if (!args.error().empty() || p.empty() || !args.unknown({"frame"}).empty() ||
        (args.has("frame") && p[0] != "tcp")) {
        ctx.err << usage;
        return 2;
    }
    const std::string mode = p[0];
    if (mode == "remote") {
        if (p.size() != 2 || (p[1] != "select" && p[1] != "reset")) {
            ctx.err << usage;
            return 2;
        }
        const std::string from = localAddressForSending();
        auto sent = broadcastRemote(p[1] == "select" ? RemoteCommand::Select : RemoteCommand::Reset, from);
        if (!sent) {
            ctx.err << sent.error() << '\n';
            return 1;
        }
        ctx.out << "{\"command\":" << (p[1] == "select" ? 115 : 114)
                << ",\"from\":" << JsonWriter::quote(from + ":4000") << ",\"to\":\"255.255.255.255:4321\"}\n";
        return 0;
    }
    if (mode != "tcp" && mode != "udp") {
        ctx.err << usage;
        return 2;
    }
    std::vector<std::uint8_t> bytes;
    if (mode == "tcp" && args.has("frame"))
        bytes.assign(std::begin(kBenchFrame), std::end(kBenchFrame));
    for (std::size_t i = 1; i < p.size(); ++i) {
        const auto b = byteOf(p[i]);
        if (!b) {
            ctx.err << "vxo-cli: a BYTE is a number from 0 to 255 (decimal or 0x..): '" << p[i] << "'\n";
            return 2;
        }
        bytes.push_back(*b);
    }
    if (mode == "udp" && bytes.empty()) {
        ctx.err << usage;
        return 2;
    }
    const SupportSettings settings = loadSupportSettings();
    if (settings.benchDevice.empty() || (mode == "udp" && settings.benchLocal.empty())) {
        ctx.err << "vxo-cli: the bench needs DeviceAddress" << (mode == "udp" ? " and LocalAddress" : "")
                << " in [Bench] of " << windowSettingsFile().string() << '\n';
        return 1;
    }
    SystemClock clock;
    NetworkLog log(ctx.session.workingFolder(), clock);
    CancelOnSignal cancel;
    Rs485Bench bench(settings.benchDevice, settings.benchLocal, log, g_cancel);
    if (mode == "tcp") {
        if (!bench.connect()) {
            ctx.err << "vxo-cli: no connection to the device at " << settings.benchDevice << " port "
                    << kBenchTcpPort << " (see " << log.file().string() << ")\n";
            ctx.out << "{\"connect\":1,\"sent\":0,\"result\":null}\n";
            return 1;
        }
        const int result = bytes.empty() ? 0 : bench.send(bytes);
        bench.disconnect();
        ctx.out << "{\"connect\":0,\"sent\":" << (result == 0 ? bytes.size() : 0) << ",\"result\":" << result
                << "}\n";
        return result == 0 ? 0 : 1;
    }
    const auto heartbeat = bench.waitForHeartbeat();
    if (!heartbeat) {
        ctx.err << heartbeat.error() << '\n';
        ctx.out << "{\"heartbeat\":null,\"sent\":0}\n";
        return 1;
    }
    ctx.err << heartbeat->text() << '\n';
    if (!bench.openDatagramEndpoint()) {
        ctx.err << "vxo-cli: no datagram endpoint to " << heartbeat->text() << '\n';
        return 1;
    }
    std::size_t sent = 0;
    int result = 0;
    for (std::uint8_t b : bytes) {
        result = bench.sendDatagramByte(b);
        if (result != 0)
            break;
        ++sent;
    }
    ctx.out << "{\"heartbeat\":" << JsonWriter::quote(heartbeat->text()) << ",\"sent\":" << sent
            << ",\"result\":" << result << "}\n";
    return result == 0 ? 0 : 1;
}

} // namespace vxo::cli
