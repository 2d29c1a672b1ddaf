#pragma once

#include "show/PlayListShow.h"
#include "show/ShowServices.h"
#include "support/FileChooser.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <functional>

namespace vxo {

inline constexpr std::string_view kNoPcmName = "Unable to Acquire PCM File name from Export File";
inline constexpr std::string_view kUnknownTransport = "Unknown Transport from Export File";
inline constexpr std::string_view kTooManyUniverses = "More Universes in Export File than a Show can Drive";
inline constexpr std::string_view kBadChannelNumber = "Unable to Acquire Channel Number";

// Reads each compiled song of a play list into its entry and writes its cache file
// "Song<index>" in the cache folder. A song whose checksum file disagrees with it is logged
// and skipped; every other problem goes to the error reporter, which halts the show.
class ShowSongLoader final : public SongLoader {
public:
    struct Options {
        std::filesystem::path dataFolder;  // holds ExportIFiles
        std::filesystem::path cacheFolder; // the working folder
        ShowDebugFile* debug = nullptr;
        UserPrompts* prompts = nullptr;    // asks for a song's audio that cannot be found
        FileChooser* files = nullptr;
    };
    explicit ShowSongLoader(Options options) : m_o(std::move(options)) {}
    bool convert(PlayListEntry& entry, ShowErrorReporter& reporter) override;

private:
    std::filesystem::path findAudio(const std::string& stored) const;
    Options m_o;
};

} // namespace vxo
