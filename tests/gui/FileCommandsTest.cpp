/*
 * Tests the main window's file, audio and session commands against sequences written to disk by
 * the fixture, with ScriptedFileChooser and ScriptedPrompts standing in for the user. A path
 * queued on the file chooser answers the next file request, and a queued nullopt cancels it. A
 * queued Answer sets the reply to the next question. The tests check menu enabled states, the
 * refusal of a second open, backups made on save, a restore from the saved-files dialog, and what
 * closing the window does. They do this through prompt texts, file requests and the files left on
 * disk.
 */
#include "audio/AudioDialogs.h"
#include "frame/CMainFrame.h"
#include "FrameFixture.h"
#include "frame/ManageSavedFiles.h"
#include "Modal.h"
#include "audio/SongFiles.h"
#include "desk/DemoSequence.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/DateTime.h"
#include "support/FileChooser.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

namespace fs = std::filesystem;
using test::whenModal;

// Reads a whole file as bytes; a missing file gives an empty string.
std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using FileCommandsTest = test::FrameFixture;

TEST_F(FileCommandsTest, EntriesAreEnabledExactlyWhereACommandWorks) {
    const fs::path path = makeSequence();
    CMainFrame frame(session, &files);
    // Each of these actions must be enabled before any sequence is open; the texts must match the
    // menu captions exactly, since frame.action looks them up by text.
    const char* working[] = {"Open VXO Sequence",
                             "Open VXO Sequence and Rebuild Effects Database",
                             "Import VXO Sequence Use Internal Effects DataBase",
                             "Save Existing Sequence",
                             "Save VXO as a Different FileName (SaveAS)",
                             "Manage Saved VXO Files",
                             "Remove Deleted Effects from Database - Please do Weekly",
                             "Add WAV or MP3 File to this Sequence",
                             "No Audio used in this Sequence",
                             "Play Full Speed",
                             "Play 1/4 Speed",
                             "Apply Lo or Hi Pass Filter or Band Pass",
                             "Remove Filter - Normal Audio",
                             "Lengthen Audio with Silence",
                             "Shorten Audio - Cut Tail OFF",
                             "Select A Beat Track Channel",
                             "Import a Vixen File",
                             "Import a LOR Sequence File",
                             "Is There a VXO Update Available",
                             "Test RS485",
                             "Test by Manually Turning Lights ON or OFF"};
    for (const char* text : working)
        EXPECT_TRUE(frame.action(text)->isEnabled()) << text;
    const char* notYet[] = {"Test OutPut Arrays for Sync"};
    for (const char* text : notYet)
        EXPECT_FALSE(frame.action(text)->isEnabled()) << text;
    EXPECT_EQ(frame.action("Save Existing Sequence")->shortcut(), QKeySequence("Ctrl+S"));
    // Looked up by its text but reached only through other paths, as the no-audio test shows.
    ASSERT_NE(frame.action("New Sequence"), nullptr); // the command without a menu entry
    EXPECT_NE(frame.findChild<QWidget*>("Audio"), nullptr);

    // Once a sequence with a song is open, both ways of adding audio are disabled, and status pane
    // 102 shows the sequence's path.
    openInFrame(frame, path);
    EXPECT_FALSE(frame.action("Add WAV or MP3 File to this Sequence")->isEnabled()); // a song is present
    EXPECT_FALSE(frame.action("No Audio used in this Sequence")->isEnabled());
    EXPECT_EQ(frame.findChild<QLabel*>("Pane102")->text().toStdString(), path.string());
}

TEST_F(FileCommandsTest, OpenLoadsOnceThenEveryOpenIsRefused) {
    const fs::path path = makeSequence();
    CMainFrame frame(session, &files);
    // The nullopt cancels the first open, which leaves no sequence loaded but still counts as a
    // file request; that is why two requests are expected after openInFrame.
    files.queue(std::nullopt);
    frame.action("Open VXO Sequence")->trigger(); // cancelled
    EXPECT_FALSE(session.document().sequenceLoaded);
    openInFrame(frame, path);
    ASSERT_EQ(files.requests().size(), 2u);
    EXPECT_EQ(files.requests()[1].filter, "VXO Sequence Files (*.vxo)");
    EXPECT_TRUE(fs::exists(dir / "VXO_PlayFile.Hwav")); // the song was loaded for playing

    // All three open commands refuse once a sequence is active, each with one message and without
    // asking for a file.
    for (const char* open : {"Open VXO Sequence", "Open VXO Sequence and Rebuild Effects Database",
                             "Import VXO Sequence Use Internal Effects DataBase"}) {
        prompts.clear();
        frame.action(open)->trigger();
        ASSERT_EQ(prompts.messages().size(), 1u) << open;
        EXPECT_EQ(prompts.messages()[0],
                  "There is already an Active Sequence\r\n\r\nPlease shut VXO Down and "
                  "Start Again to load a New Sequence");
    }
    EXPECT_EQ(files.requests().size(), 2u); // no file dialog after a refusal

    prompts.clear();
    // In show mode, open, save and a speed change do nothing: no prompt is raised and the play
    // speed stays at 100.
    session.flags().showMode = true;
    frame.action("Open VXO Sequence")->trigger();
    frame.action("Save Existing Sequence")->trigger();
    frame.action("Play 1/2 Speed")->trigger();
    EXPECT_TRUE(prompts.entries().empty()); // show mode: file commands do nothing
    EXPECT_EQ(frame.playSpeed(), 100);
}

TEST_F(FileCommandsTest, OpenAtStartShowsTheSequenceAndItsActiveGroup) {
    const fs::path path = dir / "Demo" / "Demo.vxo";
    {
        // The demo is built by a separate session, prompts and store in their own scope, and the
        // store is closed before the window opens the same files.
        ScriptedPrompts p;
        Session s(dir / "home", clock, p);
        EffectStore store(p);
        NoProgress none;
        ASSERT_TRUE(makeDemoSequence(s, store, none, path));
        store.close();
    }
    CMainFrame frame(session, &files);
    // openAtStart takes the path directly, so the file chooser receives no request.
    ASSERT_TRUE(frame.openAtStart(path));
    EXPECT_EQ(frame.gridRows().rows.size(),
              static_cast<std::size_t>(kDemoTrees) + 1); // the trees and the arch
    EXPECT_EQ(frame.findChild<QLabel*>("Pane103")->text().toStdString(),
              "Work Group: " + std::string(kDemoGroup));
    EXPECT_FALSE(frame.action("Add WAV or MP3 File to this Sequence")->isEnabled()); // it has a song
    EXPECT_TRUE(files.requests().empty());

    prompts.clear();
    // A second start-up open is refused with the same single message as the menu commands.
    EXPECT_FALSE(frame.openAtStart(path));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kAlreadyActiveSequence)});
}

TEST_F(FileCommandsTest, SaveKeepsTheEarlierFileAsABackup) {
    const fs::path path = makeSequence();
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    const std::string before = readText(path);
    prompts.clear();
    frame.action("Save Existing Sequence")->trigger();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Save Complete"});
    // The backup name comes from the fixture clock, 9 December 2012 at 19:05: 19 * 3600 + 5 * 60 =
    // 68700 seconds into the day. The backup must hold the file exactly as it was before the save.
    const fs::path backup = backupNameFor(path, dayNumber(2012, 12, 9), 19 * 3600 + 5 * 60);
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(readText(backup), before);
    EXPECT_TRUE(fs::exists(path));

    fs::create_directory(dir / "copy");
    files.queue(dir / "copy" / "Copy.vxo");
    prompts.clear();
    frame.action("Save VXO as a Different FileName (SaveAS)")->trigger();
    // Save As prompts before it asks for the new path, which was queued above.
    EXPECT_EQ(prompts.messages().front(), "Please Identify the Location NEW Sequence Name");
    EXPECT_TRUE(fs::exists(dir / "copy" / "Copy.vxo"));
}

TEST_F(FileCommandsTest, SavedFilesDialogListsAndRestoresThenTheProgramClosesWithoutSaving) {
    const fs::path path = makeSequence();
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    const std::string first = readText(path);
    // The two saves a minute apart leave backups stamped 7:05 PM and 7:06 PM; the list is sorted
    // before comparing, so the test does not depend on the order shown.
    frame.action("Save Existing Sequence")->trigger();
    clock.advanceSeconds(60);
    frame.action("Save Existing Sequence")->trigger();

    {
        ManageSavedFiles dialog(session, files, &frame);
        EXPECT_EQ(dialog.windowTitle(), "Manage Saved VXO Files");
        EXPECT_EQ(dialog.grid()->horizontalHeaderItem(0)->text(), "VXO Files by Date/Time Saved");
        ASSERT_EQ(dialog.grid()->rowCount(), 2);
        QStringList shown = {dialog.grid()->item(0, 0)->text(), dialog.grid()->item(1, 0)->text()};
        shown.sort();
        EXPECT_EQ(shown, QStringList({"Show - 12/09/12 @ 7:05 PM", "Show - 12/09/12 @ 7:06 PM"}));
    }

    session.flags().modified = true; // a save at close would write over the restored file
    frame.show();
    prompts.clear();
    prompts.queueAnswer(Answer::No); // the restore asks first; the unsaved work is dropped
    // Picks the 7:05 PM backup, which holds the file as makeSequence wrote it, and makes it
    // active; this closes the window.
    whenModal<ManageSavedFiles>([&](ManageSavedFiles& d) {
        const auto& rows = d.model().rows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].display.ends_with("7:05 PM")) // the backup of the file as first made
                d.clickRow(static_cast<int>(i));
        d.makeSelectedActive();
    });
    frame.action("Manage Saved VXO Files")->trigger();
    EXPECT_FALSE(frame.isVisible()); // closed
    EXPECT_TRUE(asked("We will Now CLOSE VXO\r\n\r\nWhen you Restart, the Selected File will be Active"));
    // Asked once, by the restore; the close that follows asks nothing.
    EXPECT_EQ(std::count_if(prompts.entries().begin(), prompts.entries().end(),
                            [](const auto& e) { return e.text == "Do You Want to SAVE Your Work before Exiting?"; }),
              1);
    // The sequence file holds the restored first version again, and the store is closed along with
    // the window.
    EXPECT_EQ(readText(path), first);
    EXPECT_FALSE(frame.store().isOpen());
}

TEST_F(FileCommandsTest, CloseQuestionRunsNewSequenceWhenUnnamed) {
    CMainFrame frame(session, &files);
    frame.show();
    session.flags().modified = true;
    // With nothing queued on the prompts, the save question goes on to a save; because the
    // sequence has no name, New Sequence asks for one and the save request takes the queued
    // Fresh.vxo.
    files.queue(dir / "Fresh.vxo");
    EXPECT_TRUE(frame.close());
    const auto& e = prompts.entries();
    ASSERT_GE(e.size(), 2u);
    EXPECT_EQ(e[0].text, "Do You Want to SAVE Your Work before Exiting?");
    EXPECT_EQ(e[1].text, "Please Identify the Sequence Name");
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].kind, FileRequest::Kind::Save);
    EXPECT_EQ(session.document().sequencePath, (dir / "Fresh.vxo").string());
    EXPECT_FALSE(frame.store().isOpen());
}

TEST_F(FileCommandsTest, NoAudioRunsNewSequenceFirstAndTheCloseSavesIt) {
    CMainFrame frame(session, &files);
    frame.show();
    // With no sequence open, No Audio first runs New Sequence, which takes the queued path; the
    // dialog then sets two seconds of silence.
    files.queue(dir / "Quiet.vxo");
    whenModal<NoAudioDialog>([](NoAudioDialog& d) {
        d.seconds->setValue(2);
        d.accept();
    });
    frame.action("No Audio used in this Sequence")->trigger();
    ASSERT_TRUE(session.document().songPresent);
    // With the silent track in place, the song counts as present, so the No Audio entry is
    // disabled.
    EXPECT_EQ(session.document().NoAudioUsed, 1);
    EXPECT_FALSE(frame.action("No Audio used in this Sequence")->isEnabled());
    EXPECT_FALSE(fs::exists(dir / "Quiet.vxo")); // nothing is saved until asked

    // Quarter speed gives a play speed of 25 and changes the speed label to match.
    frame.action("Play 1/4 Speed")->trigger();
    EXPECT_EQ(frame.playSpeed(), 25);
    EXPECT_EQ(frame.findChild<QLabel*>("SpeedText")->text(), "1/4 Speed");

    EXPECT_TRUE(frame.close()); // answers Yes to the save question
    EXPECT_TRUE(asked("Do You Want to SAVE Your Work before Exiting?"));
    // The save made while closing writes the sequence to the path chosen when it was created.
    EXPECT_TRUE(fs::exists(dir / "Quiet.vxo"));
}

} // namespace
} // namespace vxo
