// Commands over compiled shows: compile a sequence, read a compiled file back, verify it.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "desk/ExportCommand.h"
#include "output/IdataReader.h"
#include "store/EffectStore.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <csignal>
#include <filesystem>

namespace vxo::cli {

namespace {

// Set to 1 by the SIGINT handler that runCompile installs, and read by CompileProgress::cancelled.
// The volatile sig_atomic_t type lets a signal handler write it and normal code read it;
// runCompile clears it before each compile so an old interrupt cannot cancel a new one.
volatile std::sig_atomic_t g_interrupted = 0;

// Progress on standard error in tenths; an interrupt (Ctrl C) cancels the compile, which then
// leaves no file under the final name.
class CompileProgress final : public Progress {
public:
    // Keeps a reference to err, so the stream must outlive this object; runCompile passes ctx.err,
    // which lives for the whole command.
    explicit CompileProgress(std::ostream& err) : m_err(err) {}
    // Each phase starts its own count, so a later phase with the reporting title prints from 10%
    // again.
    void begin(std::string_view title, std::uint64_t total) override {
        m_title = std::string(title);
        m_total = total;
        m_nextTenth = 1;
    }
    // Only the phase titled "Compiling for Show" is reported, and a zero total prints nothing.
    // Comparing done*10 with total*tenth avoids integer division, and the loop can print several
    // tenths at once: total 200 and done 65 give 650 >= 200, 400 and 600, so 10%, 20% and 30% are
    // printed and the next tenth is 4.
    void step(std::uint64_t done, std::string_view) override {
        if (m_total == 0 || m_title != "Compiling for Show")
            return;
        while (m_nextTenth <= 10 && done * 10 >= m_total * m_nextTenth) {
            m_err << m_title << ": " << m_nextTenth * 10 << "%\n";
            ++m_nextTenth;
        }
    }
    void end() override {}
    // Polled by the export job; this is the only link between Ctrl C and the compile.
    bool cancelled() const override { return g_interrupted != 0; }

private:
    std::ostream& m_err;
    std::string m_title;
    std::uint64_t m_total = 0;
    std::uint64_t m_nextTenth = 1;
};

// Resolves p against the working folder and removes "." and ".." by text alone, without touching
// the disk or following links.
std::string absolutePath(const std::string& p) {
    return std::filesystem::absolute(p).lexically_normal().string();
}

} // namespace

// Returns 2 for a usage error, 1 for any failure (missing --out folder, load, prepare or finish),
// and 0 after printing the written file's path on out.
int runCompile(Context& ctx, const std::vector<std::string>& words) {
    // "no-curves" is declared as a flag that takes no value, so "out" is the option here that
    // reads the next word.
    const Args args(words, {"no-curves"});
    if (args.positionals().size() != 1 || !args.unknown({"no-curves", "out"}).empty()) {
        ctx.err << "usage: vxo-cli compile SEQ.vxo [--no-curves] [--out FILE]\n";
        return 2;
    }
    ExportOptions options;
    options.noCurves = args.has("no-curves");
    if (const auto out = args.option("out"))
        options.outputFile = absolutePath(*out);
    // Checked before the sequence is loaded, so a bad --out fails at once without opening the
    // store.
    if (options.outputFile && !std::filesystem::is_directory(options.outputFile->parent_path())) {
        ctx.err << "vxo-cli: the folder of " << options.outputFile->string() << " does not exist\n";
        return 1;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0]))
        return 1;
    CompileProgress progress(ctx.err);
    // Cleared before the handler goes in, so only a Ctrl C during this compile counts.
    g_interrupted = 0;
    // The capture-less lambda converts to a plain function pointer. The handler is in place only
    // around prepare, compile and finish; the previous one is restored afterwards, so Ctrl C
    // outside the compile keeps its usual effect.
    auto* previous = std::signal(SIGINT, [](int) { g_interrupted = 1; });
    auto job = ExportJob::prepare(ctx.session, store, progress, options);
    bool ok = false;
    if (job) {
        const auto result = job->compile(progress);
        // Success depends on what finish returns, given compile's result; a cancelled compile is
        // passed to finish like any other result.
        ok = job->finish(result);
        if (ok)
            ctx.out << job->outputFile().string() << '\n';
    }
    // Restored on every path after installation, whether prepare failed or the compile ran.
    std::signal(SIGINT, previous);
    // Closed whether or not the compile succeeded; every return after a successful load closes the
    // store first.
    store.close();
    return ok ? 0 : 1;
}

int runIdata(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 1 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli idata FILE.vxoIdata\n";
        return 2;
    }
    const auto file = readIdataFile(absolutePath(args.positionals()[0]));
    if (!file) {
        ctx.err << file.error() << '\n';
        return 1;
    }
    JsonWriter j;
    j.beginObject()
        .member("AudioSourcePcmFile", file->audioFile)
        .member("RDX_Text", file->rdsText)
        .member("NIC", file->nic)
        .member("NumberOfTimeCells", file->numberOfTimeCells)
        .member("MilliSecPerTimeUnit", file->milliSecPerTimeUnit)
        .member("DelayLoadPlay", file->delayLoadPlay)
        .member("DelayPlayBegin", file->delayPlayBegin);
    j.key("triggers").beginArray();
    for (const std::string& t : file->triggers)
        j.value(t);
    j.endArray().key("videoStarts").beginArray();
    for (const std::string& v : file->videoStarts)
        j.value(v);
    j.endArray().key("universes").beginArray();
    for (const IdataUniverse& u : file->universes) {
        j.beginObject()
            .member("UniverseNumber", u.number)
            .member("transport", u.transport)
            .member("protocol", u.protocol)
            .member("port", u.comPort)
            .member("serial", u.serialNumber)
            .member("baud", u.baud)
            .member("parity", u.parity)
            .member("stop", u.stop);
        if (u.multiDmxGroup)
            j.member("h_MultiDmxGroup", *u.multiDmxGroup);
        j.member("ChannelsInUniverse", u.channelsInUniverse);
        j.key("channels").beginArray();
        for (const IdataChannel& c : u.channels) {
            j.beginObject().member("ChannelNumber", c.channelNumber).member("ChanInfo", c.chanInfo);
            j.key("bytes").beginArray();
            for (std::uint8_t b : c.levels)
                j.value(unsigned{b});
            j.endArray().endObject();
        }
        j.endArray().endObject();
    }
    j.endArray().endObject();
    ctx.out << j.str() << '\n';
    return 0;
}

int runVerify(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 1 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli verify FILE.vxoIdata\n";
        return 2;
    }
    const auto r = verifyIdataFile(absolutePath(args.positionals()[0]));
    if (!r) {
        ctx.out << r.error() << '\n';
        return 1;
    }
    ctx.out << "ok\n";
    return 0;
}

} // namespace vxo::cli
