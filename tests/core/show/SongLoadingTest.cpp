/*
 * Drives ShowSongLoader::convert, which reads a compiled song export, fills its play-list entry
 * and writes that song's level cache, through good, malformed, oversized and altered inputs. Each
 * song is built as text, written with its audio file into a temporary folder, optionally beside a
 * checksum file, and loaded with that folder for both data and cache. A bad song is expected only
 * as a log line ending in " - Song Skipped", never as a reported error, so halted() stays false.
 */
#include "output/IdataReader.h"
#include "show/SongCache.h"
#include "show/SongLoading.h"
#include "support/Sha256.h"
#include "support/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;

// Collects reported errors and log lines separately. halted() turns true once any error is
// recorded, which lets the tests tell a fatal report from a logged skip.
struct Reporter final : ShowErrorReporter {
    std::vector<std::string> errors, lines;
    // A missing message is stored as an empty string so that it still counts as an error.
    void reportError(std::optional<std::string_view> m) override { errors.emplace_back(m.value_or("")); }
    void log(std::string_view line) override { lines.emplace_back(line); }
    bool halted() const override { return !errors.empty(); }
};

// A one-universe song of 4 time cells; `channel` and `block` are spliced in as written.
std::string song(int universes, const std::string& channel = "1", const std::string& block = "0-FF,80") {
    // Universes are numbered from 1 and each declares two channels with a single ChannelData. A
    // block such as 0-FF,80 starts at cell 0 with hex levels FF and 80.
    std::string u;
    for (int i = 1; i <= universes; ++i)
        u += "<Universe><UniverseNumber>" + std::to_string(i) +
             "</UniverseNumber><Transport>ETHERNET</Transport><Protocol>E1.31</Protocol>"
             "<ChannelsInUniverse>2</ChannelsInUniverse><Channels><ChannelData><ChannelNumber>" +
             channel + "</ChannelNumber><IlluminationData><Block>" + block +
             "</Block></IlluminationData></ChannelData></Channels></Universe>";
    // Four time cells at 50 ms each, with audio expected in Song.pcm beside the export.
    return "<VXO_OutputSequence><AudioSourcePcmFile>Song.pcm</AudioSourcePcmFile>"
           "<NumberOfTimeCells>4</NumberOfTimeCells><MilliSecPerTimeUnit>50</MilliSecPerTimeUnit>"
           "<NumberOfUniverses>" +
           std::to_string(universes) + "</NumberOfUniverses><TotalUniverses>" + u +
           "</TotalUniverses></VXO_OutputSequence>";
}

class SongLoadingTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // Each call overwrites the same export and a three-byte audio file. withSum adds a
    // sha256sum-style line for the export as just written.
    fs::path write(const std::string& text, bool withSum = false) {
        const fs::path f = dir.path() / "Song.vxoIdata";
        std::ofstream(f, std::ios::binary) << text;
        std::ofstream(dir.path() / "Song.pcm", std::ios::binary) << "PCM";
        if (withSum)
            std::ofstream(f.string() + ".sha256") << sha256sumLine(*sha256OfFile(f), "Song.vxoIdata");
        return f;
    }
    bool load(PlayListEntry& e, Reporter& r) {
        // Using one folder for data and cache lets tests find the cache through songCacheFile(dir,
        // e.index).
        ShowSongLoader loader({.dataFolder = dir.path(), .cacheFolder = dir.path()});
        return loader.convert(e, r);
    }
};

TEST_F(SongLoadingTest, GoodSongFillsItsEntryAndCache) {
    PlayListEntry e;
    e.exportFile = write(song(2), true);
    Reporter r;
    ASSERT_TRUE(load(e, r));
    EXPECT_TRUE(r.errors.empty());
    ASSERT_TRUE(e.loaded);
    EXPECT_EQ(e.timeCells, 4u);
    ASSERT_EQ(e.universes.size(), 2u);
    EXPECT_EQ(e.universes[1].universeNumber, 2u);
    EXPECT_EQ(e.universes[0].channelCount, 2u);
    const auto levels = readSongCache(songCacheFile(dir.path(), e.index), e);
    ASSERT_TRUE(levels) << levels.error();
    // Channel 1 carries the block, channel 2 (absent from the file) is dark.
    EXPECT_EQ((*levels)[0][0][0], 0xFF);
    EXPECT_EQ((*levels)[0][0][1], 0x80);
    EXPECT_EQ((*levels)[1][1][0], 0);
}

TEST_F(SongLoadingTest, MissingOrMalformedSongsAreLoggedAndSkipped) {
    struct Case {
        const char* what;
        std::string text;
        std::string error;
    };
    // Block 3 with seven levels runs past the four cells. Channel 3 exceeds the two declared
    // channels. 76 universes is one more than the 75 that load below.
    const Case cases[] = {
        {"block past the time cells", song(1, "1", "3-01,02,03,04,05,06,07"), "Unable to Acquire Block 1 of Univ 1 of Chan 1"},
        {"channel number 0", song(1, "0"), "Unable to Acquire Channel Number"},
        {"channel beyond the universe", song(1, "3"), "Unable to Acquire Channel Number"},
        {"76 universes", song(76), "More Universes in Export File than a Show can Drive"},
        {"not a compiled show", "<x/>", std::string(kNoPcmName)},
        {"not XML", "<VXO_OutputSequence>", std::string(kIdataOpenError)},
        {"its audio nowhere", "", "I can't find File Song.pcm"},
        {"no song file", "", std::string(kIdataOpenError)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListEntry e;
        e.exportFile = write(c.text.empty() ? song(1) : c.text);
        // Empty text means song(1) is written and then either its audio or the export itself is
        // removed, chosen by the expected message.
        if (c.error.starts_with("I can't"))
            fs::remove(dir.path() / "Song.pcm");
        else if (c.text.empty())
            fs::remove(e.exportFile);
        Reporter r;
        EXPECT_FALSE(load(e, r));
        EXPECT_FALSE(e.loaded);
        EXPECT_TRUE(r.errors.empty());
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.back(), c.error + " - Song Skipped");
    }
    // Seventy-five universes is the largest count that still loads.
    PlayListEntry e;
    e.exportFile = write(song(75));
    Reporter r;
    EXPECT_TRUE(load(e, r)) << (r.lines.empty() ? "" : r.lines.back());
}

TEST_F(SongLoadingTest, CountsFarBeyondWhatTheFileHoldsAreRefusedBeforeAnyAllocation) {
    // A few hundred bytes claiming 65,535 channels of 3.8 million cells (249 GB once played),
    // without a checksum file; one channel of it even names a block near the end.
    const std::string crafted =
        "<VXO_OutputSequence><AudioSourcePcmFile>Song.pcm</AudioSourcePcmFile>"
        "<NumberOfTimeCells>3800000</NumberOfTimeCells><MilliSecPerTimeUnit>50</MilliSecPerTimeUnit>"
        "<NumberOfUniverses>1</NumberOfUniverses><TotalUniverses><Universe><UniverseNumber>1</UniverseNumber>"
        "<Transport>ETHERNET</Transport><Protocol>E131</Protocol><ChannelsInUniverse>65535</ChannelsInUniverse>"
        "<Channels><ChannelData><ChannelNumber>9</ChannelNumber><IlluminationData><Block>3799990-FF,"
        "</Block></IlluminationData></ChannelData></Channels></Universe></TotalUniverses></VXO_OutputSequence>";
    // The claimed channels times cells far exceed the file's own byte count, so convert skips the
    // song and names both counts and the file size in the message.
    PlayListEntry e;
    e.exportFile = write(crafted);
    Reporter r;
    EXPECT_FALSE(load(e, r));
    EXPECT_FALSE(e.loaded);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), "Export File Claims 65535 Channels x 3800000 Time Cells - More than its " +
                                  std::to_string(crafted.size()) + " Bytes can Hold - Song Skipped");
    // No cache file is created for a song refused at this stage.
    EXPECT_FALSE(fs::exists(songCacheFile(dir.path(), e.index)));
}

TEST_F(SongLoadingTest, SongChangedSinceItsChecksumIsSkippedNotFatal) {
    PlayListEntry e;
    e.exportFile = write(song(1), true);
    // One byte appended after the checksum was written makes the content differ from it.
    std::ofstream(e.exportFile, std::ios::app) << " ";
    Reporter r;
    EXPECT_FALSE(load(e, r));
    EXPECT_FALSE(e.loaded);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_FALSE(r.lines.empty());
    EXPECT_NE(r.lines.back().find("content differs"), std::string::npos) << r.lines.back();
    EXPECT_NE(r.lines.back().find("Song Skipped"), std::string::npos);
    EXPECT_FALSE(fs::exists(songCacheFile(dir.path(), e.index)));
}

} // namespace
} // namespace vxo
