#pragma once

#include "audio/SongFiles.h"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class Session;
class UserPrompts;

// Where a conversion reports: the dialog's log list and its status line.
struct ImportLog {
    std::function<void(std::string_view)> line;
    std::function<void(std::string_view)> status;
};

struct ConvertedSong {
    std::filesystem::path pcm;
    std::uint32_t frames = 0;
    std::int16_t maxWavAudio = 0; // the largest positive left sample, never below the starting value
    bool otherBlocks = false;
};

inline constexpr std::string_view kOtherBlocksWarning =
    "This WAV File contained Blocks other than PCM data.\r\n\r\nThe File may be Corrupted and unplayable by "
    "VXO.\r\n\r\nBEFORE doing any Sequence work\r\nPLAY the entire song and Verify it's not CORRUPTED!";

// Converts a 16-bit stereo 44.1 kHz WAV into "<NAME>.PCM" in pcmFolder. The PCM appears only when
// the whole conversion succeeded. Touches no session state, so it may run off the UI thread.
std::optional<ConvertedSong> convertWav(const std::filesystem::path& wav,
                                        const std::filesystem::path& pcmFolder, std::int16_t maxWavAudio,
                                        const ImportLog& log, UserPrompts& prompts);

inline constexpr std::size_t kWavHeaderBytes = 44;
// The header of a plain 16-bit stereo 44.1 kHz WAV whose data chunk holds this many bytes.
std::array<std::uint8_t, kWavHeaderBytes> wavHeader(std::uint32_t dataBytes);

// Decodes an MP3 (layer 3, 44.1 kHz, stereo) into a WAV of the same folder and name with the
// extension ".WAV". The error is the message to show.
std::expected<std::filesystem::path, std::string> decodeMp3ToWav(const std::filesystem::path& mp3);

// A WAV converted, or an MP3 decoded then converted (chosen by the extension).
std::optional<ConvertedSong> convertSongFile(const std::filesystem::path& file,
                                             const std::filesystem::path& pcmFolder, std::int16_t maxWavAudio,
                                             const ImportLog& log, UserPrompts& prompts);

// Makes a converted song the sequence's song and loads it.
std::optional<LoadedSong> attachConvertedSong(Session& session, const ConvertedSong& song);

// Both steps for callers on one thread (vxo-cli).
std::optional<LoadedSong> importSong(Session& session, const std::filesystem::path& file,
                                     const ImportLog& log);

// The extension of a path, upper-cased, without the dot.
std::string upperExtension(const std::filesystem::path& file);

} // namespace vxo
