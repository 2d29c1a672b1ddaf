// The song commands: a sequence's song imported, filtered, played, lengthened or shortened.
#include "Args.h"
#include "Commands.h"
#include "editor/ShortenSequence.h"
#include "desk/DeskCommands.h"

#include "audio/AudioFilter.h"
#include "audio/AudioPlayer.h"
#include "audio/PcmFile.h"
#include "desk/Application.h"
#include "audio/SongFiles.h"
#include "audio/SongImport.h"
#include "seqfile/SequenceFile.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <charconv>
#include <chrono>
#include <thread>

namespace vxo::cli {

namespace {

// Messages of a conversion go to standard output with its log lines.
class StdoutPrompts final : public UserPrompts {
public:
    explicit StdoutPrompts(std::ostream& out) : m_out(out) {}
    void message(std::string_view text, std::string_view = {}) override { m_out << text << '\n'; }
    // Each question is printed and answered No, so any question asked during a conversion is
    // declined.
    Answer askYesNo(std::string_view text, std::string_view = {}) override {
        m_out << text << '\n';
        return Answer::No;
    }
    void fatal(std::string_view text) override { m_out << text << '\n'; }

private:
    std::ostream& m_out;
};

// An absent option and a malformed one both give nullopt, so callers cannot tell them apart.
template <typename T> std::optional<T> number(const Args& args, const std::string& name) {
    const auto v = args.option(name);
    if (!v)
        return std::nullopt;
    T out{};
    // Floating values go through stod and must use the whole text: "2.5" passes, while "2.5k"
    // stops after 3 of 4 characters and fails. stod's exceptions, thrown when there is no number
    // or on overflow, also give nullopt.
    if constexpr (std::is_floating_point_v<T>) {
        try {
            std::size_t used = 0;
            out = static_cast<T>(std::stod(*v, &used));
            if (used != v->size())
                return std::nullopt;
        } catch (...) {
            return std::nullopt;
        }
    } else {
        // Integers must fill the whole text and fit T, so "-1" fails for an unsigned T.
        const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), out);
        if (ec != std::errc() || p != v->data() + v->size())
            return std::nullopt;
    }
    return out;
}

// A sequence opened for a song command, with its song loaded into the working copies.
struct OpenSequence {
    explicit OpenSequence(Context& context) : ctx(context), store(context.app.store()) {}
    // Closing in the destructor covers every early return a song command takes after this object
    // exists.
    ~OpenSequence() { store.close(); }
    bool open(const std::string& path) {
        if (!openSequence(ctx.session, store, progress, path))
            return false;
        // A sequence counts as having a song when the flag is set or a wav name is stored; it is
        // refused only when both are missing.
        if (!ctx.session.document().songPresent && ctx.session.document().h_WavFN.empty()) {
            ctx.err << "The sequence has no song\n";
            return false;
        }
        // The song is loaded with default options, and a failed load makes open fail.
        return loadSong(ctx.session, {}).has_value();
    }
    bool save() {
        const auto r = saveSequence(ctx.session, store, progress);
        // NothingToSave counts as success here, unlike in runNew, which needs Saved.
        if (r != SaveResult::Saved && r != SaveResult::NothingToSave) {
            ctx.err << "Unable to Save Sequence\n";
            return false;
        }
        return true;
    }
    Context& ctx;
    EffectStore& store;
    NoProgress progress;
};

class NoEngine final : public EngineMailbox {
public:
    // Commands posted by the player are dropped.
    void post(const EngineCommand&) override {}
};

class PrintEvents final : public AudioEvents {
public:
    explicit PrintEvents(std::ostream& err) : m_err(err) {}
    void playStateChanged(bool) override {}
    void error(std::string_view text) override {
        // The lock keeps error lines from concurrent calls from interleaving.
        std::lock_guard lock(m_lock);
        m_err << text << '\n';
    }

private:
    std::mutex m_lock;
    std::ostream& m_err;
};

int songFilter(Context& ctx, const Args& args, const std::string& seq) {
    FilterSettings s = FilterSettings::fromDocument(ctx.session.document());
    const std::string mode = args.option("mode").value_or("");
    const std::pair<const char*, std::int32_t> modes[] = {
        {"none", kNoFilter}, {"lo", kLowPass}, {"hi", kHighPass}, {"band", kBandPass}};
    bool known = false;
    for (auto [name, m] : modes)
        if (mode == name)
            s.mode = m, known = true;
    // The mode is checked before the sequence is opened, so a bad mode costs no load.
    if (!known) {
        ctx.err
            << "usage: vxo-cli song filter SEQ.vxo --mode none|lo|hi|band [--order N] [--freq F] [--gain G] "
               "[--bandwidth B] [--vocals] [--both]\n";
        return 2;
    }
    OpenSequence seqFile(ctx);
    if (!seqFile.open(seq))
        return 1;
    // The settings are read again from the newly loaded document, since the first read used the
    // document the session held before, and the chosen mode is applied again.
    s = FilterSettings::fromDocument(ctx.session.document());
    for (auto [name, m] : modes)
        if (mode == name)
            s.mode = m;
    // These pointers pick the fields of the chosen mode: the hi fields for hi, the bp fields for
    // band, and the lo fields for both lo and none.
    std::int32_t* order = s.mode == kHighPass ? &s.hiOrder : s.mode == kBandPass ? &s.bpOrder : &s.loOrder;
    double* freq = s.mode == kHighPass ? &s.hiFreq : s.mode == kBandPass ? &s.bpFreq : &s.loFreq;
    double* gain = s.mode == kHighPass ? &s.hiGain : s.mode == kBandPass ? &s.bpGain : &s.loGain;
    // Each given option is parsed into the chosen field, and the assigned value is tested, so a
    // malformed value and a value of 0 both fail with exit code 2.
    if (args.option("order") && !(*order = number<std::int32_t>(args, "order").value_or(0)))
        return ctx.err << "--order needs a number\n", 2;
    if (args.option("freq") && !(*freq = number<double>(args, "freq").value_or(0)))
        return ctx.err << "--freq needs a number\n", 2;
    if (args.option("gain") && !(*gain = number<double>(args, "gain").value_or(0)))
        return ctx.err << "--gain needs a number\n", 2;
    if (args.option("bandwidth") && !(s.bpBandWidth = number<double>(args, "bandwidth").value_or(0)))
        return ctx.err << "--bandwidth needs a number\n", 2;
    // The two switches are set from their presence alone, replacing what the document held.
    s.vocals = args.has("vocals");
    s.both = args.has("both");
    // Out-of-range settings are reported through the prompts and end with 1 before any filtering
    // happens.
    if (auto e = s.rangeError()) {
        ctx.prompts.message(*e);
        return 1;
    }
    if (!runFilter(ctx.session, s))
        return 1;
    ctx.out << "filtered " << WorkCopies::in(ctx.session.workingFolder()).filtered.string() << '\n';
    // The filtered copy's path is printed before saving, and a failed save still gives 1.
    return seqFile.save() ? 0 : 1;
}

int songPlay(Context& ctx, const Args& args, const std::string& seq) {
    // Without --speed the song plays at 100; only the four listed values are accepted.
    const int speed = number<int>(args, "speed").value_or(100);
    if (speed != 100 && speed != 75 && speed != 50 && speed != 25) {
        ctx.err << "--speed must be 100, 75, 50 or 25\n";
        return 2;
    }
    const auto from = number<std::uint32_t>(args, "from");
    // Without --seconds the limit is 1e9 seconds, so in practice play runs until the player stops.
    const double seconds = number<double>(args, "seconds").value_or(1e9);
    OpenSequence seqFile(ctx);
    if (!seqFile.open(seq))
        return 1;
    AudioDevice& device = ctx.app.sound();
    NoEngine engine;
    PrintEvents events(ctx.err);
    AudioPlayer player(device, engine, events, WorkCopies::in(ctx.session.workingFolder()).play);
    player.setSpeed(speed);
    PlayRequest request;
    // Without --from, fromMark is false and startMark is 0.
    request.fromMark = from.has_value();
    request.startMark = from.value_or(0);
    request.gridCode = ctx.session.document().resolution();
    player.play(request);
    // waitIdle lets the play request settle; if the player is not then Playing, the command fails
    // with 1.
    player.waitIdle();
    if (player.state() != AudioPlayer::Playing)
        return 1;
    const auto start = std::chrono::steady_clock::now();
    auto nextPrint = start + std::chrono::seconds(1);
    // Polls every 10 ms until the player stops or the time limit passes.
    while (player.state() != AudioPlayer::Stopped) {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - start).count() >= seconds)
            break;
        if (now >= nextPrint) {
            if (const auto p = player.songPosition())
                ctx.out << "position " << *p << std::endl;
            // Advancing by a whole second, rather than from now, keeps the prints on a one-second
            // grid measured from the start.
            nextPrint += std::chrono::seconds(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Stopping and waiting again leaves the player idle before it is destroyed.
    player.stop();
    player.waitIdle();
    return 0;
}

bool confirm(Context& ctx, std::initializer_list<std::string_view> questions) {
    // Questions are asked in order, and the first answer other than Yes stops the rest.
    for (auto q : questions)
        if (ctx.prompts.askYesNo(q) != Answer::Yes)
            return false;
    return true;
}

int songLength(Context& ctx, const Args& args, const std::string& seq, bool lengthen) {
    // Lengthening reads --ms and shortening reads --cell; a missing or malformed value prints the
    // usage for that direction.
    const auto amount = number<std::uint32_t>(args, lengthen ? "ms" : "cell");
    if (!amount) {
        ctx.err << (lengthen ? "usage: vxo-cli song lengthen SEQ.vxo --ms N\n"
                             : "usage: vxo-cli song shorten SEQ.vxo --cell C\n");
        return 2;
    }
    OpenSequence seqFile(ctx);
    if (!seqFile.open(seq))
        return 1;
    if (lengthen) {
        // A zero length ends with 1 only after both questions were answered Yes, and without any
        // message.
        if (!confirm(ctx, {kLengthenQuestion, kAbsolutelySure}) || *amount == 0)
            return 1;
    } else {
        if (!confirm(ctx, {kShortenQuestion, kPlaceGreenMark, kAbsolutelySure}))
            return 1;
        // A cell of 0 is taken to mean the green mark is not set.
        if (*amount == 0) {
            ctx.prompts.message(kGreenMarkNotSet);
            return 1;
        }
    }
    // The sequence is saved before its length changes and saved again afterwards.
    if (!seqFile.save())
        return 1;
    // Either way the sequence's cells follow the song: grown over the silence, or cut.
    const std::uint32_t length = lengthen ? lengthenSequenceBy(ctx.session, *amount)
                                          : shortenSequenceAt(ctx.session, seqFile.store, *amount);
    // A result of 0 from either change means it failed, and nothing more is saved.
    if (length == 0)
        return 1;
    ctx.session.flags().modified = true;
    // The length is in 25 ms units, so 4800 means 4800 × 25 ms = 120 seconds.
    ctx.out << "song length " << length << " x 25 ms\n";
    return seqFile.save() ? 0 : 1;
}

} // namespace

bool attachSongFile(Context& ctx, const std::string& song, std::ostream& log) {
    StdoutPrompts out(log);
    ImportLog lines{[&](std::string_view l) { log << l << '\n'; },
                    [&](std::string_view s) {
                        // Empty status strings are skipped, while log lines are always written.
                        if (!s.empty())
                            log << s << '\n';
                    }};
    const auto converted =
        convertSongFile(song, ctx.session.sequenceFolder(), ctx.session.document().h_MaxWavAudio, lines, out);
    return converted && attachConvertedSong(ctx.session, *converted);
}

int runNew(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    const auto song = args.option("song");
    const auto silence = args.option("silence");
    // Exactly one sequence path and exactly one of --song and --silence are required.
    if (args.positionals().size() != 1 || song.has_value() == silence.has_value() ||
        !args.unknown({"song", "silence"}).empty()) {
        ctx.err << "usage: vxo-cli new SEQ.vxo (--silence MS | --song FILE.wav|mp3)\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    NoProgress progress;
    const std::string path = std::filesystem::absolute(args.positionals()[0]).string();
    std::error_code ec;
    // Missing parent folders are created; the error code from this is not checked here.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // An existing file is refused rather than overwritten.
    if (std::filesystem::exists(path)) {
        ctx.err << "vxo-cli: " << path << " already exists\n";
        return 1;
    }
    if (!newSequence(ctx.session, store, progress, path))
        return 1;
    if (silence) {
        const bool made = attachSilentTrack(ctx, *silence);
        // Saving is attempted only when the track was made, and the store is closed before
        // returning either way.
        const bool saved = made && saveSequence(ctx.session, store, progress) == SaveResult::Saved;
        store.close();
        return saved ? 0 : 1;
    }
    // The song conversion writes its log to standard output.
    int rc = attachSongFile(ctx, *song, ctx.out) ? 0 : 1;
    if (rc == 0 && saveSequence(ctx.session, store, progress) != SaveResult::Saved) {
        ctx.err << "Unable to Save Sequence\n";
        rc = 1;
    }
    store.close();
    return rc;
}

int runSong(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"vocals", "both"});
    const auto& pos = args.positionals();
    const char* usage = "usage: vxo-cli song filter|play|lengthen|shorten SEQ.vxo [options]\n";
    if (pos.size() != 2) {
        ctx.err << usage;
        return 2;
    }
    // The sequence path is made absolute before any subcommand opens it.
    const std::string seq = std::filesystem::absolute(pos[1]).string();
    // A subcommand given an option it does not accept falls through to the general usage and exit
    // code 2.
    if (pos[0] == "filter" &&
        args.unknown({"mode", "order", "freq", "gain", "bandwidth", "vocals", "both"}).empty())
        return songFilter(ctx, args, seq);
    if (pos[0] == "play" && args.unknown({"speed", "from", "seconds"}).empty())
        return songPlay(ctx, args, seq);
    if (pos[0] == "lengthen" && args.unknown({"ms"}).empty())
        return songLength(ctx, args, seq, true);
    if (pos[0] == "shorten" && args.unknown({"cell"}).empty())
        return songLength(ctx, args, seq, false);
    ctx.err << usage;
    return 2;
}

} // namespace vxo::cli
