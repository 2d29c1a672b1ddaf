/*
 * Tests the faces subcommands through the CLI. phonemes looks a word up in the home folder's
 * dictionary file, then in CMU data, then asks espeak-ng, and --save keeps new words. sheet writes
 * lyrics to the vocals sheet, and place turns a word's cells into effects on the face's channels.
 * makeFace builds a face in-process for sheet and place to use. effects() reopens the saved
 * sequence and lists each channel's effects by start cell and the animation word read from the
 * effect store.
 */
#include "e2e/Run.h"
#include "faces/Phonemes.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo::test {
namespace {

namespace fs = std::filesystem;

class FacesCli : public ::testing::Test {
protected:
    TempDir dir;
    std::string home = (dir / "home").string();
    std::string seq = (dir / "Show.vxo").string();

    RunResult cli(std::vector<std::string> words) {
        words.insert(words.begin(), {"--home", home});
        return run(VXO_CLI_PATH, words, dir.path());
    }
    void writeFile(const fs::path& p, const std::string& text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string dictionaryFile() { return (fs::path(home) / "VXO_Dictionary.VXOdic").string(); }

    // Face 2 (index 1): Vocals and Mouth channels, "Lips AI" for AI and "Lips mbp" for mbp.
    void makeFace() {
        ASSERT_EQ(cli({"new", seq, "--silence", "5000"}).exitCode, 0);
        App app(home);
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        auto add = [&](const char* name, std::uint8_t special) {
            ChannelSpec s;
            s.key = app.session.newKey();
            s.name = name;
            s.special = special;
            return app.session.addChannel(s)->key;
        };
        const GuidKey word = add("Vocals", 2), mouth = add("Mouth", 3), ai = add("Lips AI", 0),
                      mbp = add("Lips mbp", 0), rest = add("Lips rest", 0);
        // Index 1 here is face 2 in the CLI's numbering.
        app.session.tables().mouthPositions.cells[1] = {1, 9, 2, 3, 4, 5, 6, 7, 8, 10};
        FaceChannels& f = app.session.tables().mouthChannels[1];
        f.h_WordG = word;
        f.h_MouthG = mouth;
        f.positions[0].assign({ai});
        f.positions[4].assign({mbp});
        f.positions[9].assign({rest});
        f.WActive = 1;
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    std::map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> effects() {
        App app(home);
        EXPECT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        std::map<std::string, std::vector<std::pair<std::uint32_t, std::string>>> out;
        for (std::size_t i = 0; i < app.session.channels().size(); ++i) {
            const RawChan& c = app.session.channels()[i];
            c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) {
                out[c.name].emplace_back(cell, app.store.readEffect(k)->animationWord());
            });
        }
        return out;
    }
};

TEST_F(FacesCli, PhonemesComeFromTheDictionaryThenCmuThenEspeak) {
    // The file has a header, one good entry and one malformed line, BROKEN.
    writeFile(dictionaryFile(), "vxo_dictionary\nWORLD 46 22 31 19 \nBROKEN\n");
    const RunResult r = cli({"faces", "phonemes", "Hello", "world.", "Zzyzx", "..."});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Words are upper-cased and stripped of trailing punctuation. "..." has no letters, so it gets
    // empty lists and the source "none".
    EXPECT_EQ(r.out,
              "[{\"word\":\"HELLO\",\"phonemes\":[26,12,31,35],\"source\":\"cmu\",\"classes\":[2,1,5,7]},"
              "{\"word\":\"WORLD\",\"phonemes\":[46,22,31,19],\"source\":\"dictionary\",\"classes\":[9,3,5,2]},"
              "{\"word\":\"ZZYZX\",\"phonemes\":[48,28,48,27,48,30,39],\"source\":\"espeak\","
              "\"classes\":[2,3,2,1,2,2,2]},"
              "{\"word\":\"...\",\"phonemes\":[],\"source\":\"none\",\"classes\":[]}]\n");
    // The malformed line is reported on stderr without failing the command.
    EXPECT_NE(r.err.find("1 line(s) of the dictionary"), std::string::npos);
    // Without --save the dictionary is left alone; with it, new words are kept.
    EXPECT_EQ(slurp(dictionaryFile()), "vxo_dictionary\nWORLD 46 22 31 19 \nBROKEN\n");
    ASSERT_EQ(cli({"faces", "phonemes", "hello", "--save"}).exitCode, 0);
    // Saving rewrites the file with an upper-case header and the entries in alphabetical order,
    // and drops the malformed line.
    EXPECT_EQ(slurp(dictionaryFile()), "VXO_DICTIONARY\nHELLO 26 12 31 35 \nWORLD 46 22 31 19 \n");
    const RunResult again = cli({"faces", "phonemes", "HELLO"});
    EXPECT_NE(again.out.find("\"source\":\"dictionary\""), std::string::npos);

    // A CMU dictionary named elsewhere; one that is missing leaves espeak-ng to answer.
    writeFile(dir / "my.dict", "hello HH EH L OW\n");
    fs::remove(dictionaryFile());
    // The second phoneme differs from the earlier answer for HELLO, which shows the named file was
    // read.
    EXPECT_NE(cli({"faces", "phonemes", "hello", "--cmu", (dir / "my.dict").string()}).out.find("[26,21,31,35]"),
              std::string::npos);
    const RunResult missing = cli({"faces", "phonemes", "hello", "--cmu", (dir / "none.dict").string()});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_NE(missing.out.find("\"source\":\"espeak\""), std::string::npos);
    EXPECT_NE(missing.err.find("cannot be read"), std::string::npos);

    writeFile(dictionaryFile(), "NOT A DICTIONARY\n");
    const RunResult bad = cli({"faces", "phonemes", "hello"});
    // A file without the dictionary header fails the command with exit 1.
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.err, "Bad VXO Dictionary File\n");
    // No words at all is a usage error.
    EXPECT_EQ(cli({"faces", "phonemes"}).exitCode, 2);
}

TEST_F(FacesCli, LyricsGoToTheSheetAndWordsArePlacedAsTheSpaceKeyDoes) {
    makeFace();
    // No dictionary yet: only --yes makes one.
    EXPECT_EQ(cli({"faces", "sheet", seq, "--face", "2", "--lyrics", "Bob, bob."}).exitCode, 1);
    const RunResult sheet = cli({"--yes", "faces", "sheet", seq, "--face", "2", "--lyrics", "Bob, bob. Pa"});
    ASSERT_EQ(sheet.exitCode, 0) << sheet.err;
    const std::string vocals = slurp(dir / "Show.VXOvocals");
    // The sheet is written beside the sequence, one line per lyric line, with the words in upper
    // case.
    EXPECT_NE(vocals.find("F 20 \n2 <> BOB  BOB  \n2 <> PA  \n"), std::string::npos) << vocals;
    EXPECT_NE(slurp(dictionaryFile()).find("BOB 17 10 17 \n"), std::string::npos);

    // BOB: mbp, AI, mbp over cells 10-15; the second BOB at 20-25; PA: mbp AI at 30.
    const RunResult placed =
        cli({"faces", "place", seq, "--face", "2", "--word-cells", "10-15", "--word-cells", "20-25"});
    ASSERT_EQ(placed.exitCode, 0) << placed.err;
    EXPECT_EQ(placed.out, "{\"command\":\"place\",\"face\":2,\"words\":["
                          "{\"word\":\"BOB\",\"positions\":\"mbp, AI, mbp, \",\"cells\":[10,15],"
                          "\"mouthEffects\":3,\"lightCopies\":3},"
                          "{\"word\":\"BOB\",\"positions\":\"mbp, AI, mbp, \",\"cells\":[20,25],"
                          "\"mouthEffects\":3,\"lightCopies\":3}],\"saved\":true}\n");
    auto e = effects();
    using Cells = std::vector<std::pair<std::uint32_t, std::string>>;
    EXPECT_EQ(e["Vocals"], (Cells{{10, "BOB"}, {20, "BOB"}}));
    // The Mouth channel gets one effect per position on successive cells, named after the
    // position. The lip channels get unnamed effects on the matching cells.
    EXPECT_EQ(e["Mouth"], (Cells{{10, "mbp"}, {11, "AI"}, {12, "mbp"}, {20, "mbp"}, {21, "AI"}, {22, "mbp"}}));
    EXPECT_EQ(e["Lips mbp"], (Cells{{10, ""}, {12, ""}, {20, ""}, {22, ""}}));
    EXPECT_EQ(e["Lips AI"], (Cells{{11, ""}, {21, ""}}));

    // Refusals leave the file alone: over a word already placed, a disabled face, a face
    // without channels, a box past the sequence.
    const std::string before = slurp(seq);
    const std::vector<std::vector<std::string>> refused = {
        {"--face", "2", "--word-cells", "12-14", "--from-word", "2"},
        {"--face", "2", "--word-cells", "40-45", "--from-word", "3"},
        {"--face", "3", "--word-cells", "40-45"},
        {"--face", "2", "--word-cells", "95-99999", "--word", "PA"},
    };
    for (auto words : refused) {
        words.insert(words.begin(), {"faces", "place", seq});
        const RunResult r = cli(words);
        // After the insert, words[4] is the face number and words[6] the cell range, which label a
        // failing case.
        EXPECT_EQ(r.exitCode, 1) << words[4] << " " << words[6];
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(slurp(seq), before);
    // Face 21 is a usage error, distinct from the refusals above.
    EXPECT_EQ(cli({"faces", "place", seq, "--face", "21", "--word-cells", "1-2"}).exitCode, 2);

    const RunResult pa = cli({"faces", "place", seq, "--face", "2", "--word-cells", "30-33", "--word", "pa"});
    ASSERT_EQ(pa.exitCode, 0) << pa.err;
    // PA gives two positions, mbp then AI.
    EXPECT_NE(pa.out.find("\"positions\":\"mbp, AI, \""), std::string::npos);
}

} // namespace
} // namespace vxo::test
