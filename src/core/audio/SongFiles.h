#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class Session;
class UserPrompts;

// The working copies of the song, in the working folder.
struct WorkCopies {
    std::filesystem::path play;            // what playback reads
    std::filesystem::path master;          // the unfiltered copy filters start from
    std::filesystem::path filtered;        // the last filter's output
    std::filesystem::path filteredDisplay; // what the pane draws while a filter is applied

    static WorkCopies in(const std::filesystem::path& folder);
};

inline constexpr std::string_view kPcmFileFilter = "VXO Music FILE - Not WAV but PCM (*.pcm)";

struct SongLoad {
    bool filtered = false;
    bool playCopyOnly = false; // refresh the play copy but keep the master
    // Asked for the song when the sequence's PCM file is missing; nullopt = the user gave up.
    std::function<std::optional<std::filesystem::path>(std::string_view filter)> askForPcm;
};

struct LoadedSong {
    std::filesystem::path drawnFile; // the file the audio pane draws
    std::uint32_t frames = 0;
    std::uint32_t length25ms = 0;
};

// The sequence's song file: h_WavFN, relative names taken from the sequence's folder.
std::filesystem::path songFile(const Session& session);

// Makes the song (or the filtered song) the one played and drawn, checks it and sets the song
// length. Shows the documented message and returns nullopt when the song cannot be used.
std::optional<LoadedSong> loadSong(Session& session, const SongLoad& how);

// Writes a silent song of that length beside the sequence file, makes it the sequence's song
// (marked as no music) and loads it. Nothing happens when the length is zero.
std::optional<LoadedSong> createSilentTrack(Session& session, std::uint32_t minutes, std::uint32_t seconds,
                                            std::uint32_t milliseconds);

// Appends ceil(ms / 25) steps of silence; the old file stays as "<pcm>.LittleExtended".
// Returns the new length in 25 ms units, 0 on failure (after the message).
std::uint32_t lengthenSong(const std::filesystem::path& pcm, const std::filesystem::path& workingFolder,
                           std::uint32_t milliseconds, UserPrompts& prompts);

// Keeps the song up to the start of the cell; the old file stays as "<pcm>.BigClipped".
// Returns the new length in 25 ms units, 0 on failure (after the message).
std::uint32_t shortenSong(const std::filesystem::path& pcm, const std::filesystem::path& workingFolder,
                          std::uint32_t cells, std::uint16_t gridCode, UserPrompts& prompts);

// Frames a lengthening by this many milliseconds adds: whole 25 ms steps, rounded up.
std::uint32_t silenceFramesFor(std::uint32_t milliseconds);
// Frames kept by a shortening at this cell.
std::uint64_t framesBeforeCell(std::uint32_t cells, std::uint16_t gridCode);

} // namespace vxo
