/*
 * Checks the vocal sheet helpers. It covers how lyrics text is split into rows and placed among
 * existing rows, which refusal message a process request gets, how one face's rows are loaded from
 * and saved to a sheet file shared by many faces, and how cell counts convert to and from time
 * text. Saving depends on a load for the same face, because the file's other faces' rows and names
 * are written back around the edited rows.
 */
#include "faces/VocalSheet.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

using test::TempDir;

// Reduces rows to their word texts so a whole sheet can be compared in one check.
std::vector<std::string> wordsOf(const std::vector<VocalRow>& rows) {
    std::vector<std::string> out;
    for (const VocalRow& r : rows)
        out.push_back(r.words);
    return out;
}

TEST(VocalSheet, LyricsSplitIntoRowsAtFiveWordsAndAtPeriods) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"Hello, world. Again", {"HELLO  WORLD  ", "AGAIN  "}},
        {"one two three four five six", {"ONE  TWO  THREE  FOUR  FIVE  ", "SIX  "}},
        {"one two three four five. six", {"ONE  TWO  THREE  FOUR  FIVE  ", "SIX  "}},
        {"don't-stop me.now", {"DON'T  STOP  ME  ", "NOW  "}},
        {"' ... -- la ' .la", {"LA  ", "LA  "}}, // no letter or digit: no word
        {"", {}},
    };
    // Words are upper-cased and each is followed by two spaces. Commas, hyphens and periods split
    // words, while an apostrophe stays inside one. A row ends after its fifth word or at a period,
    // and a period right after a fifth word does not add an empty row.
    for (const auto& [text, rows] : cases) {
        std::vector<VocalRow> sheet;
        placeLyrics(sheet, text, VocalPlacement::Bottom, std::nullopt);
        EXPECT_EQ(wordsOf(sheet), rows) << text;
        // Rows made from lyrics alone carry no time.
        for (const VocalRow& r : sheet)
            EXPECT_EQ(r.time, "");
    }
}

TEST(VocalSheet, NewRowsGoWhereThePlacementSays) {
    // Three timed rows. Each case places the two rows made from "x. y" relative to them.
    const std::vector<VocalRow> start = {{"1.0", "A  "}, {"2.0", "B  "}, {"3.0", "C  "}};
    struct Case {
        VocalPlacement where;
        std::optional<std::size_t> highlighted;
        std::vector<std::string> rows;
    };
    // Below 0 inserts after row 0, and Above 2 inserts before row 2. Above with row 7, past the
    // end, falls back to the top. Selection 1 replaces row 1, which is why that case has four
    // rows.
    const std::vector<Case> cases = {
        {VocalPlacement::Bottom, std::nullopt, {"A  ", "B  ", "C  ", "X  ", "Y  "}},
        {VocalPlacement::Top, std::nullopt, {"X  ", "Y  ", "A  ", "B  ", "C  "}},
        {VocalPlacement::Below, 0, {"A  ", "X  ", "Y  ", "B  ", "C  "}},
        {VocalPlacement::Above, 2, {"A  ", "B  ", "X  ", "Y  ", "C  "}},
        {VocalPlacement::Above, 7, {"X  ", "Y  ", "A  ", "B  ", "C  "}},
        {VocalPlacement::Selection, 1, {"A  ", "X  ", "Y  ", "C  "}},
    };
    for (const Case& c : cases) {
        std::vector<VocalRow> rows = start;
        // placeLyrics returns how many rows it added, here 2.
        EXPECT_EQ(placeLyrics(rows, "x. y", c.where, c.highlighted), 2u);
        EXPECT_EQ(wordsOf(rows), c.rows) << static_cast<int>(c.where);
    }
    // Each call withholds one requirement and gets that requirement's message. A missing row
    // matters only for a placement that needs one: Above asks for it, Bottom does not.
    EXPECT_EQ(processRefusal(false, true, 1, VocalPlacement::Top, std::nullopt),
              "Phonic Engine is NOT Running - I can NOT Proceed");
    EXPECT_EQ(processRefusal(true, false, 1, VocalPlacement::Top, std::nullopt), kNoDictionary);
    EXPECT_EQ(processRefusal(true, true, std::nullopt, VocalPlacement::Top, std::nullopt), kSelectFace);
    EXPECT_EQ(processRefusal(true, true, 1, std::nullopt, std::nullopt), kSelectWhere);
    EXPECT_EQ(processRefusal(true, true, 1, VocalPlacement::Above, std::nullopt), kSelectRow);
    EXPECT_EQ(processRefusal(true, true, 1, VocalPlacement::Bottom, std::nullopt), std::nullopt);
}

TEST(VocalSheet, SavingOneFaceKeepsTheOthersRows) {
    TempDir dir;
    const auto file = vocalSheetPath(dir.path(), "Show");
    // The sheet file is named after the show with the ".VXOvocals" extension.
    EXPECT_EQ(file.filename(), "Show.VXOvocals");
    {
        std::ofstream out(file, std::ios::binary);
        // "F n name" lines name faces. Each row line is "face <time> words". A row with leading
        // spaces still counts, and "not a row" is passed over.
        out << "F 1 Tree\nF 3 Snowman\n";
        for (int f = 1; f <= 20; ++f)
            out << f << " <0:" << f << ".0> FACE" << f << "  WORDS  \n";
        out << "10 <> TEN AGAIN  \n   3 <1.5> OLD THREE  \nnot a row\n";
    }
    // Only face 3's rows are loaded, with the time taken out of its angle brackets. Names are
    // indexed from 0 for face 1.
    auto sheet = loadVocalSheet(file, 3);
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->names[0], "Tree");
    EXPECT_EQ(sheet->names[2], "Snowman");
    EXPECT_EQ(sheet->names[1], "");
    ASSERT_EQ(sheet->rows.size(), 2u);
    EXPECT_EQ(sheet->rows[0], (VocalRow{"0:3.0", "FACE3  WORDS  "}));
    EXPECT_EQ(sheet->rows[1], (VocalRow{"1.5", "OLD THREE  "}));

    // A row whose words are only spaces is not written, and a row with no time is written with
    // empty brackets "<>".
    sheet->rows = {{"", "NEW  "}, {"4.0", "   "}};
    sheet->names[1] = "Star";
    ASSERT_TRUE(saveVocalSheet(file, *sheet));
    std::string want;
    const char* names[] = {"Tree", "Star", "Snowman"};
    // The saved file starts with name lines for faces 1 to 20, leaving unnamed faces blank. Then
    // come the edited face's rows, then every other face's rows in their old order. The old face 3
    // rows and the line that was not a row are gone.
    for (int f = 1; f <= 20; ++f)
        want += "F " + std::to_string(f) + " " + (f <= 3 ? names[f - 1] : "") + "\n";
    want += "3 <> NEW  \n";
    for (int f = 1; f <= 20; ++f)
        if (f != 3)
            want += std::to_string(f) + " <0:" + std::to_string(f) + ".0> FACE" + std::to_string(f) + "  WORDS  \n";
    want += "10 <> TEN AGAIN  \n";
    EXPECT_EQ(*readWholeFile(file), want);

    // Face 1 is not face 10: saving face 1 keeps both of face 10's rows.
    auto one = loadVocalSheet(file, 1);
    ASSERT_TRUE(one);
    one->rows.clear();
    ASSERT_TRUE(saveVocalSheet(file, *one));
    auto ten = loadVocalSheet(file, 10);
    ASSERT_TRUE(ten);
    EXPECT_EQ(wordsOf(ten->rows), (std::vector<std::string>{"FACE10  WORDS  ", "TEN AGAIN  "}));
    EXPECT_TRUE(loadVocalSheet(file, 1)->rows.empty());
    // A missing sheet is an empty one.
    EXPECT_TRUE(loadVocalSheet(dir / "none.VXOvocals", 2)->rows.empty());
}

TEST(VocalSheet, TimeTextsRoundBeforeSplittingMinutes) {
    struct Case {
        std::uint32_t cell, ms;
        std::string text;
    };
    // The time is cell times ms, rounded to tenths of a second before minutes are split off. For
    // example, 2399 × 25 = 59975 ms rounds to 60.0 s, which gives "1:0.0". 2 × 25 = 50 ms rounds
    // up to "0.1", and cell 0 gives an empty text. 36000 × 100 ms is "60:0.0", so minutes are
    // never split into hours.
    const std::vector<Case> cases = {
        {0, 50, ""},        {1, 100, "0.1"},     {1, 25, "0.0"},      {2, 25, "0.1"},
        {599, 100, "59.9"}, {600, 100, "1:0.0"}, {2399, 25, "1:0.0"}, // 59.975 s is a minute
        {1198, 50, "59.9"}, {1199, 50, "1:0.0"}, {1250, 50, "1:2.5"}, {36000, 100, "60:0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vocalTimeText(c.cell, c.ms), c.text) << c.cell << " x " << c.ms;
    // The reverse conversion: "1:2.5" is 62.5 s, which is 1250 cells of 50 ms. Surrounding spaces
    // are ignored, and malformed texts give nullopt.
    EXPECT_EQ(cellOfTimeText("1:2.5", 50), 1250u);
    EXPECT_EQ(cellOfTimeText("12.5", 100), 125u);
    EXPECT_EQ(cellOfTimeText(" 0:0.1 ", 25), 4u);
    EXPECT_EQ(cellOfTimeText("", 25), std::nullopt);
    EXPECT_EQ(cellOfTimeText("a:1", 25), std::nullopt);
    EXPECT_EQ(cellOfTimeText("1.2.3", 25), std::nullopt);
}

} // namespace
} // namespace vxo
