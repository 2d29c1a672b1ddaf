// Every window fits a 1366 x 768 screen (the test program's screen, see its main): the frame
// and every button on it, so nothing the user needs is past the screen's edge.
#include "output/AdapterDialogs.h"
#include "audio/AudioDialogs.h"
#include "output/ComPortDialogs.h"
#include "grid/EditingDialogs.h"
#include "FrameFixture.h"
#include "show/ShowDialogs.h"
#include "output/Universes.h"
#include "frame/WorkPanel.h"
#include "output/FtdiDevices.h"
#include "output/NetworkAdapters.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <set>
#include <sstream>

namespace vxo::test {
namespace {

const QSize kScreen(1366, 768);

std::string text(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << "+" << r.x() << "+" << r.y();
    return s.str();
}

std::string nameOf(const QWidget& w) {
    return w.objectName().isEmpty() ? w.metaObject()->className() : w.objectName().toStdString();
}

// The window's frame and each button shown on it lie on the screen. A button inside a list,
// table or scroll area is reached by scrolling it: the area itself must lie on the screen.
void expectOnScreen(QWidget& window) {
    const QRect screen = window.screen()->availableGeometry();
    ASSERT_EQ(screen.size(), kScreen) << "the test program's screen";
    const std::string name = nameOf(window);
    EXPECT_TRUE(screen.contains(window.frameGeometry()))
        << name << " at " << text(window.frameGeometry()) << " (smallest " << window.minimumSizeHint().width()
        << "x" << window.minimumSizeHint().height() << ")";
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (!b->isVisibleTo(&window))
            continue;
        bool scrolled = false;
        for (QWidget* p = b->parentWidget(); p && p != &window; p = p->parentWidget())
            scrolled = scrolled || qobject_cast<QAbstractScrollArea*>(p) != nullptr;
        if (scrolled)
            continue;
        const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
        EXPECT_TRUE(screen.contains(at)) << name << ": button \"" << b->text().toStdString() << "\" at " << text(at);
    }
}

// Checks every modal window that comes up and closes it unanswered (its own questions are
// skipped: what matters is that it fits), noting the names seen.
class ModalWatch {
public:
    ModalWatch() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible())
                return;
            QApplication::processEvents(); // laid out and placed
            seen.insert(nameOf(*d));
            expectOnScreen(*d);
            d->QDialog::done(QDialog::Rejected);
        });
        m_timer.start(5);
    }
    std::set<std::string> seen;

private:
    QTimer m_timer;
};

struct Row {
    const char* name; // the window's object name
    // Opens it modally over the window (a menu command, or the dialog made directly when it
    // opens from inside another).
    std::function<void(CMainFrame&, Session&)> open;
};

std::function<void(CMainFrame&, Session&)> menu(const char* command) {
    return [command](CMainFrame& f, Session&) {
        QAction* a = f.action(command);
        ASSERT_NE(a, nullptr) << command;
        a->trigger();
    };
}

template <typename D, typename... Args> std::function<void(CMainFrame&, Session&)> made(Args... args) {
    return [args...](CMainFrame& f, Session&) {
        D d(args..., &f);
        d.exec();
    };
}

class ScreenFitTest : public FrameFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override { QSettings().clear(); }
};

class MainWindowFitTest : public FrameFixture {};

// The main window on its first run takes 80 % of the screen: all of it fits, the work panel's
// buttons too.
TEST_F(MainWindowFitTest, TheMainWindowFitsTheSmallestScreen) {
    QSettings().clear();
    CMainFrame frame(session, &files);
    frame.restoreWindowState();
    frame.show();
    openInFrame(frame, makeSequence({"Arch", "Tree"}));
    QApplication::processEvents();
    expectOnScreen(frame);
    // Nothing forces it wider or taller than the screen either.
    EXPECT_LE(frame.minimumSizeHint().width(), kScreen.width());
    EXPECT_LE(frame.minimumSizeHint().height(), kScreen.height());
    // The control panel above the grid shows whole: none of its buttons is scrolled out of sight.
    auto* area = frame.findChild<QScrollArea*>("WorkPanelArea");
    ASSERT_NE(area, nullptr);
    EXPECT_LE(area->widget()->minimumSizeHint().width(), area->viewport()->width());
}

TEST_F(MainWindowFitTest, AWindowKeptFromALargerScreenComesBackWhole) {
    QSettings().clear();
    {
        CMainFrame big(session, &files);
        big.restoreWindowState();
        big.show();
        big.setGeometry(300, 200, 1900, 1150); // as a larger screen kept it
        ASSERT_TRUE(big.close());
    }
    CMainFrame frame(session, &files);
    frame.restoreWindowState();
    frame.show();
    QApplication::processEvents();
    expectOnScreen(frame);
}

TEST_P(ScreenFitTest, TheDialogFitsTheSmallestScreen) {
    const Row& row = GetParam();
    CMainFrame frame(session, &files);
    frame.setOutputAdapters(
        std::make_unique<FixedFtdiDevices>(std::vector<FtdiDeviceInfo>{{0, 0, 0, 0, "A1B2C3", "FT232R USB UART"}}),
        std::make_unique<FixedNetworkAdapters>(std::vector<NetworkAdapter>{{"lo", "127.0.0.1"}}));
    frame.restoreWindowState();
    frame.show();
    openInFrame(frame, makeSequence({"Arch", "Tree", "Star"}));
    ModalWatch watch;
    row.open(frame, session);
    std::string seen;
    for (const auto& n : watch.seen)
        seen += " " + n;
    EXPECT_TRUE(watch.seen.contains(row.name)) << "never came up; seen:" << seen;
}

FixedFtdiDevices g_adapters({{0, 0, 0, 0, "A1B2C3", "FT232R USB UART"}});

INSTANTIATE_TEST_SUITE_P(
    Windows, ScreenFitTest,
    ::testing::Values(
        Row{"ManagerChannels", menu("Manage Raw Channels")},
        Row{"ManageSavedFiles", menu("Manage Saved VXO Files")},
        Row{"DSPFilter", [](CMainFrame& f, Session& s) { DSPFilter(s, &f).exec(); }},
        Row{"NoAudioDialog", made<NoAudioDialog>()},
        Row{"SelectBeatTrack", menu("Select A Beat Track Channel")},
        Row{"SelectChannels", menu("Select Channels and Assign to Display Group")},
        Row{"RgbConversion", menu("Auto Convert Channels to RGB")},
        Row{"MasterLighting", menu("Manage Master Lighting Channels")},
        Row{"StickyChannels", menu("Manage Sticky Channels")},
        Row{"ModifyEffect", menu("Ramp Up")},
        Row{"TemplateEditor", menu("Add a Custom Effect Group")},
        Row{"DimmingCurve", menu("Dimming Curves")},
        Row{"RGB_DimmingCurve", menu("RGB Dimming Curve")},
        Row{"ManageComPorts", menu("SetUp COM Ports")},
        Row{"SelectNIC", menu("Select Specific NIC Card")},
        Row{"Universes", menu("Select OutPut Method and Compile for Show")},
        Row{"PlayList", menu("Create a Play List")},
        Row{"ShowSchedule", menu("Create/Modify Show Schedule")},
        Row{"VideoStartShow", menu("Manage Start of Sequence Video Player Trigger")},
        Row{"TestPlayer", menu("Test VXO Player")},
        Row{"SetUpComPort", made<SetUpComPort>(ComPort{})},
        Row{"TransportType", made<TransportType>(TransportKind{})},
        Row{"SelectTime", made<SelectTimeDialog>(std::uint32_t{0})},
        Row{"GroupAction", made<GroupActionDialog>()},
        Row{"SelectComPort", [](CMainFrame& f, Session& s) { SelectComPort(s, &f).exec(); }},
        Row{"UsbSerial", [](CMainFrame& f, Session& s) { UsbSerial(g_adapters, s.prompts(), &f).exec(); }}),
    [](const auto& param) { return std::string(param.param.name); });

} // namespace
} // namespace vxo::test
