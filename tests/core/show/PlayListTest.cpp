/*
 * Tests the play list model against a temporary home folder whose ExportIFiles subfolder holds
 * both song exports and .vxoPL files. Stored song paths are reduced to a bare name by
 * songNameOfStoredPath. Saving writes fixed XML that reads back byte for byte. readPlayList
 * reports damaged files through the scripted prompts while keeping the songs it can. Editor rules
 * refuse bad input before any file is written, and the picker lists one file kind in byte order.
 */
#include "show/PlayList.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

// Each test gets a fresh home folder with its ExportIFiles folder already made, since save and the
// picker both use it; put overwrites a file there, empty by default.
struct PlayListFixture : ::testing::Test {
    test::TempDir home;
    ScriptedPrompts prompts;
    std::filesystem::path exportFolder = home / "ExportIFiles";
    PlayListFixture() { std::filesystem::create_directories(exportFolder); }
    void put(const std::string& name, const std::string& text = "") {
        std::ofstream(exportFolder / name) << text;
    }
};

// Either separator counts, so a Windows path and a POSIX path give the same name, and directory
// steps such as .. never reach the name. The name ends at the last dot: "\...vxoIdata" leaves
// "..", which is refused. A path with no separator, no dot or an empty name gives nullopt.
TEST(PlayListPaths, OnlyTheNameBetweenLastSeparatorAndLastDotIsKept) {
    struct Case {
        const char* stored;
        std::optional<std::string> name;
    } cases[] = {
        {"C:\\Gone\\ExportIFiles\\Carol.vxoIdata.vxoIdata", "Carol.vxoIdata"},
        {"/home/u/VXO/ExportIFiles/Carol.vxoIdata.vxoIdata", "Carol.vxoIdata"},
        {"x/y\\..\\..\\etc\\passwd.vxoIdata.vxoIdata", "passwd.vxoIdata"},
        {"\\...vxoIdata", std::nullopt}, // ".." is no file name
        {"Carol.vxoIdata.vxoIdata", std::nullopt},
        {"dir\\noextension", std::nullopt},
        {"dir\\.vxoIdata", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(songNameOfStoredPath(c.stored), c.name) << c.stored;
}

TEST_F(PlayListFixture, SavedLoadedAndSavedAgainGivesTheSameFile) {
    PlayList list(home.path());
    list.name = "Xmas";
    list.random = true;
    list.rdsFolder = "/srv/rds";
    list.setSelectedExportFile("Carol.vxoIdata");
    ASSERT_TRUE(list.addSong());
    // The current delay is taken by songs added after it is set: Carol keeps the default 15
    // written below and Bells gets 600, the highest delay accepted.
    ASSERT_TRUE(list.setCurrentDelay(600));
    list.setSelectedExportFile("Bells & Co.vxoIdata");
    ASSERT_TRUE(list.addSong());
    ASSERT_TRUE(list.save(prompts));
    EXPECT_TRUE(prompts.messages().empty());

    // The file is named after list.name, which is not written inside the XML, so load takes the
    // name back from the file name.
    const auto file = exportFolder / "Xmas.vxoPL";
    const std::string first = *readWholeFile(file);
    // The stored path is built with backslashes, as every VXO writes it.
    const std::string folder = home.path().string() + "\\ExportIFiles\\";
    // An & in a song name is escaped as &amp;, and each stored path appends .vxoIdata to the
    // selected name under the home's ExportIFiles folder.
    EXPECT_EQ(first, "<VXO_PlayList>\n<h_Random>1</h_Random>\n<RDS_Folder>/srv/rds</RDS_Folder>\n"
                     "<NumberOfSongs>2</NumberOfSongs>\n<Songs>\n<SongSelected>\n"
                     "<ExportFile>" + folder + "Carol.vxoIdata.vxoIdata</ExportFile>\n<Delay>15</Delay>\n"
                     "</SongSelected>\n<SongSelected>\n"
                     "<ExportFile>" + folder + "Bells &amp; Co.vxoIdata.vxoIdata</ExportFile>\n"
                     "<Delay>600</Delay>\n</SongSelected>\n</Songs>\n</VXO_PlayList>\n");

    PlayList again(home.path());
    ASSERT_TRUE(again.load("Xmas.vxoPL", prompts));
    EXPECT_EQ(again.name, "Xmas");
    EXPECT_TRUE(again.random);
    EXPECT_EQ(again.rdsFolder, "/srv/rds");
    // rowText shows the song name, a comma, then the delay followed by "Delay".
    EXPECT_EQ(PlayList::rowText(again.rows().at(1)), "Bells & Co.vxoIdata, 600 Delay");
    ASSERT_TRUE(again.save(prompts));
    // Round trip: a second save of what was loaded must match the first save byte for byte.
    EXPECT_EQ(*readWholeFile(file), first);
}

// In the first case a stated count of 3 against two songs is reported once, but both songs are
// kept. CRLF line ends are read, and B has no Delay, so it takes the 7 of the song before it. In
// the second case a song without ExportFile is dropped silently, yet its Delay of 5 carries over
// to C; the path without a separator is the one reported. A wrong root or a missing Songs element
// means the file is not a play list, and cut XML is an open error.
TEST_F(PlayListFixture, ReaderReportsAndKeepsWhatIsThere) {
    struct Case {
        const char* text;
        std::vector<std::string> messages;
        std::optional<std::vector<PlayListSong>> songs;
    } cases[] = {
        {"<VXO_PlayList>\n<NumberOfSongs>3</NumberOfSongs>\n<Songs>\n"
         "<SongSelected><ExportFile>Q:\\Old\\ExportIFiles\\A.vxoIdata.vxoIdata</ExportFile><Delay>7</Delay>"
         "</SongSelected>\r\n"
         "<SongSelected><ExportFile>Q:\\Old\\B.vxoIdata.vxoIdata</ExportFile></SongSelected>\r\n"
         "</Songs>\n</VXO_PlayList>\n",
         {std::string(kSongCountMismatch)},
         std::vector<PlayListSong>{{"A.vxoIdata", 7}, {"B.vxoIdata", 7}}},
        {"<VXO_PlayList><Songs><SongSelected><Delay>5</Delay></SongSelected>"
         "<SongSelected><ExportFile>noseparator.vxoIdata</ExportFile></SongSelected>"
         "<SongSelected><ExportFile>d/C.vxoIdata.vxoIdata</ExportFile></SongSelected>"
         "</Songs><NumberOfSongs>3</NumberOfSongs></VXO_PlayList>",
         {"Error Obtaining Complete File Name"},
         std::vector<PlayListSong>{{"C.vxoIdata", 5}}},
        {"<Other><Songs/></Other>", {std::string(kNotAPlayList)}, std::nullopt},
        {"<VXO_PlayList><NumberOfSongs>0</NumberOfSongs></VXO_PlayList>", {std::string(kNotAPlayList)},
         std::nullopt},
        {"<VXO_PlayList><Songs>", {std::string(kPlayListOpenError)}, std::nullopt},
    };
    for (const auto& c : cases) {
        put("T.vxoPL", c.text);
        prompts.clear();
        // The prompts are cleared before each read, so the messages compared belong to this file
        // alone.
        const auto data = readPlayList(exportFolder / "T.vxoPL", prompts);
        EXPECT_EQ(prompts.messages(), c.messages) << c.text;
        ASSERT_EQ(data.has_value(), c.songs.has_value()) << c.text;
        if (data) {
            EXPECT_EQ(data->songs, *c.songs) << c.text;
        }
    }
    prompts.clear();
    // A missing file gives the same open error as unreadable XML.
    EXPECT_FALSE(readPlayList(exportFolder / "missing.vxoPL", prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kPlayListOpenError)});
}

// Refusals come first: no export file chosen, a name with nothing before its dot, and delays
// outside 1..600. A refused delay leaves the delay at its default.
TEST_F(PlayListFixture, EditorRulesRefuseBeforeWritingAnything) {
    PlayList list(home.path());
    EXPECT_FALSE(list.addSong()); // no export file chosen
    list.setSelectedExportFile(".vxo");
    EXPECT_FALSE(list.addSong());
    for (int bad : {0, 601, -1})
        EXPECT_FALSE(list.setCurrentDelay(bad));
    EXPECT_EQ(list.currentDelay(), kDefaultSongDelay);

    struct Case {
        const char* name;
        bool withSong;
        const char* message;
    } cases[] = {
        {"ab", true, "No Play List Name Identified"},
        {"../../evil", true, "No Play List Name Identified"},
        {"Show", false, "No Play List Songs Identified"},
    };
    // Names too short or holding path steps are refused as play list names, and a well-named list
    // without songs is refused for that instead.
    for (const auto& c : cases) {
        PlayList l(home.path());
        l.name = c.name;
        if (c.withSong) {
            l.setSelectedExportFile("Carol.vxoIdata");
            l.addSong();
        }
        prompts.clear();
        EXPECT_FALSE(l.save(prompts));
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{c.message});
    }
    // No refusal above may have written anything to disk.
    EXPECT_TRUE(std::filesystem::is_empty(exportFolder));

    list.setSelectedExportFile("A.vxoIdata");
    list.addSong();
    list.setSelectedExportFile("B.vxoIdata");
    list.addSong();
    // removeSong with no selection, or with an index past the end, does nothing; index 0 then
    // removes A and leaves B.
    list.removeSong(std::nullopt);
    list.removeSong(7);
    list.removeSong(0);
    ASSERT_EQ(list.rows().size(), 1u);
    EXPECT_EQ(list.rows()[0].fileName, "B.vxoIdata");
}

// ExportFile mode keeps only names ending in .vxoIdata, so the .bak is left out. PlayList mode
// drops the bare ".vxoPL" and the directory. Order is by bytes, so "Xmas.2012.vxoPL" comes before
// "a.vxoPL" because 'X' sorts before 'a'.
TEST_F(PlayListFixture, PickerListsOneKindSortedAndNamesAreCutAtTheFirstDot) {
    for (const char* n : {"b.vxoIdata", "A.vxoIdata", "Xmas.2012.vxoPL", "a.vxoPL", ".vxoPL", "c.vxoIdata.bak"})
        put(n);
    std::filesystem::create_directory(exportFolder / "dir.vxoPL");
    EXPECT_EQ(SelectExportFile(exportFolder, SelectExportFile::Mode::ExportFile).entries(),
              (std::vector<std::string>{"A.vxoIdata", "b.vxoIdata"}));
    const SelectExportFile lists(exportFolder, SelectExportFile::Mode::PlayList);
    EXPECT_EQ(lists.entries(), (std::vector<std::string>{"Xmas.2012.vxoPL", "a.vxoPL"}));
    // ok returns the entry at the given index; no selection gives nullopt and a "No Selection
    // Made" prompt.
    EXPECT_EQ(lists.ok(0, prompts), "Xmas.2012.vxoPL");
    EXPECT_EQ(lists.ok(std::nullopt, prompts), std::nullopt);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});

    put("Xmas.2012.vxoPL", "<VXO_PlayList><NumberOfSongs>0</NumberOfSongs><Songs/></VXO_PlayList>");
    PlayList list(home.path());
    ASSERT_TRUE(list.load("Xmas.2012.vxoPL", prompts));
    // The name is cut at the first dot, so Xmas.2012.vxoPL loads as Xmas.
    EXPECT_EQ(list.name, "Xmas");
}

} // namespace
} // namespace vxo
