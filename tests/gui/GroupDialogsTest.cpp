/*
 * Exercises the channel group dialogs without a main window. Each test builds a model over the
 * Session, builds a dialog over that model, drives its widgets or methods, and then checks the
 * session, the store or the messages that ScriptedPrompts collected. The fixture opens an
 * EffectStore in a temporary folder before each test and closes it afterwards. SetUp also sets the
 * document's data array size to 20 before any channel is added.
 */
#include "channels/GroupDialogs.h"
#include "channels/ChannelServiceDialogs.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace vxo {
namespace {

class GroupDialogsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    // Declared after dir, clock and prompts because members are built in declaration order, and
    // the session is built from all three.
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    GridRows grid;

    void SetUp() override {
        // ASSERT inside SetUp ends the test at once if the store cannot open, so no test body runs
        // against a closed store.
        ASSERT_TRUE(store.open(dir.path(), "Seq"));
        session.document().h_SizeOfDataArrayForAudioAndOutput = 20;
    }
    void TearDown() override { store.close(); }

    // Adds a channel with a fresh key, the given name and the given lighting segment (0 unless
    // stated), and returns the session's own copy of it.
    RawChan& channel(const std::string& name, std::uint8_t lighting = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.lightingSegment = lighting;
        return *session.addChannel(s);
    }
    // The template keyword is needed because findChild is called on an object whose type depends
    // on D.
    template <typename D> QPushButton* button(D& d, const char* name) {
        return d.template findChild<QPushButton*>(name);
    }
};

TEST_F(GroupDialogsTest, ChooserNeedsAChoiceAndDeletes) {
    for (const char* n : {"Front", "Back"})
        session.tables().groups.emplace_back().name = n;
    // A chooser opened with the title for picking a group to use must hide its New button.
    GroupChooserModel use(session, GroupKind::DisplayGroup, kChooseGroupToUseTitle);
    GroupChooserDialog hidden(use, store, grid, progress);
    EXPECT_FALSE(button(hidden, "New")->isVisibleTo(&hidden));

    GroupChooserModel model(session, GroupKind::DisplayGroup, kChooseGroupTitle);
    GroupChooserDialog d(model, store, grid, progress);
    EXPECT_EQ(d.findChild<QLineEdit*>("Title")->text(), "Select Displayable Work Group");
    ASSERT_EQ(d.list()->count(), 2);
    // Accepting with no current row is refused with a message, and the result stays Rejected.
    d.accept();
    EXPECT_EQ(prompts.messages().back(), "No Selection Made");
    EXPECT_EQ(d.result(), QDialog::Rejected);
    d.list()->setCurrentRow(0);
    // Delete removes the current row, Front, so row 0 is then Back.
    button(d, "Delete")->click();
    ASSERT_EQ(d.list()->count(), 1);
    d.list()->setCurrentRow(0);
    d.accept();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(model.chosen()->name, "Back");
}

TEST_F(GroupDialogsTest, SelectChannelsSavesCheckedRowsByOrder) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    channel("C");
    SelectChannelsModel model(session, GroupKind::DisplayGroup);
    SelectChannelsDialog d(model);
    QTableWidget* t = d.table();
    ASSERT_EQ(t->rowCount(), 3);
    // Selects rows 0 and 1 (channels A and B) across every column before Check is clicked.
    t->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, t->columnCount() - 1), true);
    button(d, "Check")->click();
    t->item(0, 5)->setText("9"); // A after B
    button(d, "Save Changes")->click();
    EXPECT_EQ(prompts.messages().back(), "Group Name is Missing");
    d.findChild<QLineEdit*>("Name")->setText("Yard");
    button(d, "Save Changes")->click();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // C was never checked, so only A and B are saved, in the order that column 5 gives them.
    EXPECT_EQ(findGroup(session, "Yard")->channels(), (std::vector<GuidKey>{b.key, a.key}));
}

TEST_F(GroupDialogsTest, RgbConversionByClicks) {
    for (const char* n : {"R", "G", "B"}) {
        RawChan& c = channel(n);
        EffectData e = session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Length = 2;
        e.E_LevelValue = 100;
        ASSERT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(0, e.E_Guid);
    }
    RgbConversionModel model(session);
    RgbConversionDialog d(model, store, progress);
    // Each pass makes two clickCell calls. The second call walks columns 2, 3 and 4 of row 0, so
    // after three passes column 4 of row 0 shows B.
    for (int c = 0; c < 3; ++c) {
        d.clickCell(c, 0, false);
        d.clickCell(0, 2 + c, false);
    }
    EXPECT_EQ(d.table()->item(0, 4)->text(), "B");
    // Column 2 of row 0 was filled by the first pass, so a second click there is refused.
    d.clickCell(0, 2, false);
    EXPECT_EQ(prompts.messages().back(), "This Cell already has a Channel Identified - Request denied");
    d.table()->item(0, 5)->setText("Tree");
    d.accept();
    // All three source channels hold level 100 over cells 0 and 1, so the new channel's colour at
    // cell 1 is expected to be full white.
    EXPECT_EQ(d.converted(), 1);
    EXPECT_EQ(prompts.messages().back(), "Completed 1 RGB Conversions");
    ASSERT_NE(session.channels().findByName("Tree"), nullptr);
    EXPECT_EQ(session.channels().findByName("Tree")->colors[1], 0xFFFFFFu);
}

TEST_F(GroupDialogsTest, StickyAndMasterLighting) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    StickyChannelsModel sticky(session);
    StickyChannelsDialog s(sticky);
    // Row 1 (B) gets order 1 and row 0 (A) gets order 2, so B comes first; the unused third slot
    // stays 0.
    s.table()->item(1, 1)->setText("1");
    s.table()->item(0, 1)->setText("2");
    s.accept();
    EXPECT_EQ(session.tables().sticky, (std::array<GuidKey, 3>{b.key, a.key, 0}));

    // Giving this channel lighting segment 1 is what makes it the single row the master lighting
    // table starts with.
    channel("Master Lighting Control", 1);
    MasterLightingModel model(session);
    MasterLightingDialog d(model, store, progress);
    ASSERT_EQ(d.table()->rowCount(), 1);
    button(d, "Add New Lighting Channel")->click();
    ASSERT_EQ(d.table()->rowCount(), 2);
    // editMembers runs the chooser modally and blocks. A zero-delay timer fires inside that modal
    // loop, so the lambda can reach the chooser as the active modal widget and close it.
    QTimer::singleShot(0, [] {
        auto* chooser = qobject_cast<LightingChannelsDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(chooser, nullptr);
        chooser->table()->item(1, 4)->setCheckState(Qt::Checked);
        chooser->accept();
    });
    d.editMembers(1);
    EXPECT_EQ(d.table()->item(1, 2)->text(), "1");
    d.table()->item(1, 1)->setText("Porch");
    d.accept();
    const RawChan* porch = session.channels().findByName("Porch");
    ASSERT_NE(porch, nullptr);
    EXPECT_EQ(porch->members.slots(), (std::vector<GuidKey>{b.key}));
}

} // namespace
} // namespace vxo
