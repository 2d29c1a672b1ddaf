/*
 * Tests reading, saving and looking up the pronunciation dictionaries, using files that write()
 * puts in a temporary folder. PronunciationDictionary keeps uppercase words with phoneme-id text
 * behind a header line, CmuDictionary turns CMU-style entries into integer ids, and lookupWord
 * asks the user's dictionary first and CMU second, optionally remembering what CMU gave.
 */
#include "faces/CmuDictionary.h"
#include "faces/PronunciationDictionary.h"
#include "faces/WordLookup.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

using test::TempDir;

// Binary mode writes the text byte for byte, so the "\r\n" line ends stay in the file on any
// platform.
std::filesystem::path write(const TempDir& dir, const std::string& name, const std::string& text) {
    const auto p = dir / name;
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

TEST(PronunciationDictionary, ReadsAnyCaseHeaderAndSkipsBadLines) {
    TempDir dir;
    const std::string longWord(50, 'A');
    const auto file = write(dir, "d.VXOdic",
                            "vxo_dictionary\r\n"
                            "hello 26 12 31 35 \r\n"
                            "   \n"
                            "LONELY\n"              // no phonemes
                            "WORDS  x y\n"          // phonemes that are no ids
                            + longWord + " 10 \n" // a word longer than the key
                            "  world   46 22 31 19 \n");
    PronunciationDictionary d;
    // Seven lines: the header, two good entries, a blank line that counts as neither loaded nor
    // skipped, and three bad lines that are skipped.
    ASSERT_EQ(d.load(file), PronunciationDictionary::LoadResult::Loaded);
    EXPECT_EQ(d.size(), 2u);
    EXPECT_EQ(d.skippedLines(), 3u);
    // Lookup ignores case and returns the stored phoneme text with its trailing space.
    EXPECT_EQ(d.find("Hello"), "26 12 31 35 ");
    EXPECT_EQ(d.find("WORLD"), "46 22 31 19 ");
    EXPECT_EQ(d.find("LONELY"), std::nullopt);
}

TEST(PronunciationDictionary, RefusesOtherFilesAndSavesByRenaming) {
    TempDir dir;
    PronunciationDictionary d;
    EXPECT_EQ(d.load(dir / "none.VXOdic"), PronunciationDictionary::LoadResult::Missing);
    // A header with a space in place of the underscore is refused, and the failed load leaves the
    // dictionary empty.
    EXPECT_EQ(d.load(write(dir, "bad.VXOdic", "VXO DICTIONARY\nHELLO 26 \n")),
              PronunciationDictionary::LoadResult::BadHeader);
    EXPECT_EQ(d.size(), 0u);
    EXPECT_EQ(d.load(write(dir, "empty.VXOdic", "")), PronunciationDictionary::LoadResult::BadHeader);

    // Words longer than the 49-byte key are refused, so two of them never share an entry.
    EXPECT_TRUE(d.add(std::string(49, 'B'), "17 "));
    // 49 bytes is the longest word accepted; 50 or more is refused whatever follows.
    EXPECT_FALSE(d.add(std::string(50, 'B'), "12 "));
    EXPECT_FALSE(d.add(std::string(50, 'B') + "X", "12 "));
    EXPECT_EQ(d.find(std::string(49, 'b')), "17 ");
    // A word with no phonemes is refused.
    EXPECT_FALSE(d.add("EMPTY", ""));
    // Stored without a trailing space; the save below writes it uppercase with one added.
    EXPECT_TRUE(d.add("zebra", "48 28 17 38 12"));
    EXPECT_TRUE(d.add("apple", "11 37 12 31 "));

    const auto file = write(dir, "VXO_Dictionary.VXOdic", "VXO_DICTIONARY\nOLD 10 \n");
    // Saving replaces the old contents: OLD is gone, words are written uppercase and in sorted
    // order under an uppercase header.
    ASSERT_TRUE(d.save(file));
    EXPECT_EQ(*readWholeFile(file), "VXO_DICTIONARY\nAPPLE 11 37 12 31 \n" + std::string(49, 'B') +
                                        " 17 \nZEBRA 48 28 17 38 12 \n");
    // Only the dictionary itself is left in the folder: the temporary file was renamed.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 3u); // bad, empty and the dictionary: no temporary file left
    PronunciationDictionary again;
    ASSERT_EQ(again.load(file), PronunciationDictionary::LoadResult::Loaded);
    // The saved file loads back to the same word list.
    EXPECT_EQ(again.words(), d.words());
}

TEST(CmuDictionary, UsesOnlyTheBareEntry) {
    TempDir dir;
    const auto file = write(dir, "cmu.dict",
                            "again AH G EH N\n"
                            "again(2) AH G EY N\n"
                            "hello(2) HH EH L OW\n"
                            "hello HH AH L OW\n"
                            "read R IY D # a comment\n"
                            "bad QQ\n");
    CmuDictionary cmu;
    ASSERT_TRUE(cmu.load(file));
    // "again(2)" and "hello(2)" are skipped, even when listed before the bare entry, and the text
    // after "#" on the READ line is ignored.
    EXPECT_EQ(cmu.find("AGAIN"), (std::vector<int>{12, 25, 21, 33}));
    EXPECT_EQ(cmu.find("hello"), (std::vector<int>{26, 12, 31, 35}));
    EXPECT_EQ(cmu.find("READ"), (std::vector<int>{38, 28, 19}));
    EXPECT_EQ(cmu.find("again(2)"), std::nullopt);
    // An entry with a symbol CMU loading doesn't know is not kept.
    EXPECT_EQ(cmu.find("bad"), std::nullopt);
    EXPECT_FALSE(CmuDictionary().load(dir / "missing.dict"));
}

TEST(WordLookup, AsksTheUsersDictionaryThenCmu) {
    TempDir dir;
    CmuDictionary cmu;
    ASSERT_TRUE(cmu.load(write(dir, "cmu.dict", "hello HH AH L OW\nbook B UH K\nbb B B\n")));
    PronunciationDictionary d;
    d.add("BOOK", "17 44 30 ");

    // "book." is stripped of punctuation and uppercased, and the user's entry wins over CMU's.
    const WordPhonemes mine = lookupWord("book.", d, &cmu, nullptr, true);
    EXPECT_EQ(mine.source, PhonemeSource::Dictionary);
    EXPECT_EQ(mine.phonemes, (std::vector<int>{17, 44, 30}));
    EXPECT_EQ(mine.word, "BOOK");

    const WordPhonemes hello = lookupWord("Hello", d, &cmu, nullptr, true);
    EXPECT_EQ(hello.source, PhonemeSource::Cmu);
    EXPECT_EQ(hello.phonemes, (std::vector<int>{26, 12, 31, 35}));
    EXPECT_EQ(hello.classes(), (std::vector<int>{2, 1, 5, 7}));
    // With the last argument true, a CMU answer is copied into the user's dictionary.
    EXPECT_EQ(d.find("HELLO"), "26 12 31 35 "); // remembered

    // With it false nothing is remembered; the two B symbols come back as a single id.
    EXPECT_EQ(lookupWord("bb", d, &cmu, nullptr, false).phonemes, (std::vector<int>{17}));
    EXPECT_FALSE(d.find("BB"));
    // Nothing to say: no letter or digit.
    EXPECT_EQ(lookupWord("'..'", d, &cmu, nullptr, true).source, PhonemeSource::None);
    EXPECT_EQ(lookupWord("unknown", d, &cmu, nullptr, true).source, PhonemeSource::None);
}

} // namespace
} // namespace vxo
