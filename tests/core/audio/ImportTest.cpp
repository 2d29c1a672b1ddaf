#include "AudioFixtures.h"
#include "audio/SongImport.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace vxo {
namespace {

namespace fs = std::filesystem;
using test::pcmSamples;
using test::readFile;
using test::wavBytes;
using test::WavSpec;
using test::writeFile;

class ImportTest : public ::testing::Test {
protected:
    std::optional<ConvertedSong> convert(const fs::path& wav, std::int16_t maxWav = 0) {
        return convertWav(wav, dir.path(), maxWav, log, prompts);
    }
    test::TempDir dir;
    ScriptedPrompts prompts;
    std::vector<std::string> lines;
    std::vector<std::string> statuses;
    ImportLog log{[this](std::string_view l) { lines.emplace_back(l); },
                  [this](std::string_view s) {
                      statuses.emplace_back(s);
                  }};
};

TEST_F(ImportTest, WavWithListChunkConvertsLogsEveryStepAndWarns) {
    auto samples = test::sineSweep(4410);
    samples[2 * 100] = 31000;     // the loudest left sample
    samples[2 * 101 + 1] = 32000; // right samples do not count
    WavSpec spec;
    spec.before = test::chunk("LIST", std::string(6, 'x'));
    writeFile(dir / "song.wav", wavBytes(samples, spec));

    const auto song = convert(dir / "song.wav", 100);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->pcm, dir / "SONG.PCM");
    EXPECT_EQ(song->frames, 4410u);
    EXPECT_EQ(song->maxWavAudio, 31000);
    EXPECT_TRUE(song->otherBlocks);
    EXPECT_EQ(pcmSamples(song->pcm), samples);
    EXPECT_EQ(test::pcmHeaderFrames(song->pcm), 4410u);
    const std::vector<std::string> expected = {
        "File Type RIFF - Size = " + std::to_string(fs::file_size(dir / "song.wav") - 8),
        "File SubType WAVE",
        "fmt Header",
        "Compression Type 1",
        "Number of Channels 2",
        "Sample Rate 44100",
        "Bytes Per Seconds Rate 176400",
        "Block Align 2=16 bit Mono, 4 = 16 bit Stereo ----> 4",
        "Bits per Sample 16",
        "Ignoring Chunk Type --> LIST  --- Size 6",
        "",
        "Data Header",
        "Data Chunk Size =  17640",
        "Seconds of Music =  0.10",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(statuses, std::vector<std::string>{""});
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kOtherBlocksWarning)});
}

TEST_F(ImportTest, OddChunksArePaddedAndAnOddDataTailIsDropped) {
    const auto samples = test::tone(300, 1000);
    WavSpec spec;
    spec.before = test::chunk("abcd", "xyz"); // odd: one pad byte follows
    spec.extraDataBytes = 3;                  // data size 4n + 3, then a pad byte
    spec.after = test::chunk("smpl", std::string(5, 's'));
    writeFile(dir / "odd.WAV", wavBytes(samples, spec));
    const auto song = convert(dir / "odd.WAV");
    ASSERT_TRUE(song);
    EXPECT_EQ(pcmSamples(song->pcm), samples);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Unknown Chunk Type --> abcd"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Ignoring Chunk Type --> abcd  --- Size 3"), lines.end());
    EXPECT_EQ(lines.back(), "Ignoring Chunk Type --> smpl  --- Size 5");
}

TEST_F(ImportTest, RefusedWavsLeaveThePreviousSongUntouched) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const auto s = test::tone(100, 500);
    auto spec = [](auto edit) {
        WavSpec w;
        edit(w);
        return w;
    };
    const Case cases[] = {
        {"48k", wavBytes(s, spec([](WavSpec& w) { w.rate = 48000; })),
         "File does not appear to be a WAV File"},
        {"mono", wavBytes(s, spec([](WavSpec& w) {
                              w.channels = 1;
                              w.blockAlign = 2;
                          })),
         "File does not appear to be a WAV File"},
        {"8bit", wavBytes(s, spec([](WavSpec& w) {
                              w.blockAlign = 2;
                              w.bits = 8;
                          })),
         "File does not appear to be a WAV File"},
        {"float", wavBytes(s, spec([](WavSpec& w) { w.compression = 3; })),
         "File does not appear to be a WAV File"},
        {"notriff", "RIFX" + wavBytes(s).substr(4), "File does not appear to be a WAV File"},
        {"notwave", wavBytes(s).substr(0, 8) + "AIFF" + wavBytes(s).substr(12),
         "File does not appear to be a WAV File"},
        {"tiny", "RIFF", "File does not appear to be a WAV File"},
        {"datafirst", "RIFF\x0c\0\0\0WAVEdata\x04\0\0\0\1\2\3\4", "File does not appear to be a WAV File"},
        {"nodata", wavBytes({}), "Bad Read from Wav File"},
        {"big", wavBytes(s, spec([](WavSpec& w) { w.dataSizeOverride = 100000; })), "Bad Read from Wav File"},
    };
    for (const auto& c : cases) {
        prompts.clear();
        lines.clear();
        const std::string name = c.name;
        std::string upper = name;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const fs::path target = dir / (upper + ".PCM");
        test::writePcm(target, {1, 2});
        writeFile(dir / (name + ".wav"), c.bytes);
        EXPECT_FALSE(convert(dir / (name + ".wav"))) << c.name;
        ASSERT_FALSE(prompts.messages().empty()) << c.name;
        if (name == "nodata")
            EXPECT_EQ(prompts.messages().back(),
                      "Audio File " + target.string() + " a VXC PCM File - Zero Length");
        else
            EXPECT_EQ(prompts.messages().back(), c.message) << c.name;
        EXPECT_EQ(pcmSamples(target), (std::vector<std::int16_t>{1, 2})) << c.name;
        EXPECT_FALSE(fs::exists(target.string() + ".saving")) << c.name;
        if (name == "big") {
            EXPECT_EQ(lines.back(),
                      "Failed to Read Sample Data - Bytes Left = " + std::to_string(100000 - 400));
        }
    }
    prompts.clear();
    EXPECT_FALSE(convert(dir / "missing.wav"));
    EXPECT_EQ(statuses.back(), "Error Opening Wav File");
    EXPECT_FALSE(convert(dir / "song.txt"));
    EXPECT_EQ(prompts.messages().back(), "This is not an Wav file");
}

bool lameAvailable() {
    return std::system("lame --version > /dev/null 2>&1") == 0;
}

class Mp3Test : public ImportTest {
protected:
    void SetUp() override {
        if (!lameAvailable())
            GTEST_SKIP() << "lame is not installed";
    }
    fs::path encode(const std::string& name, std::uint32_t frames, const std::string& options) {
        writeFile(dir / (name + "-src.wav"), wavBytes(test::sineSweep(frames)));
        const fs::path mp3 = dir / (name + ".mp3");
        const std::string cmd = "lame --quiet " + options + " '" + (dir / (name + "-src.wav")).string() +
                                "' '" + mp3.string() + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return mp3;
    }
};

TEST_F(Mp3Test, DecodesWholeSecondsIntoAWavThenAPcm) {
    const fs::path mp3 = encode("tune", 44100 * 3 + 20000, "-b 128");
    const auto wav = decodeMp3ToWav(mp3);
    ASSERT_TRUE(wav) << wav.error();
    EXPECT_EQ(*wav, dir / "tune.WAV");
    EXPECT_EQ(fs::file_size(*wav), 3u * 176400 + 44);
    const auto song = convertSongFile(mp3, dir.path(), 0, log, prompts);
    ASSERT_TRUE(song);
    EXPECT_EQ(song->pcm, dir / "TUNE.PCM");
    EXPECT_EQ(song->frames, 3u * 44100);
    EXPECT_GT(song->maxWavAudio, 15000);
}

TEST_F(Mp3Test, RefusesOtherRatesMonoAndBrokenFiles) {
    const auto r48 = decodeMp3ToWav(encode("r48", 44100, "--resample 48"));
    ASSERT_FALSE(r48);
    EXPECT_EQ(r48.error(), "Error Open Memory Saple NOT 44100 in MP3 Conversion");
    const auto mono = decodeMp3ToWav(encode("mono", 44100, "-m m"));
    ASSERT_FALSE(mono);
    EXPECT_EQ(mono.error(), "Error Open Memory Num Channels NOT 2 in MP3 Conversion");

    writeFile(dir / "junk.mp3", std::string(5000, '\x5a'));
    const auto junk = decodeMp3ToWav(dir / "junk.mp3");
    ASSERT_FALSE(junk);
    EXPECT_TRUE(junk.error().starts_with("Error Opening Requested MP3 file")) << junk.error();
    EXPECT_FALSE(fs::exists(dir / "junk.WAV"));
    EXPECT_FALSE(decodeMp3ToWav(dir / "absent.mp3"));

    const fs::path whole = encode("cut", 44100 * 2, "-b 128");
    const std::string bytes = readFile(whole);
    writeFile(whole, bytes.substr(0, bytes.size() / 3));
    const auto cut = decodeMp3ToWav(whole); // decodes what is there, or refuses; never crashes
    if (cut) {
        EXPECT_LE(fs::file_size(*cut), 2u * 176400 + 44);
    }
}

TEST_F(ImportTest, ImportMakesTheSongTheSequencesAndLoadsIt) {
    FixedClock clock;
    Session session(dir / "home", clock, prompts);
    session.document().sequencePath = (dir / "Show.vxo").string();
    session.activateSequenceFolder(session.document().sequencePath);
    writeFile(dir / "Carol.wav", wavBytes(test::tone(44100, 300, 12000)));
    const auto loaded = importSong(session, dir / "Carol.wav", log);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(session.document().h_WavFN, (dir / "CAROL.PCM").string());
    EXPECT_NEAR(session.document().h_MaxWavAudio, 12000, 2);
    EXPECT_EQ(session.document().songLength25ms, 41u);
    EXPECT_TRUE(fs::exists(dir / "VXO_PlayFile.Hwav"));
}

} // namespace
} // namespace vxo
