/*
 * Checks the per-song illumination cache. SongCacheWriter appends records of universe, channel and
 * level bytes and commits them to the file songCacheFile names. readSongCache then uses the
 * play-list entry's universes, channel counts and time cells to rebuild per-universe, per-channel
 * level arrays. Hand-written raw records show that each header is checked against the entry before
 * its data is read, and that short, missing or oversized inputs give fixed error texts.
 */
#include "show/SongCache.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

PlayListEntry entry(std::vector<std::uint32_t> channelCounts, std::uint32_t cells) {
    PlayListEntry e;
    e.timeCells = cells;
    for (auto c : channelCounts) {
        ShowUniverse u;
        u.channelCount = c;
        e.universes.push_back(u);
    }
    return e;
}

// Each of the three header fields goes out as four bytes, low byte first, so universe 1 becomes 01
// 00 00 00. Then `bytes` filler bytes of 0x7f follow as the record's levels.
void rawRecord(std::ofstream& out, std::uint32_t u, std::uint32_t c, std::uint32_t n, std::size_t bytes) {
    for (std::uint32_t v : {u, c, n})
        for (int i = 0; i < 4; ++i)
            out.put(static_cast<char>(v >> (8 * i)));
    for (std::size_t i = 0; i < bytes; ++i)
        out.put('\x7f');
}

TEST(SongCache, WrittenRecordsReadBackIntoPerChannelLevels) {
    test::TempDir dir;
    const auto file = songCacheFile(dir.path(), 0);
    EXPECT_EQ(file.filename(), "Song0");
    SongCacheWriter w(file);
    ASSERT_TRUE(w.open());
    std::string error;
    const std::vector<std::uint8_t> levels = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 128};
    ASSERT_TRUE(w.append(0, 1, levels, error));
    ASSERT_TRUE(w.append(0, 0, {}, error));
    ASSERT_TRUE(w.append(1, 0, std::vector<std::uint8_t>{9}, error));
    ASSERT_TRUE(w.commit());
    const auto read = readSongCache(file, entry({2, 1}, 20));
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->size(), 2u);
    // Each channel's array holds cells + 5 levels, so 20 cells give 25. The 12 written levels fill
    // indexes 0 to 11 and the rest stay 0.
    EXPECT_EQ((*read)[0][1].size(), 25u);
    EXPECT_EQ((*read)[0][1][10], 255);
    EXPECT_EQ((*read)[0][1][11], 128);
    EXPECT_EQ((*read)[0][1][12], 0);
    EXPECT_EQ((*read)[1][0][0], 9);
}

TEST(SongCache, HeadersAreCheckedBeforeAnyByteIsUsed) {
    // The entry has one universe of two channels and 20 cells, so channel 2 is past the end and 26
    // levels exceed the 25 allowed. A header naming universe 1 fails the universe check.
    struct Case {
        const char* name;
        std::uint32_t universe, channel, count;
        std::size_t bytes;
        const char* error;
    } cases[] = {
        {"channel past the universe", 0, 2, 1, 1, "Show Header Channel or Level Count Out of Range"},
        {"more levels than cells + 5", 0, 0, 26, 26, "Show Header Channel or Level Count Out of Range"},
        {"huge level count", 0, 0, 0xFFFFFFFF, 4, "Show Header Channel or Level Count Out of Range"},
        {"wrong universe", 1, 0, 1, 1, "Show Header Univ Sync Error"},
        {"short data", 0, 0, 10, 3, "Failed read Show Illum Data"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const auto file = dir / "Song1";
        {
            std::ofstream out(file, std::ios::binary);
            rawRecord(out, c.universe, c.channel, c.count, c.bytes);
        }
        const auto read = readSongCache(file, entry({2}, 20));
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error(), c.error) << c.name;
    }
    {
        std::ofstream out(dir / "Song2", std::ios::binary);
        out << "short";
    }
    EXPECT_EQ(readSongCache(dir / "Song2", entry({1}, 20)).error(), "Failed read Show Header");
    EXPECT_EQ(readSongCache(dir / "none", entry({1}, 20)).error(), "Unable to Open Song Saved Illumination Data File");
    // With 76 universes the entry itself is refused before the five-byte file's header is read, so
    // the range error wins over the header-read error.
    EXPECT_EQ(readSongCache(dir / "Song2", entry(std::vector<std::uint32_t>(76, 1), 20)).error(),
              "Show Header Channel or Level Count Out of Range");
}

} // namespace
} // namespace vxo
