#include "CMainFrame.h"
#include "ChannelPane.h"
#include "EditingDialogs.h"
#include "EffectDialogs.h"
#include "EffectOperations.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "MyRightView.h"
#include "model/ChannelTable.h"
#include "support/StoreDigest.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::whenModal;

QLineEdit* field(QWidget& w, const char* name) {
    return w.findChild<QLineEdit*>(name);
}

TEST(EditingDialogs, TemplateEditorChecksRowsAndWritesTheGroup) {
    TemplateTable table;
    FixedClock clock{{2020, 1, 1, 0, 0, 0}};
    KeyGenerator keys(clock);
    ScriptedPrompts prompts;
    TemplateEditorModel model(table);
    TemplateEditorDialog dialog(model, table, keys, prompts);
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("Save As New Effect")->isVisibleTo(&dialog)); // adding
    field(dialog, "Name")->setText("Twinkle");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), kNoEffectRows);
    dialog.addRow();
    dialog.addRow();
    QTableWidget* grid = dialog.grid();
    EXPECT_EQ(grid->item(1, TemplateEditorDialog::ReOrder)->text(), "2");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), "Effect Length of 0 - Row 1 is invalid");
    grid->item(0, TemplateEditorDialog::Length)->setText("3");
    grid->item(1, TemplateEditorDialog::Length)->setText("2");
    dialog.accept();
    EXPECT_EQ(prompts.messages().back(), kTypesStillNone);
    dialog.setType(0, "Level");
    grid->item(0, TemplateEditorDialog::Level)->setText("80");
    dialog.setType(1, "Ramp_Down");
    grid->item(1, TemplateEditorDialog::Start)->setText("100");
    prompts.queueAnswer(Answer::No);
    dialog.removeRow(1); // asked, and kept
    EXPECT_EQ(grid->rowCount(), 2);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(groupNames(table), std::vector<std::string>{"Twinkle"});
    EXPECT_EQ(chainLength(table, *findGroupSlot(table, "Twinkle")), 5u);
}

TEST(EditingDialogs, ExecutionDialogRefusesBadSettingsAndRemembersGoodOnes) {
    ScriptedPrompts prompts;
    ExecutionSettings settings;
    settings.groupName = "Five";
    {
        ExecutionDialog dialog(settings, 5, 25, 3, prompts);
        EXPECT_EQ(field(dialog, "SelectionX")->text(), "25");
        dialog.findChild<QRadioButton*>("Period")->setChecked(true);
        field(dialog, "PeriodUnits")->setText("4");
        dialog.accept();
        EXPECT_EQ(prompts.messages().back(), kPeriodTooSmall);
        EXPECT_FALSE(settings.confirmed);
        field(dialog, "PeriodUnits")->setText("8");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_TRUE(settings.confirmed);
    EXPECT_EQ(settings.mode, ExecutionSettings::Period);
    EXPECT_EQ(settings.period, 8u);
    ExecutionDialog longer(settings, 30, 25, 3, prompts); // the group is longer than the box
    EXPECT_TRUE(longer.findChild<QCheckBox*>("Single Effect Only")->isChecked());
}

TEST(EditingDialogs, ChooserNeedsAChoiceAndToolBarStartsRed) {
    TemplateTable table;
    TemplateElement e;
    e.h_Name = "Only";
    e.h_Guid = 5;
    e.h_Length = 1;
    table.append(e);
    ScriptedPrompts prompts;
    TemplateChooserDialog chooser(table, prompts);
    chooser.accept();
    EXPECT_EQ(prompts.messages().back(), "No Selection Made");
    auto* list = chooser.findChild<QListWidget*>("Templates");
    list->setCurrentRow(0);
    chooser.accept();
    EXPECT_EQ(chooser.chosen(), "Only");

    VxoToolBar bar;
    EXPECT_EQ(bar.windowTitle(), "VXO Tool Bar");
    for (const char* b : {"EffectColor", "VerticalStart", "VerticalEnd", "HorizontalStart", "HorizontalEnd"})
        EXPECT_EQ(bar.color(b), 0x0000FFu) << b;
    bar.setColor("VerticalEnd", 0xFF0000);
    QSignalSpy spy(&bar, &VxoToolBar::chaseVertical);
    bar.findChild<QPushButton*>("Chase RGB Vertical")->click();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toUInt(), 0x0000FFu);
    EXPECT_EQ(spy.at(0).at(1).toUInt(), 0xFF0000u);
}

class EditingFrameTest : public test::FrameFixture {};

TEST_F(EditingFrameTest, MenuItemsFollowTheClickAndUndoRestoresThePaste) {
    const auto path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    // The rows the grid shows.
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    rows = {session.channels().findByName("A")->key, session.channels().findByName("B")->key};
    EffectOperations& ops = frame.editing();

    GridTarget click;
    click.row = 0;
    click.cell = 1;
    std::unique_ptr<QMenu> menu(ops.contextMenu(click, &frame));
    auto enabled = [&](std::string_view text) {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))
                return a->isEnabled();
        ADD_FAILURE() << "no item " << text;
        return false;
    };
    EXPECT_EQ(menu->title(), "Effect Operations");
    EXPECT_TRUE(enabled(kMenuModify));
    EXPECT_TRUE(enabled(kMenuDeleteOne));
    EXPECT_FALSE(enabled(kMenuCopy));
    EXPECT_FALSE(enabled(kMenuLabels));

    RawChan& b = *session.channels().findByName("B");
    const CellKeys before = b.ChanEffects;
    GridTarget box;
    box.box = SelectionBox{0, 0, 0, 5};
    ASSERT_TRUE(ops.key(Qt::Key_C, Qt::ControlModifier, box));
    box.box = SelectionBox{1, 1, 10, 15};
    ASSERT_TRUE(ops.key(Qt::Key_V, Qt::ControlModifier, box));
    EXPECT_NE(b.ChanEffects.at(10), 0u);
    EXPECT_EQ(b.levels[12], 100.0f);
    frame.action("Undo")->trigger();
    EXPECT_EQ(b.ChanEffects, before);
    EXPECT_EQ(b.levels[12], 0.0f);
    frame.findChild<QPushButton*>("UnDo")->click(); // nothing left: no harm
    frame.action("Redo")->trigger();
    EXPECT_NE(b.ChanEffects.at(10), 0u);
}

TEST_F(EditingFrameTest, CustomGroupFromTheMenusAndKeys) {
    const auto path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    rows = {session.channels().findByName("A")->key, session.channels().findByName("B")->key};
    EXPECT_TRUE(frame.action("Add a Custom Effect Group")->isEnabled());
    whenModal<TemplateEditorDialog>([](TemplateEditorDialog& d) {
        field(d, "Name")->setText("Blip");
        d.addRow();
        d.setType(0, "Level");
        d.grid()->item(0, TemplateEditorDialog::Length)->setText("2");
        d.grid()->item(0, TemplateEditorDialog::Level)->setText("100");
        d.accept();
    });
    frame.action("Add a Custom Effect Group")->trigger();
    ASSERT_EQ(groupNames(session.tables().templates), std::vector<std::string>{"Blip"});

    GridTarget box;
    box.box = SelectionBox{0, 1, 20, 29};
    whenModal<TemplateChooserDialog>([](TemplateChooserDialog& d) {
        d.findChild<QListWidget*>("Templates")->setCurrentRow(0);
        d.accept();
    });
    whenModal<ExecutionDialog>([](ExecutionDialog& d) { d.accept(); });
    ASSERT_TRUE(frame.editing().key(Qt::Key_C, {}, box));
    RawChan& a = *session.channels().findByName("A");
    EXPECT_EQ(a.ChanEffects.count(), 6u); // its own and five butted copies
    frame.action("Undo")->trigger();
    EXPECT_EQ(a.ChanEffects.count(), 1u);
}

// The grid as the user drives it: a box and U, a drag by the first cell, Delete, then the
// undo key back through all of them.
TEST_F(EditingFrameTest, GridEditsAreUndoneFromTheKeys) {
    const auto path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    frame.resize(1200, 800);
    frame.show();
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    rows = {session.channels().findByName("A")->key, session.channels().findByName("B")->key};
    MyRightView& view = *frame.gridView();
    view.contentChanged();
    view.setFocus();
    auto pixel = [&](std::uint32_t cell, std::size_t row) {
        const GridGeometry& g = view.view();
        return QPoint(static_cast<int>(g.cellX(cell)) + g.cellWidth() / 2,
                      static_cast<int>(g.rowY(row)) + g.rowHeight() / 2);
    };
    auto click = [&](std::uint32_t cell, std::size_t row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, mods, pixel(cell, row));
        QApplication::processEvents();
    };
    auto move = [&](std::uint32_t cell, std::size_t row) {
        const QPoint at = pixel(cell, row);
        QMouseEvent e(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      {});
        QApplication::sendEvent(view.viewport(), &e);
    };
    RawChan& a = *session.channels().findByName("A");
    RawChan& b = *session.channels().findByName("B");
    const CellKeys startA = a.ChanEffects, startB = b.ChanEffects;

    click(9, 1, Qt::ControlModifier); // a box over cells 6..9 of both rows
    move(6, 0);
    click(6, 0);
    ASSERT_TRUE(view.boxActive());
    QTest::keyClick(&view, Qt::Key_L);
    ASSERT_NE(a.ChanEffects.at(6), 0u);
    ASSERT_NE(b.ChanEffects.at(6), 0u);

    click(6, 0); // take the new level by its first cell, two cells right
    move(8, 0);
    click(8, 0);
    ASSERT_NE(a.ChanEffects.at(8), 0u);
    EXPECT_EQ(frame.editing().history().depth(), 2u);

    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_NE(a.ChanEffects.at(6), 0u);
    EXPECT_EQ(a.ChanEffects.at(8), 0u);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(a.ChanEffects, startA);
    EXPECT_EQ(b.ChanEffects, startB);
    EXPECT_EQ(a.levels[7], 0.0f);
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_NE(b.ChanEffects.at(6), 0u);
}

// "Move Group Click Upper Left" driven by the mouse: the box travels with its effects and the
// gesture is one step.
TEST_F(EditingFrameTest, GroupMoveCarriesTheBox) {
    const auto path = makeSequence({"A", "B"});
    CMainFrame frame(session, &files);
    frame.resize(1200, 800);
    frame.show();
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    rows = {session.channels().findByName("A")->key, session.channels().findByName("B")->key};
    MyRightView& view = *frame.gridView();
    view.contentChanged();
    auto pixel = [&](std::uint32_t cell, std::size_t row) {
        const GridGeometry& g = view.view();
        return QPoint(static_cast<int>(g.cellX(cell)) + g.cellWidth() / 2,
                      static_cast<int>(g.rowY(row)) + g.rowHeight() / 2);
    };
    auto move = [&](std::uint32_t cell, std::size_t row) {
        const QPoint at = pixel(cell, row);
        QMouseEvent e(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      {});
        QApplication::sendEvent(view.viewport(), &e);
    };
    RawChan& a = *session.channels().findByName("A");
    view.showBox({0, 5, 0, 1});
    Q_EMIT frame.editing().moveGroupRequested(SelectionBox{0, 1, 0, 5});
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(0, 0));
    move(3, 0);
    ASSERT_TRUE(view.box());
    EXPECT_EQ(view.box()->firstCell, 3u);
    EXPECT_EQ(view.box()->lastCell, 8u);
    EXPECT_NE(a.ChanEffects.at(3), 0u);
    move(5, 0);
    EXPECT_EQ(view.box()->firstCell, 5u);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(5, 0));
    EXPECT_FALSE(view.box());
    ASSERT_EQ(frame.editing().history().depth(), 1u);
    frame.action("Undo")->trigger();
    EXPECT_NE(a.ChanEffects.at(0), 0u);
    EXPECT_EQ(a.ChanEffects.count(), 1u);
}

// The corner chase follows the mouse: each pull takes the last one back, and the gesture
// leaves one step.
TEST_F(EditingFrameTest, CornerChaseFollowsThePullAndLeavesOneStep) {
    const auto path = makeSequence({"A", "B", "C"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    std::vector<RawChan*> r;
    for (const char* name : {"A", "B", "C"}) {
        r.push_back(session.channels().findByName(name));
        rows.push_back(r.back()->key);
    }
    EffectOperations& ops = frame.editing();
    QSignalSpy cleared(&ops, &EffectOperations::boxCleared);
    ops.beginChaseGesture({0, 2, 0, 9});
    ops.chaseTo(BoxCorner::BottomLeft, 4);
    EXPECT_NE(r[2]->ChanEffects.at(4), 0u);
    EXPECT_NE(r[1]->ChanEffects.at(2), 0u);
    ops.chaseTo(BoxCorner::BottomLeft, 0); // back where it began: nothing to keep
    EXPECT_NE(r[2]->ChanEffects.at(0), 0u);
    ops.chaseTo(BoxCorner::BottomLeft, 2);
    ops.endChaseGesture(BoxCorner::BottomLeft, 2);
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_NE(r[0]->ChanEffects.at(0), 0u);
    EXPECT_NE(r[1]->ChanEffects.at(1), 0u);
    EXPECT_NE(r[2]->ChanEffects.at(2), 0u);
    ASSERT_EQ(ops.history().depth(), 1u);
    ops.undo();
    for (RawChan* c : r) {
        EXPECT_NE(c->ChanEffects.at(0), 0u) << c->name;
        EXPECT_EQ(c->ChanEffects.count(), 1u) << c->name;
    }
}

// Every way into an edit from the window goes into the history: the panel's place buttons,
// the double-click editor, the context menu's editor and the channel pane's whole-channel
// commands. Undone, the store, the keys and the levels are as opened; redone, as edited.
TEST_F(EditingFrameTest, PanelPlacingEditorsAndChannelCommandsAreUndoneExactly) {
    const auto path = makeSequence({"A", "B", "C"});
    CMainFrame frame(session, &files);
    frame.resize(1200, 800);
    frame.show();
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    std::vector<RawChan*> channels;
    for (const char* name : {"A", "B", "C"}) {
        channels.push_back(session.channels().findByName(name));
        rows.push_back(channels.back()->key);
    }
    RawChan& a = *channels[0];
    RawChan& b = *channels[1];
    RawChan& c = *channels[2];
    MyRightView& view = *frame.gridView();
    view.contentChanged();
    view.setFocus();
    struct Snapshot {
        std::vector<CellKeys> keys;
        std::vector<std::vector<float>> levels;
        test::StoreDigest store;
        bool operator==(const Snapshot&) const = default;
    };
    auto snapshot = [&] {
        Snapshot s;
        for (RawChan* ch : channels) {
            s.keys.push_back(ch->ChanEffects);
            s.levels.push_back(ch->levels);
        }
        s.store = test::digestOf(frame.store());
        return s;
    };
    const Snapshot start = snapshot();

    view.showBox({6, 9, 0, 1});
    frame.findChild<QPushButton*>("PlaceRampUp")->click();
    ASSERT_NE(a.ChanEffects.at(6), 0u);
    ASSERT_NE(b.ChanEffects.at(6), 0u);

    // A double click in the middle of A's level opens "Modify Effect".
    whenModal<ModifyEffectDialog>([](ModifyEffectDialog& d) {
        d.findChild<QLineEdit*>("LevelIntensity")->setText("40");
        d.accept();
    });
    const GridGeometry& g = view.view();
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {},
                       QPoint(static_cast<int>(g.cellX(1)) + g.cellWidth() / 2,
                              static_cast<int>(g.rowY(0)) + g.rowHeight() / 2));
    ASSERT_EQ(a.levels[1], 40.0f);

    // "Modify This Effect" from the context menu: B's level cut to two cells.
    whenModal<ModifyEffectDialog>([](ModifyEffectDialog& d) {
        d.findChild<QLineEdit*>("Length")->setText("2");
        d.accept();
    });
    GridTarget click;
    click.row = 1;
    click.cell = 0;
    frame.editing().run(kMenuModify, click);
    ASSERT_EQ(b.levels[3], 0.0f);

    // Row A pasted whole onto row C, then B cleared, both through the channel pane.
    ChannelPane& pane = *frame.channelPane();
    c.h_RGB = 1;
    EXPECT_EQ(channelPaneText(c, true), "****RGB-C");
    c.h_RGB = 0;
    ASSERT_TRUE(frame.action("Copy - Paste Whole Channels")->isEnabled());
    frame.action("Copy - Paste Whole Channels")->trigger();
    EXPECT_EQ(prompts.messages().back(), kPickChannelsFirst);
    pane.clickRow(0);
    pane.clickRow(0);
    frame.action("Copy - Paste Whole Channels")->trigger();
    EXPECT_EQ(prompts.messages().back(), kPasteToWhich);
    frame.action("Remove All Effects from a Channel")->trigger(); // one thing at a time
    EXPECT_EQ(prompts.messages().back(), kActionPending);
    pane.clickRow(2);
    EXPECT_TRUE(asked(kPasteHere));
    ASSERT_EQ(c.ChanEffects.count(), 2u);
    EXPECT_EQ(c.levels[1], 40.0f);
    frame.action("Remove All Effects from a Channel")->trigger();
    EXPECT_TRUE(asked(kRemoveAllFirst));
    pane.clickRow(1);
    EXPECT_TRUE(asked(kRemoveAllSure));
    ASSERT_EQ(b.ChanEffects.count(), 0u);
    EXPECT_EQ(b.levels[0], 0.0f);

    const Snapshot end = snapshot();
    ASSERT_EQ(frame.editing().history().depth(), 5u);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(snapshot(), start);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(snapshot(), end);
}

} // namespace
} // namespace vxo
