#pragma once

#include "output/CompiledShowFormat.h"
#include "show/PlayListShow.h"
#include "show/ShowServices.h"

#include <filesystem>
#include <functional>
#include <optional>

namespace vxo {

inline constexpr std::string_view kNoPcmName = "Unable to Acquire PCM File name from Export File";
inline constexpr std::string_view kUnknownTransport = compiled::kUnknownTransport;
inline constexpr std::string_view kTooManyUniverses = "More Universes in Export File than a Show can Drive";
inline constexpr std::string_view kBadChannelNumber = "Unable to Acquire Channel Number";

// Reads each compiled song of a play list into its entry and writes its cache file
// "Song<index>" in the cache folder. A song that is missing, damaged, changed since its
// checksum or whose audio cannot be found is logged with " - Song Skipped" and left unloaded:
// one bad file never stops an unattended show, and nothing asks the user.
class ShowSongLoader final : public SongLoader {
public:
    struct Options {
        std::filesystem::path dataFolder;  // holds ExportIFiles
        std::filesystem::path cacheFolder; // the working folder
        ShowDebugFile* debug = nullptr;
    };
    explicit ShowSongLoader(Options options) : m_o(std::move(options)) {}
    bool convert(PlayListEntry& entry, ShowErrorReporter& reporter) override;

private:
    // The stored path, else the same name in the data folder or its ExportIFiles folder.
    std::optional<std::filesystem::path> findAudio(const std::string& stored) const;
    Options m_o;
};

} // namespace vxo
