#include "desk/Calibration.h"

#include "desk/Application.h"
#include "session/Session.h"
#include "support/Settings.h"
#include "support/UserPrompts.h"

#include "audio/PcmFile.h"
#include "core/output/RecordingDevices.h"
#include "support/SteppedAudioDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace vxo {
namespace {

using test::QuietAudio;
using test::SteppedDevice;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

class LockedSender final : public DatagramSender {
public:
    std::expected<void, int> activate(const std::string&) override { return m_active = true, std::expected<void, int>{}; }
    void deactivate() override { m_active = false; }
    bool active() const override { return m_active; }
    SendResult send(const Ipv4Endpoint&, std::span<const std::uint8_t> b) override {
        std::lock_guard lock(m_mutex);
        m_sent.emplace_back(b.begin(), b.end());
        return {SendResult::Ok, 0, b.size()};
    }
    std::vector<Bytes> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Bytes> m_sent;
    std::atomic<bool> m_active{false};
};

UniversePlan e131(std::uint32_t universe, std::size_t slots) {
    UniversePlan u;
    u.universe = universe;
    u.transport = TransportCode::Ethernet;
    u.protocol = Protocol::E131;
    u.slots.assign(slots, SlotSource{0, 0, nullptr});
    return u;
}

std::shared_ptr<OutputSnapshot> sequenceSnapshot() {
    auto s = std::make_shared<OutputSnapshot>();
    auto lit = std::make_shared<ChannelOutput>();
    lit->bytes[0].assign(100, 99); // the sequence's own levels must not show
    s->channels = {lit};
    UniversePlan control;
    control.universe = kControlUniverse;
    control.slots.resize(1);
    s->universes = {e131(7, 3), control};
    s->readyForTransmission = true;
    s->gridCode = 2;
    return s;
}

} // namespace

TEST(Calibration, ClickTrackAndFlashingChannel) {
    test::TempDir dir;
    ASSERT_TRUE(writeClickTrack(dir / "click.PCM", 2));
    auto reader = PcmReader::open(dir / "click.PCM");
    ASSERT_TRUE(reader.has_value());
    ASSERT_EQ(reader->readableFrames(), 2 * 44100u);
    std::vector<std::int16_t> samples(2 * 2 * 44100);
    ASSERT_EQ(reader->read(samples), 2 * 44100u);
    const auto loud = [&](std::size_t frame) { return samples[2 * frame] != 0 && samples[2 * frame + 1] != 0; };
    EXPECT_TRUE(loud(0) && loud(440) && loud(44100) && loud(44100 + 440));
    EXPECT_FALSE(loud(441) || loud(20000) || loud(44099) || loud(44100 + 441));

    const auto sequence = sequenceSnapshot();
    const auto flash = flashSnapshot(*sequence, 0, 1, 2);
    ASSERT_TRUE(flash);
    ASSERT_EQ(flash->universes.size(), 1u);
    EXPECT_EQ(flash->universes[0].universe, 7u);
    EXPECT_EQ(flash->gridCode, 1);
    EXPECT_EQ(flash->numberOfTimeCells, 80u);
    EXPECT_NE(flash->layout, sequence->layout);
    const std::pair<std::uint32_t, Bytes> cells[] = {
        {0, {0, 255, 0}}, {7, {0, 255, 0}}, {8, {0, 0, 0}}, {39, {0, 0, 0}}, {40, {0, 255, 0}}, {79, {0, 0, 0}}};
    for (const auto& [cell, expected] : cells) {
        Bytes out(3, 0xEE);
        editorChannelBytes(flash->universes[0], flash->channels, cell, {}, out);
        EXPECT_EQ(out, expected) << cell;
    }
    EXPECT_FALSE(flashSnapshot(*sequence, 1, 0, 2)) << "the control universe";
    EXPECT_FALSE(flashSnapshot(*sequence, 2, 0, 2)) << "no such universe";
    EXPECT_FALSE(flashSnapshot(*sequence, 0, 3, 2)) << "no such slot";
}

TEST(Calibration, FlashesInStepWithTheClickMovesTheDelayAndOffsetLiveAndSavesThem) {
    test::TempDir home;
    FixedClock clock{LocalTime{2026, 12, 13, 20, 0, 0, 0}};
    ScriptedPrompts prompts;
    testing::CallLog calls;
    testing::RecordingSerialPorts serial{calls};
    testing::RecordingFtdiDriver ftdi{calls};
    LockedSender udp;
    SteppedDevice sound;
    QuietAudio audioEvents;
    Session session{home.path() / "home", clock, prompts};
    fs::create_directories(session.workingFolder());
    MemorySettings settings;
    Application::Options o;
    o.sound = &sound;
    o.serial = &serial;
    o.ftdi = &ftdi;
    o.udp = &udp;
    Application app(session, settings, o);
    setUniverseDelay(settings, 7, 30);
    {
        Calibration calibration(app, audioEvents);
        const auto sequence = sequenceSnapshot();
        ASSERT_TRUE(calibration.start(*sequence, 0, 2).has_value());
        EXPECT_TRUE(calibration.running());
        EXPECT_EQ(calibration.delayMs(), 30) << "it starts from the saved delay";
        EXPECT_EQ(sound.frames.load(), kCalibrationSeconds * 44100u);
        // The start cell flashes once its delay has passed.
        for (int i = 0; i < 500 && udp.sent().empty(); ++i)
            std::this_thread::sleep_for(2ms);
        const auto sent = udp.sent();
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(Bytes(sent[0].begin() + 126, sent[0].end()), (Bytes{0, 0, 255}));

        calibration.setDelayMs(120);
        calibration.setOffsetMs(-30);
        EXPECT_EQ(app.engine().outputTiming()->delayOf(7), 120u);
        EXPECT_EQ(app.songPlayerIfAny()->audioOffsetMs(), -30);
        calibration.setDelayMs(5000);
        EXPECT_EQ(app.engine().outputTiming()->delayOf(7), 1000u);
        calibration.setDelayMs(120);
        calibration.save();
        EXPECT_EQ(settings.value(universeDelayKey(7)), std::optional<std::string>("120"));
        EXPECT_EQ(settings.value(audioOffsetKey(sound.name())), std::optional<std::string>("-30"));
        // Refused while it runs output itself of another kind.
        Calibration other(app, audioEvents);
        EXPECT_EQ(other.start(*sequence, 0, 0).error(), "Switch OutPut Sequence Off Before Calibrating");
        calibration.stop();
        EXPECT_FALSE(app.engine().outputActive());
        EXPECT_FALSE(app.engine().outputTiming());
    }
    app.shutDownOutput();
}

} // namespace vxo
