/*
 * Tests the channel manager dialog against a session whose home folder lives in a temporary
 * directory. Each test adds channels through the session or through the dialog's own fields and
 * buttons, then works the grid and checks three things: the cells, the messages the scripted
 * prompts recorded, and what saving writes back to the session. Buttons are found by their caption
 * and fields by object name. Choosers are answered through whenModal, and the control kind by
 * replacing chooseControlKind.
 */
#include "channels/ManagerChannels.h"
#include "Modal.h"
#include "channels/SelectDimmingCurve.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <fstream>
#include <gtest/gtest.h>

namespace vxo {
namespace {

// Returns the first push button whose caption matches exactly, or null if there is none, so a
// changed caption makes the caller's click go through a null pointer.
QPushButton* button(QDialog& d, const QString& text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class ManagerChannelsDialog : public ::testing::Test {
protected:
    // Declared before session, because members are built in declaration order and the session's
    // home is made under this directory.
    test::TempDir dir;
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};

    void SetUp() override {
        // The array size is set before the home folders are made, and the test stops here if those
        // folders cannot be created.
        session.document().h_SizeOfDataArrayForAudioAndOutput = 20;
        ASSERT_TRUE(session.createHomeFolders());
    }
    // Each call takes a fresh key from the session and returns the added channel, so a test can
    // set more fields such as its dimming curve.
    RawChan& channel(const char* name, std::uint16_t universe) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.controller = universe;
        return *session.addChannel(s);
    }
    static QString text(ManagerChannels& d, int row, int column) {
        return d.grid()->item(row, column)->text();
    }
};

// Adding 3 from channel 10 names the first row "1CH00010" and moves the start field on to 13.
// Renaming all three with "Arch (7)" numbers them 7, 8 and 9, so row 2 reads "Arch 00009".
TEST_F(ManagerChannelsDialog, AddRenameControlAndSave) {
    ManagerChannels dialog(session);
    dialog.findChild<QLineEdit*>("NumberToAdd")->setText("3");
    dialog.findChild<QLineEdit*>("StartingChannel")->setText("10");
    button(dialog, "Add")->click();
    EXPECT_EQ(dialog.grid()->rowCount(), 3);
    EXPECT_EQ(dialog.grid()->item(0, ManagerChannels::ColName)->text(), "1CH00010");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("StartingChannel")->text(), "13");

    dialog.grid()->selectAll();
    dialog.findChild<QLineEdit*>("RenameText")->setText("Arch (7)");
    button(dialog, "Rename Selected Channels")->click();
    EXPECT_EQ(dialog.grid()->item(2, ManagerChannels::ColName)->text(), "Arch 00009");

    // Replacing the kind chooser keeps a modal dialog from opening. The control channel takes row
    // 3 with universe 64000, and that cell is locked.
    dialog.chooseControlKind = [] {
        return std::optional(kTrigger);
    };
    button(dialog, "Add Control Channel")->click();
    EXPECT_EQ(dialog.grid()->item(3, ManagerChannels::ColUniverse)->text(), "64000");
    EXPECT_FALSE(dialog.grid()->item(3, ManagerChannels::ColUniverse)->flags() & Qt::ItemIsEditable);

    dialog.grid()->item(0, ManagerChannels::ColChannel)->setText("42"); // typed in the grid
    button(dialog, "Save All Changes")->click();
    ASSERT_EQ(session.channels().size(), 4u);
    EXPECT_EQ(session.channels()[0].name, "Arch 00007");
    EXPECT_EQ(session.channels()[0].controllerChannel, 42);
    EXPECT_EQ(session.channels()[3].h_SpecialChannel, kTrigger);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A result of -1 shows whether reject() closed the dialog. The queued "No" keeps it open, and the
// session never gets the added row.
TEST_F(ManagerChannelsDialog, CancelAsksAndKeepsTheTable) {
    ManagerChannels dialog(session);
    button(dialog, "Add")->click();
    prompts.queueAnswer(Answer::No);
    dialog.setResult(-1);
    dialog.reject(); // "No": the dialog stays open
    EXPECT_EQ(dialog.result(), -1);
    dialog.reject();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(session.channels().empty());
    EXPECT_EQ(prompts.entries().back().text, std::string(kCancelQuestion));
}

// Sorting by universe puts A first. The corner button brings back the order the channels were
// added in (C, A, B) and selects no rows.
TEST_F(ManagerChannelsDialog, CornerRestoresTheOrderAfterASort) {
    for (auto [name, universe] : {std::pair{"C", 3}, {"A", 1}, {"B", 2}})
        channel(name, static_cast<std::uint16_t>(universe));
    ManagerChannels d(session);
    Q_EMIT d.grid()->horizontalHeader()->sectionClicked(ManagerChannels::ColUniverse);
    EXPECT_EQ(text(d, 0, ManagerChannels::ColName), "A");
    d.grid()->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)->click();
    EXPECT_EQ(text(d, 0, ManagerChannels::ColName), "C");
    EXPECT_EQ(text(d, 2, ManagerChannels::ColName), "B");
    EXPECT_TRUE(d.selectedRows().empty()); // the corner sorts instead of selecting every row
}

// Out-of-range input such as 70000 for a universe or 300 for a DMX group is refused with the
// field's range message, and the cell keeps its old value.
TEST_F(ManagerChannelsDialog, RefusedNumbersKeepTheOldValueAndLocksFollowTheKind) {
    channel("A", 1);
    ChannelSpec plane;
    plane.key = session.newKey();
    plane.name = "Matrix";
    plane.segment = 1;
    plane.rgb = 1;
    session.addChannel(plane)->pixelPlane = 1;
    ManagerChannels d(session);
    d.chooseControlKind = [] {
        return std::optional(kTrigger);
    };
    button(d, "Add Control Channel")->click();

    d.grid()->item(0, ManagerChannels::ColUniverse)->setText("70000");
    EXPECT_EQ(text(d, 0, ManagerChannels::ColUniverse), "1");
    EXPECT_EQ(prompts.messages().back(), rangeMessage(NumberField::Universe));
    d.findChild<QLineEdit*>("MultiDmxValue")->setText("300");
    d.grid()->selectAll();
    button(d, "Multiple DMX Group")->click();
    EXPECT_EQ(prompts.messages().back(), rangeMessage(NumberField::MultiDmxGroup));
    EXPECT_EQ(text(d, 0, ManagerChannels::ColMultiDmx), "0");

    const auto editable = [&](int row, int column) {
        return bool(d.grid()->item(row, column)->flags() & Qt::ItemIsEditable);
    };
    EXPECT_FALSE(editable(1, ManagerChannels::ColChannel)); // pixel plane
    EXPECT_TRUE(editable(2, ManagerChannels::ColChannel));  // trigger
    EXPECT_FALSE(editable(2, ManagerChannels::ColUniverse));
    EXPECT_EQ(d.grid()->item(1, ManagerChannels::ColSegment)->checkState(), Qt::Checked);
    EXPECT_EQ(d.grid()->item(0, ManagerChannels::ColSegment)->checkState(), Qt::Unchecked);
}

TEST_F(ManagerChannelsDialog, CurveCellPicksFromTheChooserAndShowsMissingFiles) {
    // The file is written into DimmingCurves so that the curve of "Kept" is found, while the
    // missing Gone.vxoDC marks the cell of "Lost" with a background brush.
    std::ofstream(session.homeSubfolder("DimmingCurves") / "Warm.vxoDC") << "x";
    channel("Kept", 1).h_DimmingCurve = "Warm.vxoDC";
    channel("Lost", 1).h_DimmingCurve = "Gone.vxoDC";
    ManagerChannels d(session);
    const auto marked = [&](int row) {
        return d.grid()->item(row, ManagerChannels::ColCurve)->background().style() != Qt::NoBrush;
    };
    EXPECT_FALSE(marked(0));
    EXPECT_TRUE(marked(1));

    QStringList listed;
    test::whenModal<SelectDimmingCurve>([&](SelectDimmingCurve& chooser) {
        for (int i = 0; i < chooser.list()->count(); ++i)
            listed << chooser.list()->item(i)->text();
        // Accepting with nothing selected brings up "No Selection Made" and leaves the chooser
        // open. Picking row 0, "None", then clears the mark.
        chooser.accept(); // nothing chosen: it stays open
        chooser.list()->item(0)->setSelected(true);
        chooser.accept();
    });
    Q_EMIT d.grid()->cellClicked(1, ManagerChannels::ColCurve);
    EXPECT_EQ(listed, (QStringList{"None", "Warm.vxoDC"}));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});
    EXPECT_EQ(text(d, 1, ManagerChannels::ColCurve), "None");
    EXPECT_FALSE(marked(1));
}

} // namespace
} // namespace vxo
