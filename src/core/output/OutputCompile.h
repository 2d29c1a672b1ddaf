#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vxo {

class ChannelTable;
class ComPortTable;
class Progress;
class TriggerList;
class UniverseTable;
struct MyDocument;
struct VideoStartData;

inline constexpr std::string_view kExportOpenFailed = "Failed to Open Export File %s";
inline constexpr std::string_view kComPortMissing = "Failed Acquiring COM Port %d Pointer";
inline constexpr std::string_view kExportWriteFailed = "Failed to write to file";
inline constexpr std::string_view kTooManyTriggers =
    "More than 255 Triggers - a Compiled Show numbers its Triggers in one Byte\r\n\r\nRemove Triggers and "
    "try again.";
inline constexpr std::string_view kExportCancelled = "Export Cancelled - No File Created";
inline constexpr std::size_t kMaxCompiledTriggers = 255;
inline constexpr std::uint32_t kCellsPerBlock = 50;
inline constexpr std::uint32_t kE131UniverseChannels = 512;

// Per channel, the lighting level arrays that scale it, in the order they apply. The compile
// scales a copy of the channel's levels; the arrays themselves stay as rendered.
using LightingPlan = std::unordered_map<GuidKey, std::vector<const std::vector<float>*>>;

// What the compile reads. Nothing of it is changed, so it may run on a worker thread while
// the window only paints.
struct CompileSource {
    const MyDocument& document;
    const ChannelTable& channels;
    const UniverseTable& universes;
    const ComPortTable& comPorts;
    const TriggerList& triggers;
    const VideoStartData& videoStarts;
    const LightingPlan* lighting = nullptr;
};

struct CompileOptions {
    bool noCurves = false; // "Disable Dimming Curves in Export"
    std::filesystem::path dimmingCurves;
};

struct CompileResult {
    std::string sha256;                     // of the output file, lower-case hex
    std::uint64_t bytes = 0;
    std::uint32_t universes = 0;            // NumberOfUniverses
    std::uint64_t channels = 0;             // ChannelData elements
    std::vector<std::string> curveMessages; // curves that failed to load (identity used)
};

struct CompileFailure {
    std::string message;
    bool cancelled = false;
};

// Writes the output sequence file and, beside it, FILE.sha256 in sha256sum's format. Both
// appear under their names only when complete; a failure or a cancel leaves neither.
std::expected<CompileResult, CompileFailure> compileOutputSequence(const CompileSource& source,
                                                                   const CompileOptions& options,
                                                                   const std::filesystem::path& file,
                                                                   Progress& progress);

// The checksum file of an output file.
std::filesystem::path checksumFileOf(const std::filesystem::path& file);

} // namespace vxo
