// The show without a window: one play list or the weekly schedule, on this machine's
// controllers and sound device, until a signal ends it.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "LiveOutput.h"

#include "desk/ShowRun.h"
#include "desk/ShowStation.h"

#include <array>
#include <charconv>
#include <csignal>
#include <iostream>

namespace vxo::cli {

namespace {

constexpr std::string_view kUsage =
    "usage: vxo-cli [--com N=PATH]... show (--playlist NAME.vxoPL [--loops N] | --schedule) [--remote] [--debug] "
    "[--sync-universe N]\n";

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler sets it");

extern "C" void stopShow(int) { g_stop.store(true); }

// SIGINT, SIGTERM and SIGHUP (the SSH session that started the show went away) end the show
// through its stop flag for as long as this lives, so the outputs still close properly.
class StopOnSignals {
public:
    StopOnSignals() {
        g_stop.store(false);
        struct sigaction sa {};
        sa.sa_handler = &stopShow;
        sigemptyset(&sa.sa_mask);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &sa, &m_old[i]);
    }
    ~StopOnSignals() {
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &m_old[i], nullptr);
    }
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    std::array<struct sigaction, 3> m_old{};
};

void sleepUnlessStopped(int ms) {
    for (int waited = 0; waited < ms && !g_stop.load(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, ms - waited)));
}

} // namespace

int runShowCommand(Context& ctx, const std::vector<std::string>& words) {
    auto rest = words;
    std::map<std::uint32_t, std::string> com;
    if (!takeComMap(ctx, rest, com))
        return 2;
    const Args args(rest, {"schedule", "remote", "debug"});
    const auto playList = args.option("playlist");
    const bool schedule = args.has("schedule");
    int loops = 0;
    if (const auto l = args.option("loops")) {
        const auto [p, ec] = std::from_chars(l->data(), l->data() + l->size(), loops);
        if (ec != std::errc() || p != l->data() + l->size() || loops < 1) {
            ctx.err << "--loops takes a whole number of 1 or more\n";
            return 2;
        }
    }
    if (!args.error().empty() || !args.positionals().empty() ||
        !args.unknown({"playlist", "loops", "schedule", "remote", "debug", "sync-universe"}).empty() ||
        schedule == playList.has_value() ||
        (args.has("playlist") && !playList) || (schedule && args.has("loops"))) {
        ctx.err << kUsage;
        return 2;
    }

    TimingOverrides overrides;
    if (!takeTimingOverrides(ctx, {}, args.option("sync-universe"), args.has("sync-universe"), overrides))
        return 2;

    const StopOnSignals signals;
    TerminalOutput live(ctx, com);
    QuietAudioEvents audioEvents(ctx.err);
    const Clock& clock = ctx.session.clock();
    NetworkLog log(ctx.session.workingFolder(), clock);
    PlayerAddressTable players;
    // Where the show network listens and whom it accepts: the settings of VXO_Settings.txt.
    const ShowNetworkSettings network = readShowNetworkSettings(ctx.app.settings());
    for (const std::string& problem : network.problems)
        ctx.err << problem << "\n";
    // Players announce themselves here for the messages at each song's start.
    ShowUdpReceiver::Options discovery;
    discovery.port = ShowNetworkPorts{}.discovery;
    discovery.listen = network.listen;
    discovery.allow = network.allow;
    DiscoveryListener listener(log, players, discovery);
    if (!listener.start())
        ctx.err << "Unable to Allocate FindServer Thread\n";

    ShowStation::Options options;
    options.dataFolder = ctx.session.homeFolder();
    options.workingFolder = ctx.session.workingFolder();
    options.network = network;
    // Each song's universes get their delays from the settings, and the synchronisation asked for.
    options.timing = [&ctx, overrides](const OutputSnapshot& s) {
        std::vector<std::string> problems;
        auto timing = ctx.app.outputTiming(s, overrides, &problems);
        for (const auto& p : problems)
            ctx.err << p << std::endl;
        return timing;
    };
    ShowStation& station = ctx.app.openShowStation(audioEvents, log, players, options);

    ShowRunRequest request;
    if (playList)
        request.playList = *playList;
    request.loops = loops;
    request.remote = args.has("remote");
    request.debug = args.has("debug");
    const int rc = runShow(
        request, station.services(ctx.prompts), ctx.session.flags(), sleepUnlessStopped, g_stop, [&](const std::string& line) { ctx.err << line << std::endl; });
    ctx.app.closeShowStation();
    listener.stop();
    return rc;
}

} // namespace vxo::cli
