/*
 * Exports a sequence's output data in three steps. ExportJob::prepare checks the universe records,
 * the output-active flag, the trigger count, the output path and the song file, stores any changed
 * RDS text, numbers the triggers, rebuilds every channel for output and takes the lighting scales.
 * compile copies the song beside the output as a .PCM file through an AtomicFile and compiles the
 * sequence. finish shows the failure or the curve messages and the created message.
 * exportIlluminationData runs the three in that order, and the job keeps a reference to the
 * session.
 */
#include "desk/ExportCommand.h"

#include "audio/SongFiles.h"
#include "channels/MasterLighting.h"
#include "editor/Renderer.h"
#include "session/Session.h"
#include "support/Files.h"
#include "support/Progress.h"

#include <cstdio>
#include <memory>

namespace vxo {

namespace {

// The pattern must hold "%s": otherwise find gives npos and replace throws std::out_of_range.
std::string withText(std::string_view pattern, std::string_view text) {
    std::string out(pattern);
    out.replace(out.find("%s"), 2, text);
    return out;
}

bool samePlace(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    // Any error, such as a PCM copy that does not exist yet, gives false, so the song is then
    // copied.
    return std::filesystem::equivalent(a, b, ec);
}

// Copies into a temporary file beside the target; the caller commits it.
bool copyInto(const std::filesystem::path& from, AtomicFile& to) {
    // fclose is the deleter, so the input closes on every return path.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(from.c_str(), "rb"), &std::fclose);
    if (!in || !to.open())
        return false;
    std::vector<std::uint8_t> buf(1 << 20);
    std::size_t n = 0;
    // fread returns 0 at both end of file and error; ferror below tells the two apart.
    while ((n = std::fread(buf.data(), 1, buf.size(), in.get())) > 0)
        if (!to.write(std::span(buf.data(), n)))
            return false;
    return !std::ferror(in.get());
}

} // namespace

std::expected<UniverseTable, std::string> universeRecordsForExport(Session& session) {
    // The records as stored, with every stored universe active.
    return session.tables().universes;
}

ExportJob::ExportJob(Session& session, const ExportOptions& options) : m_session(session), m_options(options) {}

ExportJob::~ExportJob() = default;

std::unique_ptr<ExportJob> ExportJob::prepare(Session& session, EffectStore& store, Progress& progress,
                                              const ExportOptions& options) {
    UserPrompts& prompts = session.prompts();
    std::unique_ptr<ExportJob> job(new ExportJob(session, options));
    auto records = universeRecordsForExport(session);
    if (!records) {
        prompts.message(records.error());
        return nullptr;
    }
    job->m_records = std::move(*records);
    if (options.outputActive) {
        prompts.message(kOutputActiveRefusal);
        return nullptr;
    }
    if (session.tables().triggers.triggers().size() > kMaxCompiledTriggers) {
        prompts.message(kTooManyTriggers);
        return nullptr;
    }
    if (options.outputFile) {
        job->m_output = *options.outputFile;
    } else {
        if (session.baseName().empty()) {
            prompts.message(kFileNameError);
            return nullptr;
        }
        // With base name "Show" this gives <home>/ExportIFiles/Show.vxoIdata.
        job->m_output = session.homeSubfolder("ExportIFiles") / (session.baseName() + ".vxoIdata");
    }
    job->m_song = songFile(session);
    std::error_code ec;
    // Refused when the document names no song or the named path is not a regular file.
    if (session.document().h_WavFN.empty() || !std::filesystem::is_regular_file(job->m_song, ec)) {
        prompts.message(withText(kPcmMissing, session.document().h_WavFN));
        return nullptr;
    }
    // A song ".../tune.wav" with output ".../ExportIFiles/Show.vxoIdata" gives
    // ".../ExportIFiles/tune.PCM".
    job->m_pcmCopy = job->m_output.parent_path() / (job->m_song.stem().string() + ".PCM");

    // Only a given text that differs is written, and only then is the sequence marked modified.
    if (options.rdsText && *options.rdsText != session.document().RDX_Text) {
        session.document().RDX_Text = *options.rdsText;
        session.flags().modified = true;
    }
    session.tables().triggers.numberInOrder();
    // Levels as the effects give them; the lighting is applied to copies inside the compile.
    Renderer(session, store).rebuildAll(RebuildFor::Output, progress);
    job->m_lighting = lightingScales(session);
    return job;
}

std::expected<CompileResult, CompileFailure> ExportJob::compile(Progress& progress) {
    AtomicFile pcm(m_pcmCopy);
    // When the song already sits at the copy's path, pcm is never opened or committed.
    const bool copyPcm = !samePlace(m_song, m_pcmCopy);
    if (copyPcm && !copyInto(m_song, pcm))
        return std::unexpected(CompileFailure{withText(kPcmCopyFailed, m_song.string()), false});
    const CompileSource source{m_session.document(),       m_session.channels(),
                               m_records,                  m_session.tables().comPorts,
                               m_session.tables().triggers, m_session.tables().videoStarts,
                               &m_lighting};
    CompileOptions options;
    options.noCurves = m_options.noCurves;
    options.dimmingCurves = m_session.homeSubfolder("DimmingCurves");
    auto result = compileOutputSequence(source, options, m_output, progress);
    if (!result)
        return result;
    // Committed only after a successful compile; if the commit fails, the output and its checksum
    // file are removed so no export is left without its PCM.
    if (copyPcm && !pcm.commit()) {
        std::error_code ec;
        std::filesystem::remove(m_output, ec);
        std::filesystem::remove(checksumFileOf(m_output), ec);
        return std::unexpected(CompileFailure{withText(kPcmCopyFailed, m_song.string()), false});
    }
    return result;
}

bool ExportJob::finish(const std::expected<CompileResult, CompileFailure>& result) {
    UserPrompts& prompts = m_session.prompts();
    // A failure shows its message only; the curve messages come only with a successful result.
    if (!result) {
        prompts.message(result.error().message);
        return false;
    }
    for (const std::string& m : result->curveMessages)
        prompts.message(m);
    prompts.message(kExportCreated);
    return true;
}

bool exportIlluminationData(Session& session, EffectStore& store, Progress& progress,
                            const ExportOptions& options) {
    auto job = ExportJob::prepare(session, store, progress, options);
    if (!job)
        return false;
    // compile runs before finish, and every message is shown by prepare or finish.
    return job->finish(job->compile(progress));
}

} // namespace vxo
