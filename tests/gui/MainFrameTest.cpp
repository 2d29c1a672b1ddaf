#include "frame/CMainFrame.h"
#include "MainMenu.h"
#include "Modal.h"
#include "grid/MyRightView.h"
#include "session/Session.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace vxo {
namespace {

class MainFrameTest : public ::testing::Test {
protected:
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    Session session{"/tmp/vxo-gui-test-home", clock, prompts};
};

TEST_F(MainFrameTest, MenuBarHasEveryMenuAndNothingPretendsToWork) {
    CMainFrame frame(session);
    EXPECT_EQ(frame.windowTitle(), "VXO");
    const auto menus = frame.menuBar()->actions();
    ASSERT_EQ(static_cast<std::size_t>(menus.size()), mainMenuSpec().size());
    EXPECT_EQ(menus.front()->text(), "File");
    EXPECT_EQ(menus.back()->text(), "Help");
    ASSERT_NE(frame.action("Open VXO Sequence"), nullptr);
    EXPECT_FALSE(frame.action("Test OutPut Arrays for Sync")->isEnabled());
    EXPECT_TRUE(frame.action("Is There a VXO Update Available")->isEnabled());
    EXPECT_FALSE(frame.action("Copy - Paste Whole Channels")->isEnabled());
    EXPECT_FALSE(frame.action("Manage Segment Channels")->isEnabled()); // no channels yet
    EXPECT_TRUE(frame.action("Manage Raw Channels")->isEnabled());
    EXPECT_TRUE(frame.action("About VXO")->isEnabled());
    EXPECT_EQ(frame.findChild<QLabel*>("Pane101")->text(), "VXO Version 11.H");
    EXPECT_EQ(frame.findChild<QLabel*>("Pane103")->text(), "Work Group: ");
}

// Commands are bound by identifier: every identifier names exactly one entry (shown or bound to
// keys only), and the window's action for it carries that entry's text.
TEST_F(MainFrameTest, EveryCommandIdentifierNamesOneEntryWithItsAction) {
    CMainFrame frame(session);
    std::vector<int> seen(static_cast<std::size_t>(MenuId::Count), 0);
    auto check = [&](const MenuEntry& e) {
        if (e.id == MenuId::None) {
            EXPECT_TRUE(e.text.empty());
            return;
        }
        ++seen.at(static_cast<std::size_t>(e.id));
        QAction* a = frame.action(e.id);
        ASSERT_NE(a, nullptr) << e.text;
        EXPECT_EQ(a->text().toStdString(), e.text);
        EXPECT_EQ(frame.action(a->text()), a) << e.text;
    };
    for (const MenuSpec& menu : mainMenuSpec())
        for (const MenuEntry& e : menu.entries)
            check(e);
    for (const MenuEntry& e : hiddenCommands())
        check(e);
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], 1) << "identifier " << i;
}

TEST_F(MainFrameTest, ResolutionAndGridZoomCommands) {
    CMainFrame frame(session);
    EXPECT_TRUE(frame.action("50 msec")->isChecked());
    frame.action("25 msec")->trigger();
    EXPECT_EQ(session.document().h_Resolution25MsecUnits, 1);
    EXPECT_TRUE(frame.action("25 msec")->isChecked());

    ChannelSpec s;
    s.key = 1;
    s.name = "x";
    session.addChannel(s);
    frame.action("100 msec")->trigger();
    EXPECT_EQ(session.document().h_Resolution25MsecUnits, 1);
    EXPECT_TRUE(frame.action("25 msec")->isChecked());
    EXPECT_EQ(prompts.messages().back(),
              "I'm Sorry - Once Channels have been Acquired, the Timing can not be Changed");

    frame.action("Medium Grid")->trigger();
    frame.action("Very Fine")->trigger();
    EXPECT_EQ(session.document().h_NumPixelsTimeunit, 5u);
    EXPECT_EQ(frame.rowHeight(), 10);
}

// Every setting the sequence file keeps marks the sequence modified when it changes, so
// closing asks.
TEST_F(MainFrameTest, SettingsChangesMarkTheSequenceModifiedAndClosingAsks) {
    CMainFrame frame(session);
    for (const char* entry : {"25 msec", "100 msec", "Very Fine", "Medium Grid"}) {
        session.flags().modified = false;
        frame.action(entry)->trigger();
        EXPECT_TRUE(session.flags().modified) << entry;
    }
    session.flags().modified = false;
    frame.action("Medium Grid")->trigger(); // already so
    EXPECT_FALSE(session.flags().modified);

    frame.action("Very Fine")->trigger();
    frame.show();
    prompts.queueAnswer(Answer::No);
    EXPECT_TRUE(frame.close());
    ASSERT_FALSE(prompts.entries().empty());
    EXPECT_EQ(prompts.entries().back().text, "Do You Want to SAVE Your Work before Exiting?");
}

// The cross hairs follow the entry and the grid's own toggle alike, and the document keeps the
// last state; the left pane's grey is asked for and kept with the sequence.
TEST_F(MainFrameTest, CrossHairsAndLeftPaneGreyEntries) {
    CMainFrame frame(session);
    QAction* cross = frame.action("CrossHairs ON/Off");
    cross->trigger();
    EXPECT_TRUE(frame.gridView()->crosshair());
    EXPECT_EQ(session.document().CursorIsCrossHair, 1);
    frame.gridView()->setCrosshair(false); // as the T key on the grid does
    EXPECT_FALSE(cross->isChecked());
    EXPECT_EQ(session.document().CursorIsCrossHair, 0);

    session.flags().modified = false;
    test::whenModal<QInputDialog>([](QInputDialog& d) {
        d.setIntValue(100);
        d.accept();
    });
    frame.action("Adjust Background Gray Scale of Left Pane")->trigger();
    EXPECT_EQ(session.document().h_GrayScaleLeftPane, 100);
    EXPECT_TRUE(session.flags().modified);
}

} // namespace
} // namespace vxo

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // also when ctest lists the tests
    // The windows are tried on the smallest screen the program is made for.
    QTemporaryDir screenDir;
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen") {
        QFile screen(screenDir.filePath("screen.json"));
        if (screen.open(QIODevice::WriteOnly)) {
            screen.write(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1366, "height": 768,)"
                         R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
            screen.close();
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + screen.fileName().toLocal8Bit());
        }
    }
    QApplication app(argc, argv);
    // ctest runs test processes side by side: each keeps its settings to itself, so one
    // test's clear() never wipes the identifier or window state another is checking.
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
