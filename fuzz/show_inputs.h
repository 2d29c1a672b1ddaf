#pragma once

// What the show reads from outside: a remote-control or player datagram, a play list and a
// compiled song. Each input is fed the way the show meets it; shared by the fuzz programs and
// by the tests replaying the inputs they kept. Each returns false when an invariant breaks.
#include "model/CompiledTrigger.h"
#include "show/PlayList.h"
#include "show/ShowFrame.h"
#include "show/SongLoading.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace vxo::fuzz {

inline void writeInput(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// One datagram: every frame handed on is in range and stands in the datagram byte for byte.
inline bool feedDatagram(std::span<const std::uint8_t> datagram) {
    for (const ShowFrame& f : parseDatagram(datagram, [](const std::string&) {})) {
        if (f.command >= kCommandLimit || f.payload.size() > kMaxFramePayload)
            return false;
        const auto bytes = buildFrame(f.command, f.payload);
        if (!bytes ||
            std::search(datagram.begin(), datagram.end(), bytes->begin(), bytes->end()) == datagram.end())
            return false;
    }
    return true;
}

// The input as a play list in the export folder: every song it yields is a plain file name,
// which can only be looked up inside that folder.
inline bool feedPlayList(std::span<const std::uint8_t> input, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder / kExportFolderName, ec);
    const auto file = folder / kExportFolderName / "List.vxoPL";
    writeInput(file, input);
    ScriptedPrompts prompts;
    const auto list = readPlayList(file, prompts);
    if (!list)
        return true;
    return std::ranges::all_of(list->songs, [](const PlayListSong& s) {
        return !s.fileName.empty() && s.fileName != "." && s.fileName != ".." &&
               s.fileName.find_first_of("/\\") == std::string::npos &&
               s.fileName.find('\0') == std::string::npos;
    });
}

// Collects what the loader says; the first error halts, as in a show.
class QuietReporter final : public ShowErrorReporter {
public:
    void reportError(std::optional<std::string_view>) override { m_halted = true; }
    void log(std::string_view) override {}
    bool halted() const override { return m_halted; }

private:
    bool m_halted = false;
};

// The input as a compiled song loaded for a show: each trigger of a loaded song reads back the
// same once written again.
inline bool feedCompiledShow(std::span<const std::uint8_t> input, const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder / kExportFolderName, ec);
    PlayListEntry entry;
    entry.exportFile = folder / kExportFolderName / "Song.vxoIdata";
    writeInput(entry.exportFile, input);
    QuietReporter reporter;
    ShowSongLoader loader({folder, folder, nullptr});
    if (!loader.convert(entry, reporter) || !entry.loaded)
        return true;
    for (const TriggerEvent& t : entry.triggers.triggers()) {
        const auto again = parseShowTrigger(compiledTriggerText(t, t.triggerNumber));
        if (!again || again->eventName != t.eventName || again->file != t.file ||
            again->commandArgs != t.commandArgs || again->playerId != t.playerId ||
            again->playerDelay != t.playerDelay || again->playerStop != t.playerStop)
            return false;
    }
    return true;
}

} // namespace vxo::fuzz
