// Commands that create, inspect and copy sequence files.
#include "Args.h"
#include "Commands.h"
#include "desk/Application.h"
#include "audio/SongFiles.h"
#include "model/PlayMark.h"
#include "seqfile/SequenceFile.h"
#include "seqfile/TableJson.h"
#include "store/EffectStore.h"
#include "store/StoreMaintenance.h"
#include "support/Json.h"
#include "support/Progress.h"

#include <filesystem>

namespace vxo::cli {

namespace {

// Progress on standard error, a line every few seconds' worth of steps.
class CliProgress final : public Progress {
public:
    explicit CliProgress(std::ostream& err) : m_err(err) {}
    void begin(std::string_view title, std::uint64_t total) override {
        m_title = std::string(title);
        m_total = total;
    }
    // Prints when done reaches the threshold, then sets the threshold 50000 past that step. Steps
    // 0, 30000 and 60000 print 0 and 60000, and the next line waits for 110000.
    void step(std::uint64_t done, std::string_view) override {
        if (done >= m_next) {
            m_err << m_title << ": " << done << '\n';
            m_next = done + 50000;
        }
    }
    // Resetting the threshold makes the first step of the next run print.
    void end() override { m_next = 0; }

private:
    std::ostream& m_err;
    std::string m_title;
    std::uint64_t m_total = 0;
    // Starts at 0, so the first step of a run is always printed.
    std::uint64_t m_next = 0;
};

// Relative paths are resolved against the current folder and then tidied lexically, so
// "a/../b.vxo" run in /tmp becomes "/tmp/b.vxo"; links are not followed.
std::string absolutePath(const std::string& p) {
    return std::filesystem::absolute(p).lexically_normal().string();
}

// A key with no stored effect still gets an entry with its cell and key, marked missing, so the
// output lists every placement.
void writeEffect(JsonWriter& j, std::uint32_t cell, GuidKey key, const EffectData* e) {
    j.beginObject().member("cell", cell).key("key").guid(key);
    if (e) {
        // The braced conversions refuse narrowing, so a field that became signed or wider than
        // unsigned would stop compiling rather than print a wrapped number.
        j.member("cmd", unsigned{e->E_Cmd})
            .member("length", unsigned{e->E_Length})
            .member("period", unsigned{e->E_Period})
            .member("start", double{e->E_StartValue})
            .member("end", double{e->E_EndValue})
            .member("level", double{e->E_LevelValue})
            .member("specific", unsigned{e->E_SpecificValue})
            .member("rgbColor", unsigned{e->E_RGBcolor})
            .member("ocStart", unsigned{e->E_OCcolorStart})
            .member("ocEnd", unsigned{e->E_OCcolorEnd})
            .member("totalRgbTime", unsigned{e->E_TotalRgbTime})
            .member("name", e->name())
            .member("specialEffect", unsigned{e->E_SpecialEffect})
            .member("word", e->animationWord())
            .member("face", unsigned{e->E_AnimationFace})
            .member("mouth", unsigned{e->E_AminationMouth});
    } else {
        j.member("missing", true);
    }
    j.endObject();
}

std::string sequenceJson(Session& session, EffectStore& store) {
    const MyDocument& d = session.document();
    JsonWriter j;
    j.beginObject().key("document").beginObject();
    j.member("resolution", unsigned{d.h_Resolution25MsecUnits})
        .member("cells", d.numberOfTimeCells())
        .member("songLength", d.songLength25ms)
        .member("wavFile", d.h_WavFN)
        .member("noAudio", d.NoAudioUsed != 0)
        .member("activeGroup", d.h_WhichViewableWorkGroupIsActive)
        .member("playMark", storedPlayMark(d))
        .member("loopEnd", d.h_AudioPlayMarkTimeUnitPosLoopEnd)
        .key("beatTrack")
        .guid(d.h_BeatTrackGuid)
        .member("pixelsPerCell", d.h_NumPixelsTimeunit)
        .member("maxWavAudio", int{d.h_MaxWavAudio})
        .endObject();

    j.key("channels").beginArray();
    const ChannelTable& channels = session.channels();
    // One EffectData is reused for every lookup; writeEffect reads it before the next lookup
    // overwrites it.
    EffectData e;
    EffectStore::ReadScope reading(store); // every effect is looked up: one read transaction
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        // Inactive channels are left out of the output entirely.
        if (!c.active)
            continue;
        j.beginObject()
            .key("key")
            .guid(c.key)
            .member("name", c.name)
            .member("controller", unsigned{c.controller})
            .member("controllerChannel", unsigned{c.controllerChannel})
            .member("color", c.color)
            .member("rgb", c.h_RGB != 0)
            .member("grb", c.h_GRB != 0)
            .member("segment", c.h_SegmentChannel != 0)
            .member("pixelPlane", c.pixelPlane != 0)
            .member("special", unsigned{c.h_SpecialChannel})
            .member("lighting", unsigned{c.h_LightingSegment})
            .member("cells", c.cellCount)
            .member("displayOrder", c.displayOrder)
            .member("dimmingCurve", c.h_DimmingCurve);
        j.key("members").beginArray();
        // Members are written only when the channel has a member list, and slots holding key 0 are
        // skipped.
        if (c.hasMemberList)
            for (GuidKey k : c.members.slots())
                if (k != 0)
                    j.guid(k);
        j.endArray();
        j.key("effects").beginArray();
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) {
            // Any status other than kStoreOk counts as missing.
            const bool found = store.readEffect(k, e) == kStoreOk;
            writeEffect(j, cell, k, found ? &e : nullptr);
        });
        j.endArray().endObject();
    }
    j.endArray();
    // The tables follow the channels inside the same top-level object.
    writeTablesJson(j, session.tables());
    j.endObject();
    return j.str();
}

} // namespace

// A silent track of the given milliseconds for a new sequence.
bool attachSilentTrack(Context& ctx, const std::string& milliseconds) {
    std::uint64_t ms = 0;
    try {
        // A non-number makes stoull throw, which sets 0 and leads to the rejection below.
        ms = std::stoull(milliseconds);
    } catch (const std::exception&) {
        ms = 0;
    }
    // The upper bound is one day. The length is passed on as whole seconds and leftover
    // milliseconds, so 90500 becomes 90 and 500.
    if (ms == 0 || ms > 24ull * 3600 * 1000) {
        ctx.err << "vxo-cli: --silence takes a length in milliseconds above 0\n";
        return false;
    }
    return createSilentTrack(ctx.session, 0, static_cast<std::uint32_t>(ms / 1000),
                             static_cast<std::uint32_t>(ms % 1000))
        .has_value();
}

bool loadForCommand(Context& ctx, EffectStore& store, const std::string& path, OpenVariant variant) {
    // Each load gets its own progress reporter, so its threshold starts fresh.
    CliProgress progress(ctx.err);
    return openSequence(ctx.session, store, progress, absolutePath(path), variant);
}

int runInfo(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {"rebuild", "effects-from-file"});
    if (args.positionals().size() != 1 || !args.unknown({"rebuild", "effects-from-file"}).empty()) {
        ctx.err << "usage: vxo-cli info SEQ.vxo [--rebuild | --effects-from-file] [--yes]\n";
        return 2;
    }
    // When both flags are given, --rebuild takes precedence.
    const OpenVariant variant = args.has("rebuild")             ? OpenVariant::RebuildIndex
                                : args.has("effects-from-file") ? OpenVariant::EffectsFromFile
                                                                : OpenVariant::Plain;
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0], variant))
        return 1;
    ctx.out << sequenceJson(ctx.session, store) << '\n';
    // The store is closed once the JSON has been written.
    store.close();
    return 0;
}

int runSaveAs(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 2 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli save-as SEQ.vxo NEW.vxo\n";
        return 2;
    }
    const std::string target = absolutePath(args.positionals()[1]);
    // The target's folder is checked before the source is opened, so a bad target costs no load.
    if (!std::filesystem::is_directory(std::filesystem::path(target).parent_path())) {
        ctx.err << "vxo-cli: the folder of " << target << " does not exist\n";
        return 1;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0], OpenVariant::Plain))
        return 1;
    CliProgress progress(ctx.err);
    const SaveResult r = saveSequenceAs(ctx.session, store, progress, target);
    store.close();
    if (r == SaveResult::NothingToSave) {
        ctx.err << "vxo-cli: the sequence has no song or silent track yet, so there is nothing to save\n";
        return 1;
    }
    // Any result other than Saved, including a failed save, exits with 1.
    return r == SaveResult::Saved ? 0 : 1;
}

int runPurge(Context& ctx, const std::vector<std::string>& words) {
    const Args args(words, {});
    if (args.positionals().size() != 1 || !args.unknown({}).empty()) {
        ctx.err << "usage: vxo-cli purge SEQ.vxo --yes\n";
        return 2;
    }
    EffectStore& store = ctx.app.store();
    if (!loadForCommand(ctx, store, args.positionals()[0], OpenVariant::Plain))
        return 1;
    CliProgress progress(ctx.err);
    // The summary is this command's result: print it on standard output as well.
    struct Echo final : UserPrompts {
        Context& c;
        explicit Echo(Context& x) : c(x) {}
        // Each message goes to the usual prompts and is also echoed to standard output with
        // carriage returns dropped, so "a\r\nb" prints as "a\nb".
        void message(std::string_view text, std::string_view title) override {
            c.prompts.message(text, title);
            std::string plain;
            for (char ch : text)
                if (ch != '\r')
                    plain += ch;
            c.out << plain << '\n';
        }
        // Questions and fatal errors pass straight through without the echo.
        Answer askYesNo(std::string_view text, std::string_view title) override {
            return c.prompts.askYesNo(text, title);
        }
        void fatal(std::string_view text) override { c.prompts.fatal(text); }
    } echo(ctx);
    const auto result = purgeUnusedEffects(store, ctx.session.channels(), echo, progress);
    store.close();
    // The store is closed on both outcomes before the purge result sets the exit code.
    return result ? 0 : 1;
}

} // namespace vxo::cli
