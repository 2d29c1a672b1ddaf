/*
 * Exercises the output set-up dialogs (COM port settings and list, NIC choice, the universe grid
 * with its export) and the main frame commands that open them. The fixture builds a Session in a
 * temporary directory with a fixed clock, scripted prompts and one fake FTDI adapter, and
 * `channel` places new channels on chosen universes so each test can shape the grid. Dialogs that
 * other code opens modally are answered through test::whenModal. Each answer is queued before the
 * call that opens the dialog, because that call blocks until the dialog closes. Nested answers are
 * queued from inside the outer answer, so each one waits for its own dialog.
 */
#include "output/AdapterDialogs.h"
#include "qt/BgrColor.h"
#include "frame/CMainFrame.h"
#include "output/ComPortDialogs.h"
#include "Modal.h"
#include "output/Universes.h"
#include "output/OutputCodes.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace vxo {
namespace {

// Returns the first push button whose label matches exactly, or nullptr when none does.
QPushButton* button(QDialog& d, const QString& text) {
    // Callers click the result without checking it, so each label they pass must be on the dialog.
    for (QPushButton* b : d.findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

class OutputDialogsTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FixedClock clock{{2021, 12, 1, 18, 0, 0}};
    ScriptedPrompts prompts;
    // Members are built in declaration order, so dir, clock and prompts exist before the session
    // that takes them.
    Session session{dir / "home", clock, prompts};
    // The single fake adapter's serial "FTA1B2" and description "USB DMX" are what the UsbSerial
    // dialog later lists as "FTA1B2 - USB DMX".
    FixedFtdiDevices adapters{{{0, 0, 0x04036001, 0, "FTA1B2", "USB DMX"}}};

    // Each call makes a fresh key and names the channel "c<n>", where n is the channel count
    // before adding, so the first is "c0". Repeated universe/channel pairs are allowed, and the
    // grid test relies on that to build a duplicate.
    RawChan& channel(std::uint16_t universe, std::uint16_t number) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = "c" + std::to_string(session.channels().size());
        s.controller = universe;
        s.controllerChannel = number;
        return *session.addChannel(s);
    }
};

TEST_F(OutputDialogsTest, PortDialogShowsAndGivesEveryCombination) {
    // Each preset must come back unchanged from settings(), so every field round-trips through the
    // dialog's controls.
    const ComPort presets[] = {newComPortSettings(), ComPort{0, 0, 1, 1, 12}, ComPort{0, 2, 0, 1, 255}};
    for (const ComPort& preset : presets) {
        SetUpComPort dialog(preset);
        EXPECT_EQ(dialog.windowTitle(), "Set Up COM Ports");
        EXPECT_EQ(dialog.settings(), preset);
    }
    SetUpComPort dialog(newComPortSettings());
    EXPECT_TRUE(dialog.baud57600->isChecked());
    // The spin box caps 300 at 255, which shows up as the last field of the expected value.
    dialog.portNumber->setValue(300); // held to the range
    dialog.baud115200->setChecked(true);
    dialog.markParity->setChecked(true);
    EXPECT_EQ(dialog.settings(), (ComPort{0, 2, 1, 0, 255}));
}

TEST_F(OutputDialogsTest, ComPortListAddsModifiesAndRemoves) {
    ManageComPorts dialog(session);
    EXPECT_EQ(dialog.windowTitle(), "Manage Com Ports and Parallel Ports");
    std::vector<ComPort> presets;
    std::optional<ComPort> answer = ComPort{0, 0, 0, 1, 3};
    // This replaces the per-port dialog: it records each preset it is handed and returns whatever
    // `answer` holds at that moment.
    dialog.editPort = [&](const ComPort& preset) {
        presets.push_back(preset);
        return answer;
    };
    // Add hands editPort the default settings (checked below) and lists the answer as "Com3 -
    // 38400 baud, 2 Stop Bits, No Parity".
    button(dialog, "Add")->click();
    ASSERT_EQ(dialog.list()->count(), 1);
    EXPECT_EQ(dialog.list()->item(0)->text(), "Com3 - 38400 baud, 2 Stop Bits, No Parity");
    // The preset count of two checked below proves this click never reached editPort.
    button(dialog, "Modify")->click(); // nothing selected: nothing asked
    dialog.list()->item(0)->setSelected(true);
    answer = ComPort{0, 1, 1, 0, 4};
    button(dialog, "Modify")->click();
    EXPECT_EQ(dialog.list()->item(0)->text(), "Com4 - 57600 baud, 1 Stop Bit, Mark Parity");
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0], newComPortSettings());
    // Modify is handed the stored port, whose first field reads 1 although the Add answer had 0
    // there.
    EXPECT_EQ(presets[1], (ComPort{1, 0, 0, 1, 3}));
    dialog.list()->item(0)->setSelected(true);
    button(dialog, "Remove")->click();
    EXPECT_EQ(dialog.list()->count(), 0);
    // Removing the row also drops port 4 from the session's table and marks the document modified.
    EXPECT_EQ(session.tables().comPorts.find(4), nullptr);
    EXPECT_TRUE(session.flags().modified);
}

TEST_F(OutputDialogsTest, NicDialogTakesTheSelectedAddress) {
    FixedNetworkAdapters nics({{"lo", "127.0.0.1"}, {"eth1", "10.0.0.7"}});
    SelectNIC dialog(session, nics);
    EXPECT_EQ(dialog.windowTitle(), "Select Which NIC Card to Use");
    // With no NIC stored yet, the default box starts checked.
    EXPECT_TRUE(dialog.justUseDefault()->isChecked());
    dialog.justUseDefault()->setChecked(false);
    // Accepting with the box off and no row selected shows "No Selection Made" and stores nothing.
    dialog.accept();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Selection Made"});
    dialog.list()->item(1)->setSelected(true);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(session.document().NIC, "10.0.0.7");

    // A fresh dialog reads the stored address back: it is shown as current and the default box is
    // left off.
    SelectNIC again(session, nics);
    EXPECT_EQ(again.current()->text(), "10.0.0.7");
    EXPECT_FALSE(again.justUseDefault()->isChecked());
}

// Channels on universes 1, 2 and 3 give three rows. Universe 1 has a stored Ethernet record, so it
// is green and tickable. Universe 2 has two channels on channel 1, which flags "Dup Chan, " in red
// and blocks ticking. Universe 3 has no transport, so it gets no colour and cannot be ticked.
TEST_F(OutputDialogsTest, UniverseGridShowsRowsAndTicksOnlyFreeOnes) {
    channel(1, 1);
    channel(1, 2);
    channel(2, 1); // duplicate
    channel(2, 1);
    channel(3, 1);
    UniverseRecord stored;
    stored.h_Universe = 1;
    stored.h_Transport = kTransportEthernet;
    stored.h_Protocol = kProtocolE131;
    session.tables().universes.append(stored);

    Universes dialog(session, adapters);
    EXPECT_EQ(dialog.windowTitle(), "Manage Universes");
    UniverseGrid* grid = dialog.grid();
    ASSERT_EQ(grid->rowCount(), 3);
    struct Expect {
        const char* transport;
        const char* info;
        QColor status;
        Qt::CheckState active;
        bool tickable;
    };
    const Expect expected[] = {
        {"ETHERNET", "", fromBgr(kStatusGreen), Qt::Checked, true},
        {"None", "Dup Chan, ", fromBgr(kStatusRed), Qt::Unchecked, false},
        {"None", "", QColor(), Qt::Unchecked, false},
    };
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(grid->item(r, UniverseGrid::ColTransport)->text(), expected[r].transport);
        EXPECT_EQ(grid->item(r, UniverseGrid::ColInfo)->text(), expected[r].info);
        const QBrush status = grid->item(r, UniverseGrid::ColStatus)->background();
        // A cell with no brush maps to an invalid QColor, which is how the uncoloured third row
        // compares equal.
        EXPECT_EQ(status.style() == Qt::NoBrush ? QColor() : status.color(), expected[r].status);
        EXPECT_EQ(grid->item(r, UniverseGrid::ColActive)->checkState(), expected[r].active);
        EXPECT_EQ(bool(grid->item(r, UniverseGrid::ColActive)->flags() & Qt::ItemIsUserCheckable),
                  expected[r].tickable);
        // The universe, transport and info columns are read-only in every row.
        for (int c : {UniverseGrid::ColUniverse, UniverseGrid::ColTransport, UniverseGrid::ColInfo})
            EXPECT_FALSE(grid->item(r, c)->flags() & Qt::ItemIsEditable);
    }
    // Ticking a row that is not tickable is undone in the grid and never reaches the model.
    grid->item(1, UniverseGrid::ColActive)->setCheckState(Qt::Checked);
    EXPECT_EQ(grid->item(1, UniverseGrid::ColActive)->checkState(), Qt::Unchecked);
    EXPECT_FALSE(dialog.model().rows()[1].active);

    // The third row gets a transport by its dialogs, then can be ticked.
    test::whenModal<TransportType>([](TransportType& t) {
        EXPECT_TRUE(t.button(TransportKind::None)->isChecked());
        t.button(TransportKind::UsbDmx)->setChecked(true);
        test::whenModal<SelectProtocol>([](SelectProtocol& p) {
            EXPECT_EQ(p.list()->count(), 5);
            p.list()->item(3)->setSelected(true);
            test::whenModal<UsbSerial>([](UsbSerial& u) {
                EXPECT_EQ(u.list()->item(0)->text(), "FTA1B2 - USB DMX");
                u.list()->item(0)->setSelected(true);
                u.accept();
            });
            p.accept();
        });
        t.accept();
    });
    // Clicking the transport cell opens TransportType. Its queued answer picks USB DMX and queues
    // the SelectProtocol answer before accepting. That answer picks the fourth of five protocols
    // and queues the UsbSerial answer, which picks the one adapter.
    dialog.clickCell(2, UniverseGrid::ColTransport);
    // The chosen protocol and serial land in the row, and the row turns green, so it can now be
    // ticked.
    EXPECT_EQ(grid->item(2, UniverseGrid::ColProtocol)->text(), "FTDI(DLL)-PixelNet");
    EXPECT_EQ(grid->item(2, UniverseGrid::ColUsb)->text(), "FTA1B2");
    EXPECT_EQ(grid->item(2, UniverseGrid::ColStatus)->background().color(), fromBgr(kStatusGreen));
    grid->item(2, UniverseGrid::ColActive)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.model().rows()[2].active);

    dialog.rdsText()->setText("North Pole");
    // Accepting appends universe 3 after the stored universe 1, with the PixelNet protocol and the
    // adapter serial, and copies the RDS text into the document.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const auto& records = session.tables().universes.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].h_Universe, 3u);
    EXPECT_EQ(records[1].h_Protocol, kProtocolPixelNet);
    EXPECT_EQ(records[1].h_FTDI_SerialNumber, "FTA1B2");
    EXPECT_EQ(session.document().RDX_Text, "North Pole");
}

// Universe 4 is an active COM universe with no port. The export button and the debug box stay
// disabled until their handlers are installed.
TEST_F(OutputDialogsTest, ExportBuildsFirstAndIsGreyedWithoutACompile) {
    channel(4, 1);
    UniverseRecord stored; // a COM universe that lost its port
    stored.h_Universe = 4;
    stored.h_Transport = kTransportCom;
    stored.h_Protocol = kProtocolRenard;
    session.tables().universes.append(stored);
    Universes dialog(session, adapters);
    EXPECT_FALSE(dialog.exportButton()->isEnabled());
    EXPECT_FALSE(dialog.debugFile()->isEnabled());
    std::vector<bool> exported;
    dialog.setExportHandler([&](bool noCurves) { exported.push_back(noCurves); });
    ASSERT_TRUE(dialog.exportButton()->isEnabled());

    dialog.disableDimmingCurves()->setChecked(true);
    // The portless COM universe blocks the export: a sync error is shown and the handler is never
    // called.
    dialog.exportButton()->click();
    EXPECT_TRUE(exported.empty());
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Sync Error Universe COM Port"});
    // Once the row is unticked, export runs and passes the checked dimming-curve box as true. The
    // universes table is left empty afterwards.
    dialog.grid()->item(0, UniverseGrid::ColActive)->setCheckState(Qt::Unchecked);
    dialog.exportButton()->click();
    EXPECT_EQ(exported, std::vector<bool>{true});
    EXPECT_TRUE(session.tables().universes.records().empty());

    std::vector<bool> asked;
    dialog.setDebugFileHandler(false, [&](bool open) {
        asked.push_back(open);
        return false; // the file could not be opened
    });
    // Ticking the box calls the handler with true. Because the handler reports failure, the box is
    // unticked again.
    dialog.debugFile()->setChecked(true);
    EXPECT_EQ(asked, std::vector<bool>{true});
    EXPECT_FALSE(dialog.debugFile()->isChecked());
}

TEST_F(OutputDialogsTest, MainFrameOpensTheOutputDialogs) {
    CMainFrame frame(session);
    frame.setOutputAdapters(
        std::make_unique<FixedFtdiDevices>(),
        std::make_unique<FixedNetworkAdapters>(std::vector<NetworkAdapter>{{"lo", "127.0.0.1"}}));
    // The NIC command is disabled while the session has no channels.
    EXPECT_FALSE(frame.action("Select Specific NIC Card")->isEnabled()); // no channels yet
    channel(1, 1);
    // Queued first because trigger() runs the COM port list modally and returns only after this
    // answer accepts it.
    test::whenModal<ManageComPorts>([](ManageComPorts& d) { d.accept(); });
    frame.action("SetUp COM Ports")->trigger(); // every command refreshes the entries
    EXPECT_TRUE(frame.action("Select Specific NIC Card")->isEnabled());

    test::whenModal<SelectNIC>([](SelectNIC& d) {
        d.list()->item(0)->setSelected(true);
        d.accept();
    });
    frame.action("Select Specific NIC Card")->trigger();
    EXPECT_EQ(session.document().NIC, "127.0.0.1");

    bool greyed = false;
    // No export handler has been set on the frame, yet the button is enabled in both openings,
    // before and after setShowExport.
    test::whenModal<Universes>([&](Universes& d) {
        greyed = !d.exportButton()->isEnabled();
        d.reject();
    });
    frame.action("Select OutPut Method and Compile for Show")->trigger();
    EXPECT_FALSE(greyed); // the frame runs the compile
    frame.setShowExport([](bool) {});
    test::whenModal<Universes>([&](Universes& d) {
        greyed = !d.exportButton()->isEnabled();
        d.reject();
    });
    frame.action("Select OutPut Method and Compile for Show")->trigger();
    EXPECT_FALSE(greyed);
}

} // namespace
} // namespace vxo
