/*
 * Writes and reads a song's illumination cache, a run of records each made of a 12-byte
 * little-endian header (universe position, channel position, level count) and the levels.
 * SongCacheWriter appends records through an AtomicFile, and commit makes the file appear.
 * readSongCache rebuilds per-universe, per-channel level arrays and expects exactly channelCount
 * records for each universe, in universe order.
 */
#include "show/SongCache.h"

#include "support/Files.h"

#include <cstdio>
#include <memory>

namespace vxo {

namespace {

// Little-endian whatever the host: 0x01020304 is stored as 04 03 02 01.
void put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t get32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

std::filesystem::path songCacheFile(const std::filesystem::path& folder, int index) {
    return folder / ("Song" + std::to_string(index));
}

SongCacheWriter::SongCacheWriter(std::filesystem::path file) : m_file(std::move(file)) {}

bool SongCacheWriter::open() { return m_file.open(); }

bool SongCacheWriter::append(std::uint32_t universe, std::uint32_t channel, std::span<const std::uint8_t> levels,
                             std::string& error) {
    std::uint8_t header[12];
    put32(header, universe);
    put32(header + 4, channel);
    put32(header + 8, static_cast<std::uint32_t>(levels.size()));
    if (!m_file.write(std::span<const std::uint8_t>(header, sizeof header))) {
        error = kCacheHeaderWriteError;
        return false;
    }
    // An empty level list writes the header alone, which the reader accepts as n = 0.
    if (!levels.empty() && !m_file.write(levels)) {
        error = kCacheDataWriteError;
        return false;
    }
    return true;
}

bool SongCacheWriter::commit() { return m_file.commit(AtomicFile::Sync::No); }

std::expected<SongLevels, std::string> readSongCache(const std::filesystem::path& file, const PlayListEntry& entry) {
    // The universe count is checked before the file is opened.
    if (entry.universes.size() > kMaxShowUniverses)
        return std::unexpected(std::string(kCacheBoundsError));
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(file.c_str(), "rbe"));
    if (!f)
        return std::unexpected(std::string(kCacheOpenError));
    // Each channel gets timeCells + 5 zeroed bytes, for example 1005 for 1000 cells. A shorter
    // record leaves the rest at zero.
    const std::size_t cellBytes = static_cast<std::size_t>(entry.timeCells) + 5;
    SongLevels levels(entry.universes.size());
    for (std::size_t u = 0; u < entry.universes.size(); ++u) {
        const std::uint32_t count = entry.universes[u].channelCount;
        levels[u].assign(count, std::vector<std::uint8_t>(cellBytes, 0));
        for (std::uint32_t c = 0; c < count; ++c) {
            std::uint8_t header[12];
            if (std::fread(header, 1, sizeof header, f.get()) != sizeof header)
                return std::unexpected(std::string(kCacheHeaderReadError));
            // Records of universe 0 must all come before those of universe 1. Channels may come in
            // any order, but a repeated channel overwrites one and leaves another all zero.
            if (get32(header) != u)
                return std::unexpected(std::string(kCacheSyncError));
            const std::uint32_t channel = get32(header + 4);
            const std::uint32_t n = get32(header + 8);
            // Both values are checked before fread writes into the buffer.
            if (channel >= count || n > cellBytes)
                return std::unexpected(std::string(kCacheBoundsError));
            if (n != 0 && std::fread(levels[u][channel].data(), 1, n, f.get()) != n)
                return std::unexpected(std::string(kCacheDataReadError));
        }
    }
    return levels;
}

} // namespace vxo
