#include "audio/SongFiles.h"
#include "AudioFixtures.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;
using test::pcmHeaderFrames;
using test::pcmSamples;
using test::readFile;
using test::writePcm;

class SongFilesTest : public ::testing::Test {
protected:
    SongFilesTest() {
        session.document().sequencePath = (dir / "Show1.vxo").string();
        session.activateSequenceFolder(session.document().sequencePath);
    }
    fs::path useSong(const std::vector<std::int16_t>& samples, std::int64_t headerFrames = -1) {
        const fs::path p = dir / "SONG.PCM";
        writePcm(p, samples, headerFrames);
        session.document().h_WavFN = p.string();
        return p;
    }
    test::TempDir dir;
    FixedClock clock;
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    WorkCopies work = WorkCopies::in(dir.path());
};

TEST_F(SongFilesTest, TenSecondSongSetsLengthCellsAndBothCopies) {
    session.document().h_Resolution25MsecUnits = 2;
    const fs::path song = useSong(std::vector<std::int16_t>(441000 * 2, 7));
    const auto loaded = loadSong(session, {});
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->frames, 441000u);
    EXPECT_EQ(loaded->length25ms, 401u);
    EXPECT_EQ(loaded->drawnFile, song);
    EXPECT_EQ(session.document().songLength25ms, 401u);
    EXPECT_EQ(session.document().h_SizeOfDataArrayForAudioAndOutput, 201u);
    EXPECT_TRUE(session.document().songPresent);
    EXPECT_EQ(readFile(work.play), readFile(song));
    EXPECT_EQ(readFile(work.master), readFile(song));
    EXPECT_TRUE(prompts.entries().empty());
}

TEST_F(SongFilesTest, RefreshingOnlyThePlayCopyKeepsTheMaster) {
    writePcm(work.master, {1, 1});
    useSong({5, 5, 6, 6});
    SongLoad how;
    how.playCopyOnly = true;
    ASSERT_TRUE(loadSong(session, how));
    EXPECT_EQ(pcmSamples(work.master), (std::vector<std::int16_t>{1, 1}));
    EXPECT_EQ(pcmSamples(work.play), (std::vector<std::int16_t>{5, 5, 6, 6}));
}

TEST_F(SongFilesTest, FilteredSongIsPlayedAndDrawnFromItsCopies) {
    writePcm(work.master, {1, 1});
    writePcm(work.filtered, {9, 9, 8, 8});
    SongLoad how;
    how.filtered = true;
    const auto loaded = loadSong(session, how);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->drawnFile, work.filteredDisplay);
    EXPECT_EQ(readFile(work.play), readFile(work.filtered));
    EXPECT_EQ(readFile(work.filteredDisplay), readFile(work.filtered));
    EXPECT_EQ(pcmSamples(work.master), (std::vector<std::int16_t>{1, 1}));
}

TEST_F(SongFilesTest, BadSongsAreRefusedAndLeaveNoPlayCopy) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const auto h0 = pcmHeader(0);
    const auto h9 = pcmHeader(9);
    const Case cases[] = {
        {"magic", std::string("RIFF\x02\0\0\0\1\0\1\0", 12), "Audio File %s is not a VXC PCM File"},
        {"short", std::string("OBU", 3), "Audio File %s is not a VXC PCM File"},
        {"zero", std::string(h0.begin(), h0.end()), "Audio File %s a VXC PCM File - Zero Length"},
        {"truncated", std::string(h9.begin(), h9.end()) + std::string(8, '\0'),
         "Audio File %s is shorter than its header says"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        writePcm(work.play, {3, 3});
        writePcm(work.master, {4, 4});
        const fs::path song = dir / (std::string(c.name) + ".PCM");
        test::writeFile(song, c.bytes);
        session.document().h_WavFN = song.string();
        EXPECT_FALSE(loadSong(session, {})) << c.name;
        std::string expected = c.message;
        expected.replace(expected.find("%s"), 2, song.string());
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{expected}) << c.name;
        EXPECT_FALSE(fs::exists(work.play)) << c.name;
        EXPECT_EQ(pcmSamples(work.master), (std::vector<std::int16_t>{4, 4})) << c.name;
    }
}

TEST_F(SongFilesTest, MissingSongIsAskedForWithThePcmFilter) {
    session.document().h_WavFN = (dir / "GONE.PCM").string();
    const fs::path other = dir / "OTHER.PCM";
    writePcm(other, {2, 2});
    std::string askedFilter;
    SongLoad how;
    how.askForPcm = [&](std::string_view filter) -> std::optional<fs::path> {
        askedFilter = filter;
        return other;
    };
    ASSERT_TRUE(loadSong(session, how));
    EXPECT_EQ(askedFilter, "VXO Music FILE - Not WAV but PCM (*.pcm)");
    EXPECT_EQ(session.document().h_WavFN, other.string());
    how.askForPcm = [](std::string_view) {
        return std::optional<fs::path>{};
    };
    session.document().h_WavFN = (dir / "GONE.PCM").string();
    EXPECT_FALSE(loadSong(session, how));
}

TEST_F(SongFilesTest, SilentTrackIsNamedAfterTheSequenceAndLoaded) {
    EXPECT_FALSE(createSilentTrack(session, 0, 0, 0));
    EXPECT_FALSE(fs::exists(dir / "SHOW1.PCM"));
    const auto loaded = createSilentTrack(session, 1, 2, 500);
    ASSERT_TRUE(loaded);
    const std::uint32_t frames = 62 * 44100 + 500 * 44;
    EXPECT_EQ(pcmHeaderFrames(dir / "SHOW1.PCM"), frames);
    EXPECT_EQ(fs::file_size(dir / "SHOW1.PCM"), 8 + 4ull * frames);
    EXPECT_EQ(loaded->frames, frames);
    EXPECT_EQ(session.document().h_MaxWavAudio, 24000);
    EXPECT_EQ(session.document().NoAudioUsed, 1);
    EXPECT_EQ(session.document().h_WavFN, (dir / "SHOW1.PCM").string());
    EXPECT_TRUE(fs::exists(work.play));

    session.document().sequencePath = "NoFolder";
    EXPECT_FALSE(createSilentTrack(session, 0, 1, 0));
    EXPECT_EQ(prompts.messages().back(), "Error Obtaining Complete File Name");
}

TEST(SongLengthSteps, SilenceIsWholeQuarterCellsRoundedUpAndCutsFollowTheGrid) {
    const std::pair<std::uint32_t, std::uint32_t> silence[] = {{0, 0},     {1, 1102},  {25, 1102},
                                                               {26, 2205}, {30, 2205}, {1000, 44100}};
    for (auto [ms, frames] : silence)
        EXPECT_EQ(silenceFramesFor(ms), frames) << ms;
    EXPECT_EQ(framesBeforeCell(100, 2), 220500u);
    EXPECT_EQ(framesBeforeCell(3, 1), 3307u);
    EXPECT_EQ(framesBeforeCell(10, 4), 44100u);
    EXPECT_EQ(cellStartFrame(100, 2), 220500u);
    EXPECT_EQ(cellStartFrame(3, 1), 3307u);
    EXPECT_EQ(cellStartFrame(3, 4), 13230u);
}

TEST_F(SongFilesTest, LengthenAppendsSilenceAndKeepsTheOldSong) {
    const fs::path song = useSong(std::vector<std::int16_t>(4410 * 2, 100));
    const std::string old = readFile(song);
    writePcm(work.play, {1, 1});
    EXPECT_EQ(lengthenSong(song, dir.path(), 30, prompts), audioLength25ms(4410 + 2205));
    EXPECT_EQ(pcmHeaderFrames(song), 4410u + 2205u);
    const auto s = pcmSamples(song);
    ASSERT_EQ(s.size(), 2u * (4410 + 2205));
    EXPECT_EQ(s[2 * 4410 - 1], 100);
    EXPECT_EQ(s[2 * 4410], 0);
    EXPECT_EQ(readFile(fs::path(song.string() + ".LittleExtended")), old);
    EXPECT_FALSE(fs::exists(work.play));
    EXPECT_TRUE(prompts.entries().empty());
}

TEST_F(SongFilesTest, ShortenKeepsTheFramesBeforeTheCell) {
    std::vector<std::int16_t> samples(10000 * 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(i);
    const fs::path song = useSong(samples);
    EXPECT_EQ(shortenSong(song, dir.path(), 3, 1, prompts), audioLength25ms(3307));
    const auto s = pcmSamples(song);
    EXPECT_EQ(s, std::vector<std::int16_t>(samples.begin(), samples.begin() + 2 * 3307));
    EXPECT_EQ(pcmSamples(fs::path(song.string() + ".BigClipped")), samples);
}

TEST_F(SongFilesTest, FailedLengthChangesLeaveTheSongUntouched) {
    struct Case {
        const char* name;
        std::string bytes;
        bool shorten;
        const char* message;
    };
    const auto h4 = pcmHeader(4);
    const auto h100 = pcmHeader(100);
    const std::string good = std::string(h4.begin(), h4.end()) + std::string(16, '\1');
    const Case cases[] = {
        {"magic", "RIFF0000", false, "Error OLD Audio File Header NOT Varnel PCM"},
        {"header", "OB", true, "Error Reading OLD Audio File Header"},
        {"data", std::string(h100.begin(), h100.end()) + std::string(40, '\1'), false,
         "Error Reading OLD Audio File Data"},
        {"smaller", good, true, "Error OLD Audio File Header Says Its Smaller Than Wanted"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        const fs::path song = dir / (std::string(c.name) + ".PCM");
        test::writeFile(song, c.bytes);
        const auto r = c.shorten ? shortenSong(song, dir.path(), 10, 2, prompts)
                                 : lengthenSong(song, dir.path(), 100, prompts);
        EXPECT_EQ(r, 0u) << c.name;
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{c.message}) << c.name;
        EXPECT_EQ(readFile(song), c.bytes) << c.name;
        EXPECT_FALSE(fs::exists(song.string() + ".LittleExtended")) << c.name;
        EXPECT_FALSE(fs::exists(song.string() + ".BigClipped")) << c.name;
    }
    EXPECT_EQ(lengthenSong(dir / "none.PCM", dir.path(), 100, prompts), 0u);
    EXPECT_EQ(prompts.messages().back(), "Error Opening OLD Audio File");
}

} // namespace
} // namespace vxo
