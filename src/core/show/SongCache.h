#pragma once

#include "show/PlayListEntry.h"
#include "support/Files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kCacheOpenError = "Unable to Open Song Saved Illumination Data File";
inline constexpr std::string_view kCacheHeaderWriteError = "Failed write Show Illum Header";
inline constexpr std::string_view kCacheDataWriteError = "Failed write Show Illum Data";
inline constexpr std::string_view kCacheHeaderReadError = "Failed read Show Header";
inline constexpr std::string_view kCacheSyncError = "Show Header Univ Sync Error";
inline constexpr std::string_view kCacheDataReadError = "Failed read Show Illum Data";
inline constexpr std::string_view kCacheBoundsError = "Show Header Channel or Level Count Out of Range";
inline constexpr std::size_t kMaxShowUniverses = 75;

// "Song<index>" in the folder.
std::filesystem::path songCacheFile(const std::filesystem::path& folder, int index);

// Writes a song's cache: per channel a 12-byte header (universe position, channel position,
// level count; little-endian) and the levels. The file appears complete or not at all.
class SongCacheWriter {
public:
    explicit SongCacheWriter(std::filesystem::path file);
    bool open();
    // False after a failed write; the message says which part failed.
    bool append(std::uint32_t universe, std::uint32_t channel, std::span<const std::uint8_t> levels,
                std::string& error);
    bool commit();

private:
    AtomicFile m_file;
};

// The levels of a song as the engine plays them: per universe, per channel position, time
// cells + 5 bytes.
using SongLevels = std::vector<std::vector<std::vector<std::uint8_t>>>;

// Reads a cache back against its entry: every header is checked against the universe it must
// belong to, the universe's channel count and the song's length before any byte is used.
std::expected<SongLevels, std::string> readSongCache(const std::filesystem::path& file, const PlayListEntry& entry);

} // namespace vxo
