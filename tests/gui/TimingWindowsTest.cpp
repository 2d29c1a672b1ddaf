// The output timing windows offscreen: the lateness plot and its counts follow the engine, and
// the calibration moves the universe's delay and the audio offset live and saves them.
#include "output/TimingWindows.h"

#include "FrameFixture.h"
#include "core/output/RecordingDevices.h"
#include "desk/Application.h"
#include "desk/Calibration.h"
#include "support/SteppedAudioDevice.h"
#include "model/OutputTables.h"
#include "output/OutputCodes.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

#include <set>
#include <thread>

namespace vxo {
namespace {

using test::QuietAudio;
using test::SteppedDevice;

using namespace std::chrono_literals;

// A snapshot with one universe, 1, sent as E1.31 over Ethernet, with a single slot, marked ready
// for transmission so the engine can time it.
std::shared_ptr<OutputSnapshot> oneE131Universe() {
    auto s = std::make_shared<OutputSnapshot>();
    UniversePlan u;
    u.universe = 1;
    u.transport = TransportCode::Ethernet;
    u.protocol = Protocol::E131;
    u.slots.resize(1);
    s->universes = {u};
    s->readyForTransmission = true;
    s->gridCode = 2;
    s->numberOfTimeCells = 100;
    return s;
}

// The engine runs on a simulated clock with recording devices and is stepped by hand with pass(),
// so nothing leaves the process.
TEST(OutputTimingView, PlotsTheLatenessOfEachCellAndCountsTheMissedOnes) {
    testing::CallLog log;
    testing::RecordingSerialPorts serial{log};
    testing::RecordingFtdiDriver ftdi{log};
    testing::RecordingSender udp;
    testing::RecordingEvents events;
    testing::SimulatedClock clock;
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t) { return std::string("/dev/null"); }, Cid{},
                          [](int) {}};
    OutputEngine engine{clock, devices, events, nullptr};
    engine.publish(oneE131Universe());
    // Posts the code and runs one pass, so each step takes effect before the next. The test fails
    // if the post is refused.
    const auto run = [&](EngineCode code) {
        ASSERT_TRUE(engine.post(code).has_value());
        engine.pass();
    };
    run(EngineCode::InitialiseOutputs);
    run(EngineCode::ResumeOutput);
    run(EngineCode::StartTiming);
    clock.now = 4 * 2205 + 100; // three cells passed over
    // Passes until two cells have been sent, at most 200 times.
    for (int i = 0; i < 200 && engine.telemetry().cellsSent() < 2; ++i)
        engine.pass();

    OutputTimingView view(engine);
    view.resize(800, 320);
    view.show();
    // refresh() reads the engine's telemetry. With 2 cells sent and 3 missed, the summary starts
    // "Cells Sent: 2   Cells Missed: 3".
    view.refresh();
    const QString summary = view.summary()->text();
    EXPECT_TRUE(summary.startsWith("Cells Sent: 2   Cells Missed: 3")) << summary.toStdString();
    EXPECT_FALSE(summary.contains("Output is Off"));
    // The plot holds one lateness entry per cell, sent or missed: 2 + 3 = 5. The third entry is
    // expected to be -1.
    ASSERT_EQ(view.plot()->lateness().size(), 5u);
    EXPECT_EQ(view.plot()->lateness()[2], -1.0f);
    // The plot draws the cells: more than its background and grid.
    const QImage shot = view.plot()->grab().toImage();
    // Every second pixel of the offscreen grab is sampled. More than four distinct colours means
    // cells were drawn over the background and grid.
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 2)
        for (int x = 0; x < shot.width(); x += 2)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 4u);

    // After Finish, the summary reports that output is off.
    run(EngineCode::Finish);
    view.refresh();
    EXPECT_TRUE(view.summary()->text().startsWith("Output is Off")) << view.summary()->text().toStdString();
}

using TimingMenuTest = test::FrameFixture;

TEST_F(TimingMenuTest, EntriesOnTheOutPutMenuAndTheViewOpensOnce) {
    CMainFrame frame(session, &files);
    EXPECT_TRUE(frame.action("Calibrate Output Timing")->isEnabled());
    EXPECT_TRUE(frame.action("Output Timing")->isEnabled());
    // Triggered twice, the entry still leaves a single visible view.
    frame.action("Output Timing")->trigger();
    frame.action("Output Timing")->trigger();
    const auto views = frame.findChildren<OutputTimingView*>();
    ASSERT_EQ(views.size(), 1);
    EXPECT_TRUE(views[0]->isVisible());
    EXPECT_EQ(views[0]->windowTitle(), "Output Timing");
    // Without channels there is nothing to calibrate: the entry does nothing.
    frame.action("Calibrate Output Timing")->trigger();
    // No calibration window is created while the session has no channels.
    EXPECT_TRUE(frame.findChildren<CalibrateOutputTiming*>().isEmpty());
}

// Three channels go into universe 3 over E1.31, with a saved delay of 25, so the dialog has one
// universe and three channels to flash.
TEST_F(TimingMenuTest, CalibrationSlidersMoveTheDelayAndOffsetLiveAndSaveKeepsThem) {
    std::vector<GuidKey> keys;
    for (const char* name : {"Arch R", "Arch G", "Arch B"}) {
        ChannelSpec spec;
        spec.key = session.newKey();
        spec.name = name;
        keys.push_back(session.addChannel(spec)->key);
    }
    UniverseRecord r;
    r.h_Universe = 3;
    r.h_Transport = kTransportEthernet;
    r.h_Protocol = kProtocolE131;
    r.channelKeys = keys;
    session.tables().universes.append(std::move(r));
    std::filesystem::create_directories(session.workingFolder());

    testing::CallLog log;
    testing::RecordingSerialPorts serial{log};
    testing::RecordingFtdiDriver ftdi{log};
    testing::RecordingSender udp; // written by the engine's thread only
    SteppedDevice sound;
    MemorySettings settings;
    setUniverseDelay(settings, 3, 25);
    Application::Options o;
    o.sound = &sound;
    o.serial = &serial;
    o.ftdi = &ftdi;
    o.udp = &udp;
    Application app(session, settings, o);
    {
        CalibrateOutputTiming dialog(app, session);
        ASSERT_EQ(dialog.universe()->count(), 1);
        EXPECT_EQ(dialog.universe()->itemText(0), "Universe 3");
        EXPECT_EQ(dialog.channel()->maximum(), 3);
        // The channel maximum, 3, equals the number of channel keys in the universe.
        EXPECT_EQ(dialog.delaySlider()->value(), 25) << "starts from the saved delay";
        dialog.channel()->setValue(2);
        // Starts calibration on channel 2. The engine begins at the saved delay of 25 for universe
        // 3.
        dialog.startButton()->click();
        ASSERT_TRUE(dialog.calibration().running()) << dialog.status()->text().toStdString();
        EXPECT_EQ(dialog.startButton()->text(), "Stop");
        EXPECT_EQ(app.engine().outputTiming()->delayOf(3), 25u);

        // Slider moves reach the engine and the song player at once. Settings keep 25 until Save,
        // which writes the delay of 140 and the offset of -45, stored under the sound device's
        // name.
        dialog.delaySlider()->setValue(140);
        dialog.offsetSlider()->setValue(-45);
        EXPECT_EQ(app.engine().outputTiming()->delayOf(3), 140u) << "the delay moves while it plays";
        EXPECT_EQ(app.songPlayerIfAny()->audioOffsetMs(), -45);
        EXPECT_EQ(settings.value(universeDelayKey(3)), std::optional<std::string>("25")) << "not kept before Save";
        dialog.saveButton()->click();
        EXPECT_EQ(settings.value(universeDelayKey(3)), std::optional<std::string>("140"));
        EXPECT_EQ(settings.value(audioOffsetKey(sound.name())), std::optional<std::string>("-45"));
        // Waits up to 500 × 2 ms for the engine's own thread to send a cell.
        for (int i = 0; i < 500 && app.engine().telemetry().cellsSent() == 0; ++i)
            std::this_thread::sleep_for(2ms);
        EXPECT_GT(app.engine().telemetry().cellsSent(), 0u) << "the flashing goes through the engine";
        // A second click stops calibration, and output stops with it.
        dialog.startButton()->click();
        EXPECT_FALSE(dialog.calibration().running());
        EXPECT_FALSE(app.engine().outputActive());
    }
    // Runs after the dialog's scope has ended, so the dialog is destroyed before output is shut
    // down.
    app.shutDownOutput();
}

} // namespace
} // namespace vxo
