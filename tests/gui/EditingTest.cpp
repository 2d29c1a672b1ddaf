#include "CMainFrame.h"
#include "EditingDialogs.h"
#include "EffectOperations.h"
#include "FrameFixture.h"
#include "Modal.h"
#include "model/ChannelTable.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTableWidget>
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

} // namespace
} // namespace vxo
