#include "frame/CMainFrame.h"
#include "channels/ChannelPane.h"
#include "grid/EditingDialogs.h"
#include "grid/EffectDialogs.h"
#include "grid/EffectOperations.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "grid/MyRightView.h"
#include "show/PlayerDialogs.h"
#include "channels/ChannelManager.h"
#include "model/ChannelTable.h"
#include "support/StoreDigest.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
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
    EXPECT_TRUE(enabled(kMenuLabels)) << "offered on every row";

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
    auto undoAll = [&] {
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    };
    undoAll();
    Snapshot undone = snapshot();
    EXPECT_EQ(undone.keys, start.keys);
    EXPECT_EQ(undone.levels, start.levels);
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(snapshot(), end);
    // The records the undone adds left behind go at the purge, as deleted ones do.
    undoAll();
    frame.action("Remove Deleted Effects from Database - Please do Weekly")->trigger();
    EXPECT_EQ(snapshot(), start);
}

// The grid of a frame of its own, driven by the mouse and keys as a user drives it.
struct GridDriver {
    CMainFrame& frame;
    MyRightView& view;
    QPoint pixel(std::uint32_t cell, std::size_t row) const {
        const GridGeometry& g = view.view();
        return QPoint(static_cast<int>(g.cellX(cell)) + g.cellWidth() / 2,
                      static_cast<int>(g.rowY(row)) + g.rowHeight() / 2);
    }
    void click(std::uint32_t cell, std::size_t row) const {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pixel(cell, row));
        QApplication::processEvents();
    }
    void move(std::uint32_t cell, std::size_t row) const {
        const QPoint at = pixel(cell, row);
        QMouseEvent e(QEvent::MouseMove, at, view.viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                      {});
        QApplication::sendEvent(view.viewport(), &e);
    }
    // Places a level on row r over the cells with the box and L.
    void level(std::size_t r, std::uint32_t from, std::uint32_t to) const {
        view.showBox({from, to, r, r});
        QTest::keyClick(&view, Qt::Key_L);
    }
};

// A key pressed in the middle of a gesture (a group move, a corner chase, an effect drag)
// either ends it as one step (Esc) or is ignored (Ctrl+Z, U, Delete): it never joins the
// gesture, undoes an earlier edit from under it or clears what could be redone.
TEST_F(EditingFrameTest, KeysMidGestureEndItOrAreIgnored) {
    const auto path = makeSequence({"A", "B", "C"});
    enum class Gesture { Move, Corner, Drag };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        const char* name;
    };
    const Key keys[] = {{Qt::Key_Escape, {}, "Esc"},
                        {Qt::Key_Z, Qt::ControlModifier, "Ctrl+Z"},
                        {Qt::Key_U, {}, "U"},
                        {Qt::Key_Delete, {}, "Delete"}};
    for (const Gesture gesture : {Gesture::Move, Gesture::Corner, Gesture::Drag})
        for (const Key& k : keys) {
            const std::string what = std::to_string(int(gesture)) + " " + k.name;
            ScriptedPrompts prompts2;
            ScriptedFileChooser files2;
            Session s(dir / "home", clock, prompts2);
            CMainFrame frame(s, &files2);
            frame.resize(1200, 800);
            frame.show();
            files2.queue(path);
            frame.action("Open VXO Sequence")->trigger();
            ASSERT_TRUE(s.document().sequenceLoaded) << what;
            auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
            rows.clear();
            for (const char* name : {"A", "B", "C"})
                rows.push_back(s.channels().findByName(name)->key);
            RawChan& a = *s.channels().findByName("A");
            RawChan& b = *s.channels().findByName("B");
            RawChan& c = *s.channels().findByName("C");
            MyRightView& view = *frame.gridView();
            view.contentChanged();
            view.setFocus();
            const GridDriver grid{frame, view};
            UndoStack& history = frame.editing().history();

            // An earlier edit to keep, and one undone that stays to be redone.
            grid.level(2, 20, 22);
            grid.level(2, 30, 31);
            QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            ASSERT_NE(c.ChanEffects.at(20), 0u) << what;
            ASSERT_EQ(c.ChanEffects.at(30), 0u) << what;
            ASSERT_TRUE(history.canRedo()) << what;

            // The gesture takes row A's level (or B's for the corner) three cells right.
            RawChan& moving = gesture == Gesture::Corner ? b : a;
            const std::size_t row = gesture == Gesture::Corner ? 1 : 0;
            if (gesture == Gesture::Move) {
                view.showBox({0, 5, 0, 1});
                Q_EMIT frame.editing().moveGroupRequested(SelectionBox{0, 1, 0, 5});
            } else if (gesture == Gesture::Corner) {
                view.showBox({0, 5, 0, 1});
                Q_EMIT frame.editing().chaseCornerRequested(SelectionBox{0, 1, 0, 5});
            }
            grid.click(0, row);
            grid.move(3, row);
            ASSERT_NE(moving.ChanEffects.at(3), 0u) << what;
            ASSERT_EQ(moving.ChanEffects.at(0), 0u) << what;

            QTest::keyClick(&view, k.key, k.mods);
            EXPECT_EQ(a.ChanEffects.count() + b.ChanEffects.count(), 2u) << what; // nothing placed or deleted
            EXPECT_NE(c.ChanEffects.at(20), 0u) << what;
            grid.move(5, row);
            if (k.key == Qt::Key_Escape) {
                // Ended where it stood: the mouse moves nothing, the old cells are dark, and
                // the gesture is one step undone at once.
                EXPECT_NE(moving.ChanEffects.at(3), 0u) << what;
                EXPECT_EQ(moving.levels[0], 0.0f) << what;
                EXPECT_FALSE(view.box()) << what;
                EXPECT_FALSE(view.dragging()) << what;
                QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            } else {
                // Ignored: the gesture goes on and the next click ends it.
                EXPECT_NE(moving.ChanEffects.at(5), 0u) << what;
                EXPECT_TRUE(history.canRedo()) << what;
                grid.click(5, row);
                QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
            }
            EXPECT_NE(moving.ChanEffects.at(0), 0u) << what;
            EXPECT_EQ(moving.ChanEffects.count(), 1u) << what;
            EXPECT_EQ(moving.levels[1], 100.0f) << what;
            EXPECT_NE(c.ChanEffects.at(20), 0u) << what;
            EXPECT_EQ(history.depth(), 1u) << what;
        }
}

// The tool bar's buttons act on the box on screen: not on the box of an earlier menu
// command, and on nothing without a box.
TEST_F(EditingFrameTest, ToolBarActsOnTheBoxOnScreen) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "B"});
    RawChan& a = *session.channels().findByName("A");
    RawChan& b = *session.channels().findByName("B");
    MyRightView& view = *frame.gridView();
    const GridDriver grid{frame, view};
    EffectOperations& ops = frame.editing();
    ops.run(kMenuToolBar, {});
    VxoToolBar& bar = *ops.toolBar();
    QPushButton& move = *bar.findChild<QPushButton*>("MOVE Selection");

    move.click(); // no box: nothing to move
    EXPECT_FALSE(ops.gestureActive());

    GridTarget copy;
    copy.box = SelectionBox{0, 0, 0, 5};
    ops.run(kMenuCopy, copy); // a menu command on row A's box
    view.showBox({0, 5, 1, 1}); // row B's box on screen
    move.click();
    ASSERT_TRUE(ops.gestureActive());
    grid.click(0, 1);
    grid.move(2, 1);
    grid.click(2, 1);
    EXPECT_NE(b.ChanEffects.at(2), 0u);
    EXPECT_NE(a.ChanEffects.at(0), 0u);
    EXPECT_EQ(ops.history().depth(), 1u);
}

// "Add/Modify Trigger Event" is an edit like the others: undone and redone, and it takes
// away what could be redone.
TEST_F(EditingFrameTest, TriggerEditsAreInTheHistory) {
    CMainFrame frame(session, &files);
    openOnGrid(frame, {"A", "T"});
    RawChan& t = *session.channels().findByName("T");
    t.h_SpecialChannel = kTrigger;
    MyRightView& view = *frame.gridView();
    const GridDriver grid{frame, view};
    EffectOperations& ops = frame.editing();
    grid.level(0, 10, 12);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    ASSERT_TRUE(ops.history().canRedo());

    prompts.queueAnswer(Answer::Yes); // a trigger, not a player command
    whenModal<TriggerManagementDialog>([](TriggerManagementDialog& d) {
        d.addNew();
        d.grid()->item(0, TriggerManagementDialog::Name)->setText("Go");
        d.grid()->item(0, TriggerManagementDialog::File)->setText("/bin/true");
        d.accept();
    });
    GridTarget click;
    click.row = 1;
    click.cell = 20;
    ops.run(kMenuTrigger, click);
    const TriggerList& list = session.tables().triggers;
    ASSERT_EQ(list.triggers().size(), 1u);
    EXPECT_FALSE(ops.history().canRedo());
    EXPECT_EQ(ops.history().depth(), 1u);
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(list.triggers().empty());
    QTest::keyClick(&view, Qt::Key_Y, Qt::ControlModifier);
    ASSERT_EQ(list.triggers().size(), 1u);
    EXPECT_EQ(list.triggers()[0].eventName, "Go");
}

// A whole-channel pick is held as its channels: where another display group shows them
// together the pick follows them; where it does not, the pick is dropped.
TEST_F(EditingFrameTest, WholeChannelPickFollowsItsChannels) {
    const auto path = makeSequence({"A", "B", "C"});
    CMainFrame frame(session, &files);
    openInFrame(frame, path);
    auto& rows = const_cast<GridRows&>(frame.gridRows()).rows;
    const GuidKey a = session.channels().findByName("A")->key;
    const GuidKey b = session.channels().findByName("B")->key;
    const GuidKey c = session.channels().findByName("C")->key;
    using Range = std::optional<std::pair<std::size_t, std::size_t>>;
    rows = {a, b, c};
    ChannelPane& pane = *frame.channelPane();
    pane.clickRow(0);
    pane.clickRow(1);
    ASSERT_EQ(pane.pickedRows(), Range({0, 1}));
    rows = {c, a, b};
    EXPECT_EQ(pane.pickedRows(), Range({1, 2}));
    frame.action("Copy - Paste Whole Channels")->trigger();
    EXPECT_EQ(prompts.messages().back(), kPasteToWhich);
    rows = {b, a, c}; // the two no longer stand together in order
    EXPECT_EQ(pane.pickedRows(), std::nullopt);
    pane.clickRow(2);
    EXPECT_EQ(prompts.messages().back(), kPickChannelsFirst);
    EXPECT_EQ(pane.phase(), ChannelPane::Phase::Idle);
    EXPECT_FALSE(asked(kPasteHere));
    EXPECT_EQ(frame.editing().history().depth(), 0u);
}

} // namespace
} // namespace vxo
