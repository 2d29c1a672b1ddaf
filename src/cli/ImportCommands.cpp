// The imports: a new sequence from a Vixen or Light-O-Rama sequence, label tracks onto a Word channel.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "editor/Ranmar.h"
#include "import/LabelImport.h"
#include "import/LorImport.h"
#include "import/VixenImport.h"
#include "seqfile/SequenceFile.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"

#include <charconv>
#include <filesystem>

namespace vxo::cli {

namespace {

namespace fs = std::filesystem;

// Printed by usage() for any wrongly formed import call.
constexpr const char* kUsage =
    "usage: vxo-cli import vixen FILE.vix [--profile FILE.pro] --out SEQ.vxo (--song FILE | --silence MS) "
    "[--report]\n"
    "       vxo-cli import lor FILE.lms --out SEQ.vxo (--song FILE | --silence MS) [--resolution 25|50|100] "
    "[--seed N] [--report]\n"
    "       vxo-cli import labels FILE.txt --sequence SEQ.vxo --channel NAME [--report]\n";

// Exit code 2 marks a wrong call, as in the other commands.
int usage(Context& ctx) {
    ctx.err << kUsage;
    return 2;
}

// The import's progress, a line a channel every few hundred, on standard error.
class ChannelProgress final : public Progress {
public:
    // Writes to the stream it was given, which must outlive this object.
    explicit ChannelProgress(std::ostream& err) : m_err(err) {}
    void begin(std::string_view title, std::uint64_t total) override {
        m_title = std::string(title);
        m_total = total;
    }
    void step(std::uint64_t done, std::string_view) override {
        // Prints a line when done is a multiple of 500, including a step reported as 0, and says
        // nothing at other steps.
        if (done % 500 == 0)
            m_err << m_title << ": " << done << " of " << m_total << '\n';
    }
    void end() override {}

private:
    std::ostream& m_err;
    std::string m_title;
    std::uint64_t m_total = 0;
};


// A new sequence at --out with its song or silence; false (after saying why) when refused.
bool startSequence(Context& ctx, const Args& args) {
    // Callers check songChoiceGiven first, so --out is present when this is reached.
    const auto out = args.option("out");
    const fs::path path = fs::absolute(*out).lexically_normal();
    // An existing file is refused rather than overwritten.
    if (fs::exists(path)) {
        ctx.err << "vxo-cli: " << path.string() << " already exists\n";
        return false;
    }
    std::error_code ec;
    // The error code is collected and not checked. A folder that cannot be made shows up as a
    // failure of newSequence.
    fs::create_directories(path.parent_path(), ec);
    NoProgress quiet;
    if (!newSequence(ctx.session, ctx.app.store(), quiet, path.string()))
        return false;
    // The song's conversion log goes to standard error: standard output carries the report.
    const auto silence = args.option("silence");
    // --silence and --song are exclusive (songChoiceGiven), so exactly one branch applies.
    if (!(silence ? attachSilentTrack(ctx, *silence) : attachSongFile(ctx, *args.option("song"), ctx.err)))
        return false;
    // As the window's New Sequence leaves it: the master lighting channel made, so the import
    // lays its channels after it.
    ctx.session.channels().ensureMasterLighting(ctx.session.keys(),
                                                ctx.session.document().numberOfTimeCells());
    return true;
}

// Saves what the import made and prints the report; the exit code says whether it ran through.
int endImport(Context& ctx, const Args& args, const ImportReport& report) {
    // Saves even when the report says the import stopped early. The exit code is 0 only when the
    // import completed and the save worked.
    EffectStore& store = ctx.app.store();
    NoProgress quiet;
    const bool saved = saveSequence(ctx.session, store, quiet) == SaveResult::Saved;
    store.close();
    // With --report the report is printed even when the save failed.
    if (args.has("report"))
        ctx.out << report.json() << '\n';
    if (!saved)
        ctx.err << "Unable to Save Sequence\n";
    return report.completed && saved ? 0 : 1;
}

// Requires --out and exactly one of --song and --silence. Both present or both absent fails.
bool songChoiceGiven(const Args& args) {
    return args.option("out") && args.option("song").has_value() != args.option("silence").has_value();
}

int importVixenFile(Context& ctx, const Args& args, const fs::path& file) {
    if (!songChoiceGiven(args) || !args.unknown({"out", "song", "silence", "profile", "report"}).empty())
        return usage(ctx);
    // A refused start may have opened a store through newSequence, so it is closed before
    // returning.
    if (!startSequence(ctx, args)) {
        ctx.app.store().close();
        return 1;
    }
    // A given --profile is queued for the scripted chooser, which importVixen can take in place of
    // asking.
    ScriptedFileChooser profile;
    if (const auto p = args.option("profile"))
        profile.queue(fs::absolute(*p));
    ChannelProgress progress(ctx.err);
    const ImportReport report = importVixen(ctx.session, ctx.app.store(), progress, profile, file);
    return endImport(ctx, args, report);
}

int importLorFile(Context& ctx, const Args& args, const fs::path& file) {
    if (!songChoiceGiven(args) ||
        !args.unknown({"out", "song", "silence", "resolution", "seed", "report"}).empty())
        return usage(ctx);
    // Resolution is kept in 25 ms units, with a default of 2 (50 ms). The option maps 25 to 1, 50
    // to 2 and 100 to 4.
    std::uint16_t units = 2;
    if (const auto r = args.option("resolution")) {
        const auto ms = wholeNumber(*r);
        if (!ms || (*ms != 25 && *ms != 50 && *ms != 100)) {
            ctx.err << "vxo-cli: --resolution takes 25, 50 or 100\n";
            return 2;
        }
        units = static_cast<std::uint16_t>(*ms / 25);
    }
    Ranmar rng;
    if (const auto s = args.option("seed")) {
        const auto seed = wholeNumber(*s);
        if (!seed) {
            ctx.err << "vxo-cli: --seed takes a whole number\n";
            return 2;
        }
        // The seed is split into two values, in the ranges 0 to 31327 and 0 to 30081. For example,
        // 100000 gives 100000 % 31328 = 6016 and (100000 / 31328) % 30082 = 3.
        rng.seed(static_cast<std::int32_t>(*seed % 31328),
                 static_cast<std::int32_t>((*seed / 31328) % 30082));
    } else {
        // Without --seed, the generator is seeded from the session's clock, so repeated runs may
        // differ.
        seedFromClock(rng, ctx.session.clock());
    }
    if (!startSequence(ctx, args)) {
        ctx.app.store().close();
        return 1;
    }
    ChannelProgress progress(ctx.err);
    const ImportReport report = importLor(
        ctx.session, ctx.app.store(), progress, rng, [units] { return std::optional<std::uint16_t>(units); },
        file);
    return endImport(ctx, args, report);
}

int importLabelFile(Context& ctx, const Args& args, const fs::path& file) {
    const auto sequence = args.option("sequence");
    const auto channel = args.option("channel");
    if (!sequence || !channel || !args.unknown({"sequence", "channel", "report"}).empty())
        return usage(ctx);
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, *sequence))
        return 1;
    // An existing but inactive channel of that name is treated like a missing one, and a new
    // channel is made.
    RawChan* target = ctx.session.channels().findByName(*channel);
    if (!target || !target->active) {
        // A label track needs a Word channel: one is made under the name asked for, as the
        // channel manager's "Add Control Channel" makes it.
        ChannelSpec spec;
        spec.key = ctx.session.newKey();
        spec.controllerChannel = 1;
        spec.name = *channel;
        spec.special = 2;
        target = ctx.session.addChannel(spec);
        if (!target) {
            store.close();
            return 1;
        }
        ctx.err << "vxo-cli: made the Word channel " << *channel << '\n';
    }
    const ImportReport report = importLabels(ctx.session, store, *target, file);
    // An incomplete label import is not saved. The store is closed, and the report is still
    // printed if asked for.
    if (!report.completed) {
        store.close();
        if (args.has("report"))
            ctx.out << report.json() << '\n';
        return 1;
    }
    return endImport(ctx, args, report);
}

} // namespace

int runImport(Context& ctx, const std::vector<std::string>& words) {
    // "report" is a flag, so it never swallows the following word.
    const Args args(words, {"report"});
    const auto& pos = args.positionals();
    if (pos.size() != 2 || !args.error().empty())
        return usage(ctx);
    // The input file path is made absolute and normalised once here for all three importers.
    const fs::path file = fs::absolute(pos[1]).lexically_normal();
    if (pos[0] == "vixen")
        return importVixenFile(ctx, args, file);
    if (pos[0] == "lor")
        return importLorFile(ctx, args, file);
    if (pos[0] == "labels")
        return importLabelFile(ctx, args, file);
    return usage(ctx);
}

} // namespace vxo::cli
