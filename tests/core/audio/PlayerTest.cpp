#include "AudioFixtures.h"
#include "audio/AudioPlayer.h"
#include "audio/SdlAudioDevice.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace vxo {
namespace {

namespace fs = std::filesystem;

class FakeDevice final : public AudioDevice {
public:
    std::expected<void, std::string> open(int rate, std::function<void()> done) override {
        calls.push_back("open " + std::to_string(rate));
        if (failOpen)
            return std::unexpected(std::string("no device"));
        m_open = true;
        m_rate = rate;
        m_done = std::move(done);
        return {};
    }
    void play(std::span<const std::uint8_t> buffer) override {
        calls.push_back("play " + std::to_string(buffer.size()));
        bytes.assign(buffer.begin(), buffer.end());
    }
    void pause() override { calls.push_back("pause"); }
    void resume() override { calls.push_back("resume"); }
    void reset() override {
        calls.push_back("reset");
        m_done();
    }
    void close() override {
        calls.push_back("close");
        m_open = false;
    }
    bool isOpen() const override { return m_open; }
    int rate() const override { return m_rate; }
    std::uint64_t framesPlayed() const override { return played; }
    std::uint32_t outputLatencyFrames() const override { return latency; }
    std::string name() const override { return "fake card #1"; }
    void finishBuffer() { m_done(); }
    std::atomic<std::uint32_t> latency{0};

    std::vector<std::string> calls;
    std::vector<std::uint8_t> bytes;
    std::atomic<std::uint64_t> played{0};
    bool failOpen = false;

private:
    std::atomic<bool> m_open{false};
    int m_rate = 0;
    std::function<void()> m_done;
};

class RecordingMailbox final : public EngineMailbox {
public:
    void post(const EngineCommand& c) override {
        std::lock_guard lock(m);
        commands.push_back(c);
    }
    std::mutex m;
    std::vector<EngineCommand> commands;
};

class RecordingEvents final : public AudioEvents {
public:
    void playStateChanged(bool playing) override {
        std::lock_guard lock(m);
        states.push_back(playing);
    }
    void error(std::string_view text) override {
        std::lock_guard lock(m);
        errors.emplace_back(text);
    }
    std::mutex m;
    std::vector<bool> states;
    std::vector<std::string> errors;
};

class PlayerTest : public ::testing::Test {
protected:
    PlayerTest() {
        std::vector<std::int16_t> s(2 * 441000);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<std::int16_t>(i / 2);
        test::writePcm(playFile, s);
    }
    test::TempDir dir;
    fs::path playFile = dir / "VXO_PlayFile.Hwav";
    FakeDevice device;
    RecordingMailbox engine;
    RecordingEvents events;
};

TEST_F(PlayerTest, EachSpeedOpensTheDeviceAtItsRate) {
    const std::pair<int, int> speeds[] = {{100, 44100}, {75, 33075}, {50, 22050}, {25, 11025}};
    AudioPlayer player(device, engine, events, playFile);
    for (auto [speed, rate] : speeds) {
        player.setSpeed(speed);
        player.play({});
        player.stop();
        player.waitIdle();
        EXPECT_EQ(device.rate(), rate) << speed;
        EXPECT_EQ(engine.commands.back().speed, speed);
    }
    player.setSpeed(60); // not a speed: ignored
    EXPECT_EQ(player.speed(), 25);
}

TEST_F(PlayerTest, PlayFromTheMarkStartsThereAndTellsTheEngine) {
    AudioPlayer player(device, engine, events, playFile);
    player.play({true, 100, 150, 2, {}});
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Playing);
    EXPECT_EQ(player.startPosition(), 220500u);
    EXPECT_EQ(player.endPosition(), std::optional<std::uint64_t>(110250u));
    ASSERT_EQ(engine.commands.size(), 1u);
    EXPECT_EQ(engine.commands[0].code, EngineCommand::StartTiming);
    EXPECT_EQ(engine.commands[0].startPosition, 220500u);
    ASSERT_EQ(device.bytes.size(), (441000u - 220500u) * 4);
    EXPECT_EQ(loadLE<std::int16_t>(device.bytes.data()), static_cast<std::int16_t>(220500));
    device.played = 1000;
    EXPECT_EQ(player.songPosition(), std::optional<std::uint64_t>(221500u));
    player.play({}); // ignored while playing
    player.waitIdle();
    EXPECT_EQ(engine.commands.size(), 1u);
}

TEST_F(PlayerTest, ThePositionIsWhatIsHeardTheDevicesLatencyTakenOffAndTheOffsetAdded) {
    AudioPlayer player(device, engine, events, playFile);
    player.setSpeed(50); // 22050 frames a second: 22 frames a millisecond, as the device plays them
    player.play({});
    player.waitIdle();
    device.played = 10000;
    device.latency = 2048; // buffered in the backend and the card
    const struct {
        int offsetMs;
        std::uint64_t heard;
    } cases[] = {
        {0, 10000 - 2048},
        {100, 10000 - 2048 + 2205},    // lights ahead of the device: the engine is told a later position
        {-100, 10000 - 2048 - 2205},
        {-1000, 0},                    // never before the start
        {5000, 10000 - 2048 + 22050},  // kept within a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offsetMs);
        player.setAudioOffsetMs(c.offsetMs);
        EXPECT_EQ(player.position(), std::optional<std::uint64_t>(c.heard));
    }
    player.setAudioOffsetMs(0);
    device.played = 1000; // still in the device's buffers: nothing heard yet
    EXPECT_EQ(player.position(), std::optional<std::uint64_t>(0u));
    EXPECT_EQ(player.songPosition(), std::optional<std::uint64_t>(0u));
    EXPECT_EQ(audioOffsetKey(device.name()), "Audio/OffsetMs/fake_card__1");
    player.stop();
    player.waitIdle();
}

TEST_F(PlayerTest, PauseThenPlayResumesTheSameDeviceAndResynchronises) {
    AudioPlayer player(device, engine, events, playFile);
    player.play({true, 10, 0, 4, {}});
    player.pause();
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Paused);
    player.play({});
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Playing);
    ASSERT_EQ(engine.commands.size(), 2u);
    EXPECT_EQ(engine.commands[1].code, EngineCommand::Resynchronise);
    EXPECT_EQ(engine.commands[1].startPosition, 44100u);
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"open 44100", "play " + std::to_string((441000 - 44100) * 4), "pause",
                                        "resume"}));
    EXPECT_FALSE(player.endPosition());
}

TEST_F(PlayerTest, StopAndCompletionCloseTheDevice) {
    AudioPlayer player(device, engine, events, playFile);
    player.play({});
    player.waitIdle();
    device.finishBuffer();
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Stopped);
    EXPECT_FALSE(player.position());
    player.play({});
    player.pause();
    player.stop();
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Stopped);
    EXPECT_EQ(device.calls.back(), "close");
    EXPECT_EQ(events.states, (std::vector<bool>{true, false, true, false}));
}

TEST_F(PlayerTest, EndedOnlyWhenTheSongPlayedToItsEnd) {
    AudioPlayer player(device, engine, events, playFile);
    // A song that plays out sets the flag; the next play clears it.
    player.play({});
    player.waitIdle();
    EXPECT_FALSE(player.ended());
    device.finishBuffer();
    player.waitIdle();
    EXPECT_TRUE(player.ended());
    player.play({});
    player.waitIdle();
    EXPECT_FALSE(player.ended());
    // Stopped, playing or paused: the completion a stop causes is not an end.
    player.stop();
    player.waitIdle();
    EXPECT_FALSE(player.ended());
    player.play({});
    player.pause();
    player.stop();
    player.waitIdle();
    EXPECT_FALSE(player.ended());
    player.play({});
    player.waitIdle();
    device.finishBuffer();
    player.waitIdle();
    ASSERT_TRUE(player.ended());
    player.clearEnded();
    EXPECT_FALSE(player.ended());
}

TEST_F(PlayerTest, ARequestNamingASongPlaysThatFile) {
    const fs::path other = dir / "Song.PCM";
    test::writePcm(other, std::vector<std::int16_t>(2 * 100, 7));
    AudioPlayer player(device, engine, events, playFile);
    PlayRequest r;
    r.file = other;
    player.play(r);
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Playing);
    EXPECT_EQ(device.bytes.size(), 400u);
    EXPECT_EQ(loadLE<std::int16_t>(device.bytes.data()), 7);
    player.stop();
    r.file = dir / "Missing.PCM";
    player.play(r);
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Stopped);
}

TEST_F(PlayerTest, BadRequestsAndFilesAreRefusedWithoutOpeningTheDevice) {
    AudioPlayer player(device, engine, events, playFile);
    player.play({true, 201, 0, 4, {}}); // cell 201 of 100 ms is past 10 s
    player.waitIdle();
    EXPECT_EQ(events.errors, std::vector<std::string>{"The Play Mark is past the end of the song"});
    EXPECT_TRUE(device.calls.empty());

    test::writeFile(playFile, "RIFF1234");
    player.play({});
    player.waitIdle();
    EXPECT_TRUE(device.calls.empty());

    // More frames in the file than its header says: the buffer holds the header's count.
    test::writePcm(playFile, std::vector<std::int16_t>(2000, 1), 100);
    device.failOpen = true;
    player.play({});
    player.waitIdle();
    EXPECT_EQ(events.errors.back(), "Failed to Open WaveOut");
    device.failOpen = false;
    player.play({});
    player.waitIdle();
    EXPECT_EQ(device.bytes.size(), 400u);
    EXPECT_EQ(player.state(), AudioPlayer::Playing);
}

// Through SDL with the dummy driver: it paces the callback in real time without a sound card.
class SdlPlayback : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
};

TEST_F(SdlPlayback, PlaysToTheEndAndThePositionAdvancesAtTheSpeedsRate) {
    test::TempDir dir;
    const fs::path file = dir / "VXO_PlayFile.Hwav";
    test::writePcm(file, test::tone(44100 / 5, 440)); // 0.2 s
    SdlAudioDevice device;
    RecordingMailbox engine;
    RecordingEvents events;
    AudioPlayer player(device, engine, events, file);
    for (int speed : {100, 50}) {
        player.setSpeed(speed);
        player.play({});
        player.waitIdle();
        ASSERT_EQ(player.state(), AudioPlayer::Playing)
            << (events.errors.empty() ? "" : events.errors.back());
        EXPECT_EQ(device.rate(), AudioPlayer::rateForSpeed(speed));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        std::uint64_t last = 0;
        bool advanced = false;
        while (player.state() != AudioPlayer::Stopped && std::chrono::steady_clock::now() < deadline) {
            if (const auto p = player.position()) {
                EXPECT_GE(*p, last);
                advanced = advanced || *p > last;
                last = *p;
                EXPECT_LE(*p, 44100u / 5);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        player.waitIdle();
        EXPECT_EQ(player.state(), AudioPlayer::Stopped) << speed;
        EXPECT_TRUE(advanced) << speed;
    }
    // Stop in the middle of a paused song still completes and closes.
    player.play({});
    player.pause();
    player.stop();
    player.waitIdle();
    EXPECT_EQ(player.state(), AudioPlayer::Stopped);
    EXPECT_FALSE(device.isOpen());
}

TEST_F(SdlPlayback, PositionRunsOnBetweenCallbacksNeverBackwardsAndHoldsWhilePaused) {
    // The device hands out its frames 1,024 at a time; the position between two callbacks is
    // run on by the clock, so values between the callbacks' steps appear.
    SdlAudioDevice device;
    ASSERT_TRUE(device.open(44100, [] {}).has_value());
    std::vector<std::uint8_t> silence(44100 * 4, 0); // 1 s
    device.play(silence);
    std::uint64_t last = 0;
    bool between = false;
    for (int i = 0; i < 150; ++i) {
        const std::uint64_t p = device.framesPlayed();
        EXPECT_GE(p, last);
        EXPECT_LE(p, 44100u);
        between = between || p % 1024 != 0;
        last = p;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(between) << "the position only ever moved in whole callbacks";
    device.pause();
    const std::uint64_t held = device.framesPlayed();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(device.framesPlayed(), held) << "paused: the position stays";
    device.resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_GE(device.framesPlayed(), held);
    device.close();
}

} // namespace
} // namespace vxo
