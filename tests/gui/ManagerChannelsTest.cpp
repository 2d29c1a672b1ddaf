#include "ManagerChannels.h"
#include "session/Session.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

namespace vxo {
namespace {

QPushButton* button(QDialog& d, const QString& text) {
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

TEST(ManagerChannelsDialog, AddRenameControlAndSave) {
    FixedClock clock({2020, 6, 1, 12, 0, 0});
    ScriptedPrompts prompts;
    Session session("/tmp/vxo-unused-home", clock, prompts);
    session.document().h_SizeOfDataArrayForAudioAndOutput = 20;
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

TEST(ManagerChannelsDialog, CancelAsksAndKeepsTheTable) {
    FixedClock clock({2020, 6, 1, 12, 0, 0});
    ScriptedPrompts prompts;
    Session session("/tmp/vxo-unused-home", clock, prompts);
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

} // namespace
} // namespace vxo
