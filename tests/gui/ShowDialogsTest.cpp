/*
 * Drives the show editing dialogs offscreen with scripted prompts and a scripted export-file
 * picker: the play list editor, the export file list, the weekly schedule grid, the event and time
 * pickers, the trigger manager, the video start and player test dialogs, and their menu entries.
 * The fixture's picker hands out `answers` front first, so a test fills `answers` just before the
 * call that opens the picker. Most tests first check the refusal message for incomplete input,
 * then complete the input and check what was saved or returned.
 */
#include "FrameFixture.h"
#include "show/PlayerDialogs.h"
#include "show/ShowDialogs.h"
#include "show/ShowNetwork.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace vxo {
namespace {

// Each test gets a fresh temporary home. The dialogs under test save and list their files in its
// ExportIFiles folder.
struct ShowDialogsTest : ::testing::Test {
    test::TempDir home;
    ScriptedPrompts prompts;
    std::vector<std::string> answers; // what the export file picker answers, in turn
    // Returns and removes the first queued answer and ignores the mode. When the queue is empty it
    // returns nullopt, which the dialogs receive as a cancelled pick.
    ExportFilePicker pick = [this](SelectExportFile::Mode) -> std::optional<std::string> {
        if (answers.empty())
            return std::nullopt;
        auto a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    // Created up front because the play list is saved into home/ExportIFiles (checked at 47) and
    // the picker test writes its files there.
    ShowDialogsTest() { std::filesystem::create_directories(home / "ExportIFiles"); }
};

TEST_F(ShowDialogsTest, PlayListEditorSavesAndModifiesAList) {
    // The last argument answers the RDS folder request with "/srv/rds". That value is saved with
    // the list and read back at 55.
    PlayListDialog d(home.path(), prompts, pick, [] { return std::optional<std::string>("/srv/rds"); });
    // Accepting with no name is refused with a prompt, before anything is saved.
    d.accept();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Play List Name Identified"});
    // The file picked next becomes the song added at 42, with the delay of 20. The reloaded list
    // shows it as "Carol.vxoIdata, 20 Delay".
    answers = {"Carol.vxoIdata"};
    d.selectExportFile();
    d.delayField()->setValue(20);
    d.addSong();
    d.chooseRdsFolder();
    d.nameField()->setText("Xmas");
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(std::filesystem::exists(home / "ExportIFiles" / "Xmas.vxoPL"));

    // This dialog gets no RDS chooser. It takes the folder from the saved file that the picker
    // names at 50.
    PlayListDialog again(home.path(), prompts, pick, {});
    answers = {"Xmas.vxoPL"};
    again.loadExisting();
    EXPECT_EQ(again.nameField()->text(), "Xmas");
    ASSERT_EQ(again.songs()->count(), 1);
    EXPECT_EQ(again.songs()->item(0)->text(), "Carol.vxoIdata, 20 Delay");
    EXPECT_EQ(again.model().rdsFolder, "/srv/rds");
    // The delay field refuses values outside its range before any button acts.
    again.delayField()->setValue(601);
    // setValue(601) is clamped to the field's maximum of 600.
    EXPECT_EQ(again.delayField()->value(), 600);
}

TEST_F(ShowDialogsTest, PickerNeedsASelection) {
    // The files are empty and B is written first, yet the list shows A at row 0, so the names are
    // sorted.
    std::ofstream(home / "ExportIFiles" / "B.vxoPL") << "";
    std::ofstream(home / "ExportIFiles" / "A.vxoPL") << "";
    SelectExportFileDialog d(home / "ExportIFiles", SelectExportFile::Mode::PlayList, prompts);
    ASSERT_EQ(d.list()->count(), 2);
    EXPECT_EQ(d.list()->item(0)->text(), "A.vxoPL");
    d.accept();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});
    d.list()->item(1)->setSelected(true);
    d.accept();
    EXPECT_EQ(d.chosen(), "B.vxoPL");
}

TEST_F(ShowDialogsTest, ScheduleGridEditsCopiesAndSaves) {
    // The times are seconds from midnight: 64800 and 72000 render as 6:00:00 PM and 8:00:00 PM at
    // 79. The callback answers every cell edit with `next`.
    std::optional<ScheduleEvent> next = ScheduleEvent{64800, 72000, "Xmas.vxoPL", 0, 0};
    ShowScheduleDialog d(home.path(), prompts, pick, [&](const ScheduleEvent&) { return next; });
    EXPECT_EQ(d.grid()->horizontalHeaderItem(0)->text(), "Sunday");
    d.leftClick(2, 1);
    EXPECT_EQ(d.grid()->item(2, 1)->text(), "Xmas.vxoPL\nStart: 6:00:00 PM\nEnd: 8:00:00 PM\nRepeat PlayList");
    // A right click on a filled cell and then on another cell copies the event, so row 0, column 6
    // gets the same text.
    d.rightClick(2, 1);
    d.rightClick(0, 6);
    EXPECT_EQ(d.grid()->item(0, 6)->text(), d.grid()->item(2, 1)->text());
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Reopened without a callback, the grid is read back from what accept saved under home. The
    // copied cell is kept and untouched cells stay blank.
    ShowScheduleDialog reopened(home.path(), prompts, pick);
    EXPECT_EQ(reopened.grid()->item(0, 6)->text(), d.grid()->item(2, 1)->text());
    EXPECT_EQ(reopened.grid()->item(0, 0)->text(), "");
}

TEST_F(ShowDialogsTest, EventDialogAndTimePicker) {
    std::vector<std::uint32_t> times = {64800};
    // The time callback hands out queued times front first. selectStart takes 64800, and because
    // the queue is then empty, accept is refused.
    ShowEventDialog d(ScheduleEvent{}, prompts, pick, [&](std::uint32_t) -> std::optional<std::uint32_t> {
        if (times.empty())
            return std::nullopt;
        auto t = times.front();
        times.erase(times.begin());
        return t;
    });
    answers = {"Xmas.vxoPL"};
    d.selectPlayList();
    d.selectStart();
    d.accept();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Not All of the Data has been Acquired"});
    // Refilling the queue lets selectEnd take 72000, after which the event is complete and accept
    // yields it.
    times = {72000};
    d.selectEnd();
    d.accept();
    ASSERT_TRUE(d.result());
    EXPECT_EQ(*d.result(), (ScheduleEvent{64800, 72000, "Xmas.vxoPL", 0, 0}));

    // 86399 is the last second of the day, so the dialog opens with BeforeMidnight checked.
    SelectTimeDialog t(86399);
    EXPECT_TRUE(t.specialButton(SelectTime::Special::BeforeMidnight)->isChecked());
    // Hour 0 with PM gives 43200, which is 12 × 3600. Picking an hour clears the special choice.
    t.hourButton(0)->click();
    t.pmButton()->click();
    EXPECT_FALSE(t.specialButton(SelectTime::Special::BeforeMidnight)->isChecked());
    EXPECT_EQ(t.result(), 43200u);
    // A special choice clears the hour and the PM button, and AfterMidnight yields 1.
    t.specialButton(SelectTime::Special::AfterMidnight)->click();
    EXPECT_FALSE(t.hourButton(0)->isChecked());
    EXPECT_FALSE(t.pmButton()->isChecked());
    EXPECT_EQ(t.result(), 1u);
}

TEST_F(ShowDialogsTest, TriggerGridHidesOtherModesRowsAndChecksOnOk) {
    TriggerList list;
    TriggerEvent exe;
    exe.key = 11;
    exe.eventName = "Lights";
    exe.file = "/opt/run";
    TriggerEvent player;
    player.key = 22;
    player.eventName = "Video";
    player.file = "v.mp4";
    player.playerId = 3;
    list.append(exe);
    list.append(player);
    ScriptedFileChooser files;
    GuidKey next = 100;
    // In Player mode for key 22, only player triggers show. Row 0, the execute trigger, is hidden.
    // The key generator hands out 100, 101 and so on.
    TriggerManagementDialog d(list, TriggerManagement::Mode::Player, 22, prompts, files, [&] { return next++; },
                              home.path());
    EXPECT_TRUE(d.grid()->isRowHidden(0));
    EXPECT_FALSE(d.grid()->isRowHidden(1));
    // The hidden execute row shows 1000 in the PlayerId column, while its stored playerId is 0
    // again after saving (153).
    EXPECT_EQ(d.grid()->item(0, TriggerManagementDialog::PlayerId)->text(), "1000");
    // The new row 2 has no name, so accept is refused.
    d.addNew();
    d.accept();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Event Name or Executable File is Missing"});
    d.grid()->item(2, TriggerManagementDialog::Name)->setText("Stop all");
    d.grid()->item(2, TriggerManagementDialog::PlayerId)->setText("100");
    d.grid()->item(2, TriggerManagementDialog::PlayerStop)->setCheckState(Qt::Checked);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // output() gives back the key the dialog was opened for. The saved list then has three
    // triggers, with the generated key 100 at index 0.
    EXPECT_EQ(d.output(), GuidKey{22});
    ASSERT_EQ(list.triggers().size(), 3u);
    EXPECT_EQ(list.triggers()[0].key, GuidKey{100});
    EXPECT_EQ(list.triggers()[2].playerId, 0u); // the execute trigger's 1000 goes back to 0
}

TEST_F(ShowDialogsTest, VideoStartsAndPlayerTest) {
    VideoStartData videos;
    std::uint32_t load = 0, play = 0;
    VideoStartShowDialog d(videos, load, play);
    d.grid()->item(1, 1)->setText("intro.mp4");
    // Per the checks, grid row 1 maps to player 2 and row 2 to player 3. Player 3's "a.mp" is not
    // kept.
    d.grid()->item(2, 1)->setText("a.mp");
    d.loadDelay()->setValue(250);
    d.accept();
    EXPECT_TRUE(d.modified());
    EXPECT_EQ(videos.forPlayer(2), "intro.mp4");
    EXPECT_EQ(videos.forPlayer(3), "");
    EXPECT_EQ(load, 250u);

    FixedClock clock;
    NetworkLog log(home.path(), clock);
    PlayerAddressTable players;
    players.set(4, "127.0.0.1");
    // The messenger logs through `log` and addresses players from the table, which here holds only
    // player 4.
    PlayerMessenger messenger(log, players, {}, "127.0.0.1");
    TestPlayerDialog t(players, messenger);
    ASSERT_EQ(t.list()->count(), 1);
    EXPECT_EQ(t.list()->item(0)->text(), "Player 4 @ 127.0.0.1");
    t.videoField()->setText("clip.mp4");
    // press returns false because no row of the player list is selected.
    EXPECT_FALSE(t.press(TestPlayer::Button::Stop)); // no row selected
}

using ShowMenuTest = test::FrameFixture;

TEST_F(ShowMenuTest, ShowEditorsAreOnTheMenuAndQuietInShowMode) {
    CMainFrame frame(session, &files);
    for (const char* entry : {"Create a Play List", "Modify Existing Play List", "Create/Modify Show Schedule",
                              "Test VXO Player", "Manage Start of Sequence Video Player Trigger"})
        EXPECT_TRUE(frame.action(entry)->isEnabled()) << entry;
    // With show mode set, the schedule entry returns without opening its modal dialog. The test
    // passes by not blocking.
    session.flags().showMode = true;
    frame.action("Create/Modify Show Schedule")->trigger(); // would block on a modal dialog otherwise
    SUCCEED();
}

} // namespace
} // namespace vxo
