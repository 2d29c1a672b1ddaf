// The live output commands: a sequence played to its controllers, and one all-on test frame.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "LiveOutput.h"

#include "audio/AudioPlayer.h"
#include "audio/SongFiles.h"
#include "desk/DeskCommands.h"
#include "editor/Renderer.h"
#include "output/OutputEngine.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

#include <charconv>
#include <chrono>
#include <map>
#include <thread>

namespace vxo::cli {

namespace {

// Shown when the snapshot cannot transmit or has no universes, and when the outputs fail to
// initialise.
constexpr std::string_view kNotConfigured = "Unable to Transmit the Sequences - Output are Not Properly Configured";

// Opens the sequence; for playing, its song is made the work copy that playback reads, as the
// window's open does (a sequence opened only headless has none yet).
std::shared_ptr<const OutputSnapshot> prepare(Context& ctx, EffectStore& store, const std::string& path, bool play) {
    // A failed load returns nullptr; the load is assumed to report its own reason.
    if (!loadForCommand(ctx, store, path))
        return nullptr;
    if (play) {
        if (!ctx.session.document().songPresent) {
            ctx.err << "Unable to Play - The Sequence has no Song\n";
            return nullptr;
        }
        ScriptedFileChooser nobody; // a missing song cannot be asked for here
        NoProgress progress;
        if (!DeskCommands(ctx.session, store, progress, nobody).loadSequenceSong()) {
            ctx.err << "Unable to Play - The Song " << songFile(ctx.session).string() << " cannot be Used\n";
            return nullptr;
        }
        // Rebuilding for output after the song loads gives the snapshot current effect data to
        // send.
        Renderer(ctx.session, store).rebuildAll(RebuildFor::Output, progress);
    }
    std::vector<std::string> refused;
    // Curves are read by the output thread when it opens the ports.
    auto snapshot =
        buildSnapshot(ctx.session.document(), ctx.session.channels(), ctx.session.tables(), {}, &refused);
    for (const auto& r : refused)
        ctx.err << r << '\n';
    // A snapshot is returned only when it is ready for transmission and has at least one universe.
    // Refused entries are printed either way.
    if (!snapshot->readyForTransmission || snapshot->universes.empty()) {
        ctx.err << kNotConfigured << '\n';
        return nullptr;
    }
    return snapshot;
}

// The whole string must parse, so "12x" and "" both give nullopt. An absent option also gives
// nullopt, which is why callers check has() to tell missing from malformed.
template <typename T> std::optional<T> numberOf(const std::optional<std::string>& v) {
    if (!v)
        return std::nullopt;
    T out{};
    const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
    if (ec != std::errc() || p != v->data() + v->size())
        return std::nullopt;
    return out;
}

} // namespace

// --com words are removed before Args sees them. Argument errors exit with 2; failures after
// parsing exit with 1.
int runPlay(Context& ctx, const std::vector<std::string>& words) {
    auto rest = words;
    std::map<std::uint32_t, std::string> com;
    if (!takeComMap(ctx, rest, com))
        return 2;
    Args args(rest, {"trace", "stats"});
    if (!args.error().empty() || args.positionals().size() != 1 ||
        !args.unknown({"speed", "from", "seconds", "trace", "stats", "delay", "sync-universe"}).empty()) {
        ctx.err << "usage: vxo-cli [--com N=PATH]... play SEQ.vxo [--speed S] [--from CELL] [--seconds N] [--trace] "
                   "[--stats] [--delay U=MS]... [--sync-universe N]\n";
        return 2;
    }
    TimingOverrides overrides;
    if (!takeTimingOverrides(ctx, args.options("delay"), args.option("sync-universe"), args.has("sync-universe"),
                             overrides))
        return 2;
    // An absent --speed means 100. A --speed that is given but unparsable becomes -1, which the
    // next check rejects, just as it rejects a parsable but unlisted value such as 80.
    const int speed = numberOf<int>(args.option("speed")).value_or(args.has("speed") ? -1 : 100);
    if (speed != 100 && speed != 75 && speed != 50 && speed != 25) {
        ctx.err << "--speed must be 100, 75, 50 or 25\n";
        return 2;
    }
    const auto from = numberOf<std::uint32_t>(args.option("from"));
    const auto seconds = numberOf<unsigned>(args.option("seconds"));
    if ((args.has("from") && !from) || (args.has("seconds") && !seconds)) {
        ctx.err << "--from and --seconds take whole numbers\n";
        return 2;
    }

    EffectStore& store = ctx.app.store();
    auto snapshot = prepare(ctx, store, args.positionals()[0], true);
    if (!snapshot)
        return 1;
    // TerminalOutput is created only after prepare succeeds. Its destructor shuts the output down
    // and unroutes events on every return below.
    TerminalOutput live(ctx, com);
    QuietAudioEvents audioEvents(ctx.err);
    OutputEngine& engine = live.engine();
    // A sequence played from the terminal sends its lights only: no trigger program starts.
    engine.setTriggerActions(nullptr);
    if (args.has("trace") && !engine.trace().open(ctx.session.workingFolder() / kOutputTraceFile)) {
        ctx.err << "Failed to Open Debug File\n";
        return 1;
    }
    std::vector<std::string> problems;
    // Timing problems are printed but do not stop playback.
    engine.setTiming(ctx.app.outputTiming(*snapshot, overrides, &problems));
    for (const auto& p : problems)
        ctx.err << p << '\n';
    // The snapshot is published and the engine thread started before InitialiseOutputs is posted.
    // An empty result means the 5000 ms wait ran out; a nonzero result means the ports could not
    // be set up.
    engine.publish(snapshot);
    ctx.app.startEngine();
    // Opening many ports can take longer than a window would wait.
    const auto opened = engine.postAndWait(EngineCode::InitialiseOutputs, 5000);
    if (!opened || *opened != 0) {
        ctx.err << (opened ? kNotConfigured : std::string_view("vxo-cli: the output thread did not answer (timed out)"))
                << '\n';
        return 1;
    }
    (void)engine.post(EngineCode::ResumeOutput);

    // The engine's clock follows this player from its making on.
    AudioPlayer& player = ctx.app.songPlayer(audioEvents);
    player.setSpeed(speed);
    PlayRequest request;
    // Without --from, playback starts with fromMark false and startMark 0.
    request.fromMark = from.has_value();
    request.startMark = from.value_or(0);
    request.gridCode = ctx.session.document().resolution();
    player.play(request);
    player.waitIdle();
    // waitIdle lets the player settle before its state is read; anything other than Playing counts
    // as a failed start.
    int rc = player.state() == AudioPlayer::Playing ? 0 : 1;
    if (rc != 0)
        ctx.err << "Unable to Play - The Song did not Start\n"; // the player said why above
    const auto start = std::chrono::steady_clock::now();
    // Polls every 10 ms until the song stops or --seconds have passed since the start, so the run
    // may last up to about 10 ms beyond the limit.
    while (rc == 0 && player.state() != AudioPlayer::Stopped) {
        if (seconds && std::chrono::steady_clock::now() - start >= std::chrono::seconds(*seconds))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The player is stopped before output halts and finishes. The cell count and stats are read
    // before shutDownOutput.
    player.stop();
    player.waitIdle();
    (void)engine.post(EngineCode::HaltOutput);
    (void)engine.post(EngineCode::Finish, 0, 100, true);
    const auto cells = engine.cellsSent();
    const TimingStats stats = engine.telemetry().stats();
    ctx.app.shutDownOutput();
    if (args.has("stats"))
        ctx.out << stats.json() << '\n';
    else
        ctx.out << "{\"cellsSent\":" << cells << "}\n";
    return rc;
}

// Exactly one sequence and --all-on are required; the sequence's song is not loaded because
// nothing plays.
int runSendTest(Context& ctx, const std::vector<std::string>& words) {
    auto rest = words;
    std::map<std::uint32_t, std::string> com;
    if (!takeComMap(ctx, rest, com))
        return 2;
    Args args(rest, {"all-on"});
    if (!args.error().empty() || args.positionals().size() != 1 || !args.has("all-on") || !args.unknown({"all-on"}).empty()) {
        ctx.err << "usage: vxo-cli [--com N=PATH]... send-test SEQ.vxo --all-on\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    auto snapshot = prepare(ctx, store, args.positionals()[0], false);
    if (!snapshot)
        return 1;
    TerminalOutput live(ctx, com);
    OutputEngine& engine = live.engine();
    // With no engine thread, each pass() runs on this thread. The first pass handles
    // InitialiseOutputs, and its lastResult tells whether the ports opened; the pass after Finish
    // closes them.
    TestState test;
    test.allOn = true;
    engine.setTestState(test);
    engine.publish(snapshot);
    // No thread: this command drives the engine's passes itself.
    (void)engine.post(EngineCode::InitialiseOutputs);
    engine.pass();
    if (engine.lastResult() != 0) {
        ctx.err << kNotConfigured << '\n';
        return 1;
    }
    engine.sendTestCell();
    (void)engine.post(EngineCode::Finish);
    engine.pass();
    ctx.out << "{\"universes\":" << snapshot->universes.size() << "}\n";
    // Exit 1 if any error text was printed through PrintOutputEvents, even though the frame was
    // sent.
    return live.events().anyPosted() ? 1 : 0;
}

} // namespace vxo::cli
