/*
 * End-to-end tests of vxo-cli's song commands: filtering, lengthening and shortening the song's
 * audio, and how the sequence follows the new length. The fixture writes a two-second stereo tone
 * as a WAV, runs "new" to build a sequence from it, and that step is expected to leave SONG.PCM in
 * the temp directory. Each test then drives the CLI through cli() and inspects the PCM files
 * directly with pcmFrames() and peaks(). The last test also opens and saves the sequence
 * in-process through App, so it must close that App before the CLI touches the same files.
 */
#include "e2e/Run.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>

namespace vxo::test {
namespace {

namespace fs = std::filesystem;

// Appends v little-endian, low byte first, as WAV header fields need.
void put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
// Appends the four bytes of v least significant first.
void put32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 16-bit stereo 44.1 kHz WAV of a 5 kHz tone on both channels.
void writeToneWav(const fs::path& file, std::uint32_t frames) {
    // Interleaved 16-bit samples, 4 bytes per frame: 88200 frames give 352800 bytes.
    std::string data;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // Amplitude 10000 out of 32767; the filter test checks the unfiltered channel's peak
        // against this figure (above 9900).
        const auto v = static_cast<std::int16_t>(10000 * std::sin(2 * std::numbers::pi * 5000.0 * i / 44100));
        put16(data, static_cast<std::uint16_t>(v));
        put16(data, static_cast<std::uint16_t>(v));
    }
    // A canonical 44-byte PCM header: the RIFF size counts everything after its own 8 bytes, that
    // is 36 header bytes plus the data.
    std::string wav = "RIFF";
    put32(wav, static_cast<std::uint32_t>(36 + data.size()));
    wav += "WAVEfmt ";
    put32(wav, 16);
    put16(wav, 1);
    put16(wav, 2);
    put32(wav, 44100);
    // Byte rate is 44100 frames x 4 bytes = 176400; the next field is the 4-byte block of one
    // stereo frame.
    put32(wav, 176400);
    put16(wav, 4);
    put16(wav, 16);
    wav += "data";
    put32(wav, static_cast<std::uint32_t>(data.size()));
    // The header must be written before the samples.
    std::ofstream(file, std::ios::binary) << wav << data;
}

// Frame count stored in a PCM file's 8-byte header; 0 when the file is shorter than the header or
// lacks the expected four-byte tag, so a missing file also reads as 0.
std::uint32_t pcmFrames(const fs::path& pcm) {
    const std::string s = slurp(pcm);
    if (s.size() < 8 || s.compare(0, 4, std::string("OBU\0", 4)) != 0)
        return 0;
    // Bytes 4..7 are a little-endian 32-bit count.
    return static_cast<std::uint32_t>(
        static_cast<unsigned char>(s[4]) | static_cast<unsigned char>(s[5]) << 8 |
        static_cast<unsigned char>(s[6]) << 16 | static_cast<unsigned char>(s[7]) << 24);
}

// The largest left and right sample magnitudes of a PCM file.
std::pair<int, int> peaks(const fs::path& pcm) {
    // Samples start after the 8-byte header; each frame is left then right, each a signed
    // little-endian 16-bit value.
    const std::string s = slurp(pcm);
    int left = 0, right = 0;
    // A trailing partial frame is ignored by requiring four whole bytes.
    for (std::size_t i = 8; i + 4 <= s.size(); i += 4) {
        auto sample = [&](std::size_t at) {
            return static_cast<std::int16_t>(static_cast<unsigned char>(s[at]) |
                                             static_cast<unsigned char>(s[at + 1]) << 8);
        };
        // Widened to int before abs so that -32768 has a magnitude.
        left = std::max(left, std::abs(int{sample(i)}));
        right = std::max(right, std::abs(int{sample(i + 2)}));
    }
    return {left, right};
}

// Each test gets a fresh temp directory holding the song, the sequence and a home directory.
class SongCli : public ::testing::Test {
protected:
    // Runs in the constructor, so a failed "new" is only an EXPECT; tests then fail on their own
    // first check.
    SongCli() {
        writeToneWav(dir / "song.wav", 2 * 44100);
        // 2 x 44100 frames make the 88200-frame song every test starts from.
        const auto made = cli({"new", seq, "--song", (dir / "song.wav").string()});
        EXPECT_EQ(made.exitCode, 0) << made.err;
    }
    // Every call uses the temp home and --yes, so confirmations are answered yes.
    RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", (dir / "home").string(), "--yes"});
        // The dummy SDL audio driver lets the CLI run with no sound device.
        return run(VXO_CLI_PATH, args, dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    }
    // Declared before seq and pcm, which are built from it, so it is initialised first.
    TempDir dir;
    const std::string seq = (dir / "Show.vxo").string();
    const fs::path pcm = dir / "SONG.PCM";
};

TEST_F(SongCli, FilterWritesTheFilteredSongAndLeavesTheSongAlone) {
    // Confirms the starting song is intact before filtering.
    ASSERT_EQ(pcmFrames(pcm), 88200u);
    const auto lo = cli({"song", "filter", seq, "--mode", "lo", "--order", "5", "--freq", "800"});
    ASSERT_EQ(lo.exitCode, 0) << lo.err;
    // The filter writes this separate file; the song is compared against it below.
    const fs::path filtered = dir / "VXO_PlayFile.Filtered";
    EXPECT_NE(lo.out.find("filtered " + filtered.string()), std::string::npos) << lo.out;
    EXPECT_EQ(pcmFrames(filtered), 88200u);
    const auto [left, right] = peaks(filtered);
    EXPECT_LT(left, 1000);                          // 5 kHz is far above an 800 Hz low-pass corner
    EXPECT_GT(right, 9900);                         // the right channel passes unfiltered without --both
    EXPECT_EQ(peaks(pcm).first, peaks(pcm).second); // the song itself is untouched

    // 30000 Hz is refused, presumably because it lies above the 22050 Hz Nyquist limit of 44.1 kHz
    // audio.
    const auto bad = cli({"song", "filter", seq, "--mode", "hi", "--freq", "30000"});
    EXPECT_NE(bad.exitCode, 0);
    // A refused filter leaves the earlier filtered output in place.
    EXPECT_EQ(pcmFrames(filtered), 88200u);
}

TEST_F(SongCli, LengthenAndShortenChangeTheSongAndKeepTheOldFile) {
    // 30 ms is rounded up to whole 25 ms steps.
    const auto longer = cli({"song", "lengthen", seq, "--ms", "30"});
    ASSERT_EQ(longer.exitCode, 0) << longer.err;
    // 2205 frames = 50 ms at 44.1 kHz.
    EXPECT_EQ(pcmFrames(pcm), 88200u + 2205u); // two 25 ms steps of silence
    // The pre-lengthen song is kept under this name.
    EXPECT_EQ(pcmFrames(dir / "SONG.PCM.LittleExtended"), 88200u);
    // 90405 frames are 2.05 s, 82 units of 25 ms; the expected output reports 83.
    EXPECT_NE(longer.out.find("song length 83 x 25 ms"), std::string::npos) << longer.out;

    // Shortening needs a marker cell; cell 20 of 50 ms cells is 1 s, which is 44100 frames.
    const auto shorter = cli({"song", "shorten", seq, "--cell", "20"}); // 20 cells of 50 ms
    ASSERT_EQ(shorter.exitCode, 0) << shorter.err;
    EXPECT_EQ(pcmFrames(pcm), 44100u);
    // The backup holds the lengthened song (88200 + 2205 frames), not the original.
    EXPECT_EQ(pcmFrames(dir / "SONG.PCM.BigClipped"), 90405u);
    const auto info = cli({"info", seq});
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // 1 s is 40 units of 25 ms; the recorded length is 41, matching the 83 for 82 units above.
    EXPECT_NE(info.out.find("\"songLength\":41"), std::string::npos) << info.out;
}

TEST_F(SongCli, ShortenRefusalsLeaveTheSongAsItWas) {
    // Cell 0 counts as no marker, so shortening is refused with that message.
    const auto unset = cli({"song", "shorten", seq, "--cell", "0"});
    EXPECT_NE(unset.exitCode, 0);
    EXPECT_NE(unset.err.find("GREEN Marker is NOT Set"), std::string::npos) << unset.err;

    // 2 s of 50 ms cells is 40 cells, so cell 100 lies past the audio.
    const auto past = cli({"song", "shorten", seq, "--cell", "100"}); // the song has 40 cells
    EXPECT_NE(past.exitCode, 0);
    EXPECT_NE(past.err.find("Error OLD Audio File Header Says Its Smaller Than Wanted"), std::string::npos)
        << past.err;
    EXPECT_EQ(pcmFrames(pcm), 88200u);

    // Called without --yes: the confirmation is declined, the command fails and the song keeps its
    // 88200 frames.
    const auto declined =
        run(VXO_CLI_PATH, {"--home", (dir / "home").string(), "song", "lengthen", seq, "--ms", "30"},
            dir.path(), {{"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_NE(declined.exitCode, 0);
    EXPECT_EQ(pcmFrames(pcm), 88200u);
}

// The sequence grows with its song: every channel's cells reach the new end, so an edit past
// the old end that was refused is now taken, and the effects already placed stay.
TEST_F(SongCli, LengthenGrowsTheSequenceOverTheSilence) {
    {
        // Scoped so the in-process App is gone before the CLI opens the same sequence.
        App app(dir / "home");
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        for (const char* name : {"A", "C"}) {
            ChannelSpec s;
            s.key = app.session.newKey();
            s.name = name;
            // A is a plain channel and C an RGB one, so both channel kinds must grow with the
            // song.
            s.rgb = name[0] == 'C';
            app.session.addChannel(s);
        }
        // Saving puts both channels in the file the CLI edits next.
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    // Each placement covers 4 cells at level 60 in green on channel C.
    auto place = [&](const char* cell) {
        return cli({"edit", seq, "place", "--channel", "C", "--cell", cell, "--length", "4", "--level", "60",
                    "--color", "00FF00"});
    };
    const auto early = place("10");
    ASSERT_EQ(early.exitCode, 0) << early.err;
    // The 2 s song ends at cell 41, so cell 200 is refused before lengthening.
    EXPECT_NE(place("200").exitCode, 0); // 2 s of 50 ms cells end at cell 41

    // 10 s more makes 12 s, 480 units of 25 ms, reported as 481.
    const auto longer = cli({"song", "lengthen", seq, "--ms", "10000"});
    ASSERT_EQ(longer.exitCode, 0) << longer.err;
    EXPECT_NE(longer.out.find("song length 481 x 25 ms"), std::string::npos) << longer.out;
    // Cell 236 with length 4 covers 236..239, inside the new 241 cells.
    const auto late = place("236");
    ASSERT_EQ(late.exitCode, 0) << late.err;
    EXPECT_NE(place("241").exitCode, 0); // the new end: 481 units of 25 ms make cells 0..240

    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
    // Reopening shows what the CLI saved, not in-memory state.
    EXPECT_EQ(app.session.document().numberOfTimeCells(), 241u);
    for (std::size_t i = 0; i < app.session.channels().size(); ++i) {
        const RawChan& c = app.session.channels()[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cellCount, 241u);
        EXPECT_EQ(c.ChanEffects.size(), 241u);
        // A channel with no level array is allowed; any that has one must span every cell.
        if (!c.levels.empty()) {
            EXPECT_EQ(c.levels.size(), 241u);
        }
    }
    const RawChan& rgb = *app.session.channels().findByName("C");
    EXPECT_NE(rgb.ChanEffects.at(10), 0u);
    EXPECT_NE(rgb.ChanEffects.at(236), 0u);
    // Cell 239 is the last of the four placed at 236, so it carries the placed level and colour.
    EXPECT_EQ(rgb.levels[239], 60.0f);
    ASSERT_EQ(rgb.colors.size(), 241u);
    EXPECT_EQ(rgb.colors[239], 0x00FF00u);
}

} // namespace
} // namespace vxo::test
