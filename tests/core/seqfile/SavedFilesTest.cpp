/*
 * Tests the window that lists a sequence's backup files, highlights one, and deletes or restores
 * backups, using a fixed clock, scripted prompt answers and a scripted file chooser.
 * parseBackupName decides which names count as backups and how each is shown. SavedFiles::open
 * lists either the loaded sequence's folder or a folder the user picks. A restore first asks to
 * save unsaved work, then confirms, moves the current sequence file aside under a ".Replaced"
 * name, renames the backup into its place and clears the modified flag; a failed rename leaves
 * both files as they were.
 */
#include "seqfile/SavedFiles.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "support/DateTime.h"
#include "support/FileChooser.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace vxo {
namespace {

namespace fs = std::filesystem;

// Backup names in these tests carry this day number, while the fixture's clock runs on the
// following day.
const int kDay = dayNumber(2012, 12, 9);

void writeText(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(BackupName, ParsedOrSkipped) {
    // A backup name is "<base>.vxo.<day>_<seconds>" followed by ".vxo1", with case ignored, and
    // the base is cut at the first dot. The seconds give the shown time: 68700 = 19 h 5 min gives
    // "7:05 PM", 300 gives "0:05 AM" and 43200 gives "12:00 PM".
    const std::string day = std::to_string(kDay);
    struct Case {
        std::string name;
        const char* display; // nullptr: not a backup
    };
    const Case cases[] = {
        {"Show.vxo." + day + "_68700.vxo1", "Show - 12/09/12 @ 7:05 PM"},
        {"Show.vxo." + day + "_300.vxo1", "Show - 12/09/12 @ 0:05 AM"},
        {"Show.vxo." + day + "_0.vxo1", "Show - 12/09/12 @  "},     // no time at 0 seconds
        {"Show.vxo." + day + "_86400.vxo1", "Show - 12/09/12 @  "}, // nor past the day's end
        {"Show.VXO." + day + "_43200.VXO1", "Show - 12/09/12 @ 12:00 PM"},
        {"Show.vxo." + day + "_43200.x.vxo1", "Show - 12/09/12 @ 12:00 PM"}, // the seconds end at a dot
        {"Show.vxo1", nullptr},
        {"Show.bak." + day + "_68700.vxo1", nullptr},
        {"My.Show.vxo." + day + "_68700.vxo1", nullptr}, // cut at the first dot: "Show" is no "vxo"
        {".vxo." + day + "_68700.vxo1", nullptr},
        {"Show.vxo." + day + ".vxo1", nullptr},
        {"Show.vxo." + day + "_68700.vxo", nullptr},
        {"Show.vxo.x" + day + "_68700.vxo1", nullptr},
        {"Show.vxo." + day + "_-5.vxo1", nullptr},
        {"Show.vxo._68700.vxo1", nullptr},
        {"Show.vxo.99999999999_68700.vxo1", nullptr},
    };
    // A case without a display text must be refused. Every accepted case yields the base "Show",
    // the unchanged file name and no highlight.
    for (const Case& c : cases) {
        const auto row = parseBackupName(c.name);
        if (!c.display) {
            EXPECT_FALSE(row) << c.name;
            continue;
        }
        ASSERT_TRUE(row) << c.name;
        EXPECT_EQ(row->display, c.display) << c.name;
        EXPECT_EQ(row->baseName, "Show");
        EXPECT_EQ(row->fileName, c.name);
        EXPECT_FALSE(row->highlighted);
    }
}

class SavedFilesTest : public ::testing::Test {
protected:
    // The clock reads 8:00:30, which is 8*3600+30 = 28830 seconds, the number that appears in
    // replacedName.
    SavedFilesTest() { clock.set({2012, 12, 10, 8, 0, 30}); }

    // Backups sit beside the sequence file and differ only in their seconds, so rowOf can find one
    // by that number.
    fs::path backup(int seconds) const {
        return dir / ("Show.vxo." + std::to_string(kDay) + "_" + std::to_string(seconds) + ".vxo1");
    }
    // A loaded sequence in the test folder with two backups and a stranger beside it.
    void loadedSequenceWithBackups() {
        session.activateSequenceFolder((dir / "Show.vxo").string());
        session.document().sequencePath = (dir / "Show.vxo").string();
        session.document().sequenceLoaded = true;
        // Show.vxo and notes.txt are not backups, so listing this folder gives exactly two rows.
        writeText(dir / "Show.vxo", "current");
        writeText(backup(100), "older");
        writeText(backup(200), "old");
        writeText(dir / "notes.txt", "x");
    }
    std::size_t rowOf(const SavedFiles& files, int seconds) const {
        const auto& rows = files.rows();
        const auto it = std::find_if(rows.begin(), rows.end(), [&](const SavedFileRow& r) {
            return r.fileName == backup(seconds).filename().string();
        });
        // When no row matches, this returns rows().size(), an index past the end.
        return static_cast<std::size_t>(it - rows.begin());
    }
    fs::path replacedName() const {
        // The replaced file keeps the sequence name and adds the clock's day number and its 28830
        // seconds, ending in ".Replaced".
        return dir / ("Show.vxo_" + std::to_string(dayNumber(2012, 12, 10)) + "_28830.Replaced");
    }

    test::TempDir dir;
    FixedClock clock;
    ScriptedPrompts prompts;
    ScriptedFileChooser chooser;
    Session session{dir / "home", clock, prompts};
};

TEST_F(SavedFilesTest, ListsTheOpenSequencesFolderWithoutAsking) {
    loadedSequenceWithBackups();
    SavedFiles files(session);
    ASSERT_TRUE(files.open(chooser));
    // With a sequence loaded, open neither shows the chooser nor asks anything.
    EXPECT_TRUE(chooser.requests().empty());
    EXPECT_TRUE(prompts.entries().empty());
    EXPECT_EQ(files.rows().size(), 2u);
    EXPECT_FALSE(files.selected());
}

TEST_F(SavedFilesTest, WithoutASequenceAsksForOneAndListsItsFolder) {
    const fs::path other = dir / "other";
    fs::create_directory(other);
    writeText(other / ("Tree.vxo." + std::to_string(kDay) + "_5.vxo1"), "b");

    SavedFiles files(session);
    // Nothing is queued in the chooser, so this first open counts as cancelled after one message
    // and one chooser request.
    EXPECT_FALSE(files.open(chooser)); // cancelled
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kManageWhichFile)});
    ASSERT_EQ(chooser.requests().size(), 1u);
    EXPECT_EQ(chooser.requests()[0].filter, "VXO Sequence Files (*.vxo)");
    EXPECT_EQ(chooser.requests()[0].startFolder, session.workingFolder());

    // A file without the .vxo extension is refused with a message and leaves the list empty.
    chooser.queue(other / "Tree.txt");
    EXPECT_FALSE(files.open(chooser));
    EXPECT_EQ(prompts.messages().back(), "FILE Selected is not an VXO file");
    EXPECT_TRUE(files.rows().empty());

    // The extension check ignores case, and the chosen file's folder, not the working folder, is
    // the one listed.
    chooser.queue(other / "Tree.VXO");
    ASSERT_TRUE(files.open(chooser));
    ASSERT_EQ(files.rows().size(), 1u);
    EXPECT_EQ(files.folder(), other);

    // A missing folder lists nothing instead of failing.
    files.list(dir / "empty-or-missing");
    EXPECT_TRUE(files.rows().empty());
}

TEST_F(SavedFilesTest, ClickMovesTheHighlightAndDeleteRemovesOnlyHighlightedFiles) {
    loadedSequenceWithBackups();
    SavedFiles files(session);
    files.open(chooser);
    files.click(rowOf(files, 100));
    // Clicking another row moves the single highlight rather than adding a second one.
    files.click(rowOf(files, 200));
    EXPECT_FALSE(files.rows()[rowOf(files, 100)].highlighted);
    EXPECT_TRUE(files.rows()[rowOf(files, 200)].highlighted);

    // Answering No to the delete confirmation keeps both the file and its row.
    prompts.queueAnswer(Answer::No);
    files.deleteHighlighted();
    EXPECT_EQ(prompts.entries().back().text, kConfirmDeleteBackups);
    EXPECT_TRUE(fs::exists(backup(200)));
    EXPECT_EQ(files.rows().size(), 2u);

    files.deleteHighlighted(); // Yes
    EXPECT_FALSE(fs::exists(backup(200)));
    EXPECT_TRUE(fs::exists(backup(100)));
    // Only the highlighted backup is deleted, its row is dropped and nothing stays selected.
    ASSERT_EQ(files.rows().size(), 1u);
    EXPECT_EQ(files.rows()[0].fileName, backup(100).filename().string());
    EXPECT_FALSE(files.selected());
}

TEST_F(SavedFilesTest, RestoreKeepsTheReplacedFileAndClosesWithoutSaving) {
    loadedSequenceWithBackups();
    session.flags().modified = true;
    // Stands in for a save that succeeds without writing anything.
    const auto saved = [] { return true; };
    SavedFiles files(session);
    files.open(chooser);
    // Nothing is selected yet, so the restore stops with kNoFileSelected before asking any
    // question.
    EXPECT_EQ(files.restoreSelected(saved), SavedFiles::Restore::NotDone);
    EXPECT_EQ(prompts.messages().back(), kNoFileSelected);

    files.click(rowOf(files, 100));
    // The document is modified, so the save question comes first. Declining the restore after that
    // leaves the sequence file untouched.
    prompts.queueAnswer(Answer::Yes); // save first
    prompts.queueAnswer(Answer::No);  // then do not replace
    EXPECT_EQ(files.restoreSelected(saved), SavedFiles::Restore::NotDone);
    EXPECT_EQ(readText(dir / "Show.vxo"), "current");

    prompts.clear();
    // With the queue cleared, the three prompts are the save question, kConfirmRestore at index 1,
    // and the kRestoreCloses message.
    EXPECT_EQ(files.restoreSelected(saved), SavedFiles::Restore::Restored);
    ASSERT_EQ(prompts.entries().size(), 3u);
    EXPECT_EQ(prompts.entries()[1].text, kConfirmRestore);
    EXPECT_EQ(prompts.messages().back(), kRestoreCloses);
    EXPECT_EQ(readText(dir / "Show.vxo"), "older");
    // The current file survives under replacedName and the backup's own name is gone. modified is
    // false because the restore closes without saving.
    EXPECT_EQ(readText(replacedName()), "current");
    EXPECT_FALSE(fs::exists(backup(100)));
    EXPECT_FALSE(session.flags().modified);
}

TEST_F(SavedFilesTest, RestoreWithoutASequenceFileStillRenamesTheBackup) {
    loadedSequenceWithBackups();
    fs::remove(dir / "Show.vxo");
    SavedFiles files(session);
    files.open(chooser);
    files.click(rowOf(files, 200));
    // The document is not modified, so no save callback is passed. With no sequence file there is
    // nothing to move aside, yet the backup still becomes Show.vxo and no replaced file is made.
    EXPECT_EQ(files.restoreSelected(), SavedFiles::Restore::Restored);
    EXPECT_EQ(readText(dir / "Show.vxo"), "old");
    EXPECT_FALSE(fs::exists(replacedName()));
}

TEST_F(SavedFilesTest, AFailedRenameStopsTheRestoreAndSaysSo) {
    loadedSequenceWithBackups();
    session.flags().modified = true;
    const auto saved = [] { return true; };
    SavedFiles files(session);
    files.open(chooser);
    files.click(rowOf(files, 100));

    // The sequence file cannot be moved aside: a folder is in the way.
    fs::create_directory(replacedName());
    writeText(replacedName() / "keep", "x");
    EXPECT_EQ(files.restoreSelected(saved), SavedFiles::Restore::NotDone);
    EXPECT_TRUE(prompts.messages().back().starts_with("Unable to Rename ")) << prompts.messages().back();
    EXPECT_NE(prompts.messages().back().find("NOT made Active"), std::string::npos);
    EXPECT_EQ(readText(dir / "Show.vxo"), "current");
    EXPECT_EQ(readText(backup(100)), "older");
    EXPECT_TRUE(session.flags().modified); // the program goes on, and may still save
    fs::remove_all(replacedName());

    // The backup vanished after listing: the sequence file goes back to its own name.
    fs::remove(backup(100));
    // The sequence file is moved aside first. When renaming the missing backup then fails, the
    // sequence file is renamed back, so no replaced file remains.
    EXPECT_EQ(files.restoreSelected(saved), SavedFiles::Restore::NotDone);
    EXPECT_TRUE(prompts.messages().back().starts_with("Unable to Rename "));
    EXPECT_EQ(readText(dir / "Show.vxo"), "current");
    EXPECT_FALSE(fs::exists(replacedName()));
}

// Unsaved work is never dropped by a restore without the save question: Yes saves (a failed
// save stops the restore), No discards, Cancel stops before anything else is asked.
TEST_F(SavedFilesTest, RestoreAsksToSaveUnsavedWorkFirst) {
    // saveWorks is what the save callback returns, while saveRuns and restored are the outcomes
    // each case expects.
    struct Case {
        const char* name;
        Answer answer;
        bool saveWorks;
        bool saveRuns;
        bool restored;
    };
    const Case cases[] = {
        {"yes", Answer::Yes, true, true, true},
        {"yes, save fails", Answer::Yes, false, true, false},
        {"no", Answer::No, true, false, true},
        {"cancel", Answer::Cancel, true, false, false},
    };
    for (const Case& c : cases) {
        // Each pass rewrites the files and clears the prompts, so no case sees another case's
        // answers.
        loadedSequenceWithBackups();
        session.flags().modified = true;
        prompts.clear();
        SavedFiles files(session);
        files.open(chooser);
        files.click(rowOf(files, 100));
        bool saveRan = false;
        prompts.queueAnswer(c.answer);
        // The comma expression records that the save ran and then returns the case's chosen
        // result.
        const auto result = files.restoreSelected([&] { return saveRan = true, c.saveWorks; });
        EXPECT_EQ(result == SavedFiles::Restore::Restored, c.restored) << c.name;
        EXPECT_EQ(saveRan, c.saveRuns) << c.name;
        ASSERT_FALSE(prompts.entries().empty()) << c.name;
        // Whatever the answer, the save question is the first prompt.
        EXPECT_EQ(prompts.entries()[0].text, kSaveBeforeExitQuestion) << c.name;
        EXPECT_EQ(readText(dir / "Show.vxo"), c.restored ? "older" : "current") << c.name;
        // A restore clears modified, while a stopped restore keeps it, so unsaved work is still
        // marked as unsaved.
        EXPECT_EQ(session.flags().modified, !c.restored) << c.name;
        // The clock stands still, so the next case would create a replaced file with this same
        // name. It is removed here.
        if (c.restored)
            fs::remove(replacedName());
    }
}

} // namespace
} // namespace vxo
