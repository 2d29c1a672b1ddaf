#pragma once

#include "model/OutputTables.h"
#include "output/OutputCompile.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class EffectStore;
class Progress;
class Session;

inline constexpr std::string_view kOutputActiveRefusal =
    "Output are Active for Transmission at this time - I can not provide an Export.\r\n\r\nDeactive Output "
    "Capability and try again.";
inline constexpr std::string_view kExportCreated =
    "Export File Been Created\r\n\r\nYou can find it in the ExportIFiles folder";
inline constexpr std::string_view kPcmMissing = "Unable to Find the Song's PCM File %s - No Export Made";
inline constexpr std::string_view kPcmCopyFailed = "Failed to Copy the Song's PCM File %s";

// "Export Illumination Data - Compiled Data for Show" and `vxo-cli compile`.
struct ExportOptions {
    bool noCurves = false;              // "Disable Dimming Curves in Export"
    bool debug = false;                 // "Create A Debug File of Output Stream": the output engine's
    std::optional<std::string> rdsText; // "RDS Text for Output File"; unset keeps the sequence's
    std::optional<std::filesystem::path> outputFile; // else ExportIFiles/<sequence>.vxoIdata
    bool outputActive = false;          // the outputs are open for transmission
};

// The universe records an export compiles, built from the universes stored in the sequence.
std::expected<UniverseTable, std::string> universeRecordsForExport(Session& session);

// One export in three steps: prepare on the UI thread (checks, records, render, lighting),
// compile anywhere (reads the session only, so the window may paint meanwhile but nothing may
// edit), finish on the UI thread (the messages).
class ExportJob {
public:
    // Nullptr after showing why the export cannot run.
    static std::unique_ptr<ExportJob> prepare(Session& session, EffectStore& store, Progress& progress,
                                              const ExportOptions& options);
    ~ExportJob();

    // Writes the song's PCM copy, the output file and its checksum; all or nothing.
    std::expected<CompileResult, CompileFailure> compile(Progress& progress);
    // Shows the outcome; true when the files were made.
    bool finish(const std::expected<CompileResult, CompileFailure>& result);

    const std::filesystem::path& outputFile() const { return m_output; }
    const std::filesystem::path& pcmCopy() const { return m_pcmCopy; }

private:
    ExportJob(Session& session, const ExportOptions& options);

    Session& m_session;
    ExportOptions m_options;
    UniverseTable m_records;
    LightingPlan m_lighting;
    std::filesystem::path m_output;
    std::filesystem::path m_song;
    std::filesystem::path m_pcmCopy;
};

// All three steps in a row; true when the files were made.
bool exportIlluminationData(Session& session, EffectStore& store, Progress& progress,
                            const ExportOptions& options);

} // namespace vxo
