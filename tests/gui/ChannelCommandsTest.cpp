#include "audio/AudioPane.h"
#include "frame/CMainFrame.h"
#include "channels/ChannelServiceDialogs.h"
#include "FrameFixture.h"
#include "channels/GroupDialogs.h"
#include "Modal.h"
#include "audio/SongFiles.h"
#include "editor/Renderer.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <gtest/gtest.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;
using test::whenModal;

// The Manage Channels menu driven as a user would: each dialog answered once it is up.
class ChannelCommandsTest : public test::FrameFixture {
protected:
    GuidKey key(const char* name) { return session.channels().findByName(name)->key; }
    // Checks Work on the given rows of a member grid and saves it under name.
    static void pickAndSave(SelectChannelsDialog& d, std::initializer_list<int> rows, const char* name) {
        QTableWidget* t = d.table();
        for (int r : rows)
            t->setRangeSelected(QTableWidgetSelectionRange(r, 0, r, t->columnCount() - 1), true);
        d.findChild<QPushButton*>("Check")->click();
        d.findChild<QLineEdit*>("Name")->setText(name);
        d.findChild<QPushButton*>("Save Changes")->click();
    }
};

TEST_F(ChannelCommandsTest, DisplayGroupIsMadeThenChosenForTheGrid) {
    const fs::path path = makeSequence({"A", "B", "C"});
    CMainFrame frame(session, &files);
    EXPECT_FALSE(frame.action("Manage Segment Channels")->isEnabled());
    openInFrame(frame, path);
    EXPECT_TRUE(frame.action("Manage Segment Channels")->isEnabled());

    frame.action("Select Display Group To Work On")->trigger();
    EXPECT_EQ(prompts.messages().back(), "You have Not Created a Viewable Group Yet");

    // No group yet: straight to the member grid; after New the active group stays unset.
    whenModal<SelectChannelsDialog>([&](SelectChannelsDialog& d) { pickAndSave(d, {0, 2}, "Yard"); });
    frame.action("Select Channels and Assign to Display Group")->trigger();
    ASSERT_NE(findGroup(session, "Yard"), nullptr);
    EXPECT_EQ(session.document().h_WhichViewableWorkGroupIsActive, "");
    EXPECT_TRUE(frame.gridRows().rows.empty());

    whenModal<GroupChooserDialog>([](GroupChooserDialog& d) {
        d.list()->setCurrentRow(0);
        d.accept();
    });
    frame.action("Select Display Group To Work On")->trigger();
    EXPECT_EQ(session.document().h_WhichViewableWorkGroupIsActive, "Yard");
    EXPECT_EQ(frame.gridRows().rows, (std::vector<GuidKey>{key("A"), key("C")}));
    EXPECT_EQ(frame.findChild<QLabel*>("Pane103")->text(), "Work Group: Yard");

    // Editing the chosen group keeps it active and shows its new rows: an added channel comes
    // after the members already there.
    whenModal<GroupChooserDialog>([](GroupChooserDialog& d) {
        d.list()->setCurrentRow(0);
        d.accept();
    });
    whenModal<SelectChannelsDialog>([&](SelectChannelsDialog& d) {
        ASSERT_EQ(d.table()->rowCount(), 2); // the members only, until the list is widened
        d.findChild<QPushButton*>("Modify List")->click();
        pickAndSave(d, {1}, "ignored");
    });
    frame.action("Select Channels and Assign to Display Group")->trigger();
    EXPECT_EQ(frame.gridRows().rows, (std::vector<GuidKey>{key("A"), key("C"), key("B")}));
}

TEST_F(ChannelCommandsTest, NewSegmentParentFromTheMenu) {
    const fs::path path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    whenModal<GroupChooserDialog>([](GroupChooserDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Select Segment Channel");
        EXPECT_EQ(d.list()->count(), 0);
        d.findChild<QPushButton*>("New")->click();
    });
    whenModal<SelectChannelsDialog>([&](SelectChannelsDialog& d) { pickAndSave(d, {0, 1}, "Arch"); });
    frame.action("Manage Segment Channels")->trigger();
    const RawChan* arch = session.channels().findByName("Arch");
    ASSERT_NE(arch, nullptr);
    EXPECT_NE(arch->h_SegmentChannel, 0);
    EXPECT_EQ(arch->members.memberCount(), 2u);
}

TEST_F(ChannelCommandsTest, RgbConversionSavesAndClosesTheProgram) {
    const fs::path path = makeSequence({"R", "G", "B"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    whenModal<RgbConversionDialog>([](RgbConversionDialog& d) {
        for (int c = 0; c < 3; ++c) {
            d.clickCell(c, 0, false);
            d.clickCell(0, 2 + c, false);
        }
        d.table()->item(0, 5)->setText("Tree");
        d.accept();
    });
    frame.action("Auto Convert Channels to RGB")->trigger();
    const auto& said = prompts.messages();
    EXPECT_NE(std::find(said.begin(), said.end(),
                        "We Must Shut Down to Properly Utilize the Newly Created RGB Channels"),
              said.end());
    EXPECT_FALSE(session.flags().modified);
    EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 0);

    // The saved file has the new RGB channel.
    test::App again(dir / "home");
    ASSERT_TRUE(openSequence(again.session, again.store, again.progress, path.string()));
    const RawChan* tree = again.session.channels().findByName("Tree");
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(tree->h_RGB, 0);
}

TEST_F(ChannelCommandsTest, StickyChannelsShowInTheAudioPaneInsteadOfTheWaveform) {
    const fs::path path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    session.tables().sticky = {key("B"), 0, 0};
    Audio* pane = frame.audioPane();
    pane->setFixedSize(200, 100);
    pane->setFirstVisibleCell(0, 20);
    QAction* show = frame.action("Show Sticky Channels");
    ASSERT_TRUE(show->isEnabled());
    show->trigger();
    EXPECT_TRUE(pane->stickyShown());
    const QImage shown = pane->grab().toImage();
    // B is white (drawn black) at 100 over its first four cells, dark after them.
    EXPECT_EQ(shown.pixelColor(30, 90), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(110, 90), QColor(Qt::white));
    show->trigger();
    EXPECT_FALSE(pane->stickyShown());
}

} // namespace
} // namespace vxo
