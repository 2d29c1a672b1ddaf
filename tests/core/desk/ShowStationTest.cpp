/*
 * Tests the show station over recording devices. The devices are serial and FTDI fakes, a UDP
 * sender that captures every E1.31 datagram, and a stepped sound device whose played count the
 * test sets to move the audio position. A compiled song is written as XML, converted by the
 * station's loader and started in two steps, prepare then startAudio. The engine's thread sends
 * datagrams on its own, so the test polls them with eventually. The tests cover the debug trace,
 * the stream-terminated packets on finish, and the station lending its player to an outside clock
 * only while it exists. They also cover failures that are logged while the show goes on.
 */
#include "desk/ShowStation.h"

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
#include <fstream>
#include <mutex>
#include <thread>

namespace vxo {
namespace {

using test::QuietAudio;
using test::SteppedDevice;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// E1.31 datagrams as the engine thread sends them, read by the test under the lock.
class LockedSender final : public DatagramSender {
public:
    // Activation always succeeds and only records the flag.
    std::expected<void, int> activate(const std::string&) override { return m_active = true, std::expected<void, int>{}; }
    void deactivate() override { m_active = false; }
    bool active() const override { return m_active; }
    // Each datagram is copied under the lock because the engine thread sends while the test thread
    // reads. The send always reports Ok with the full size.
    SendResult send(const Ipv4Endpoint&, std::span<const std::uint8_t> b) override {
        std::lock_guard lock(m_mutex);
        m_sent.emplace_back(b.begin(), b.end());
        return {SendResult::Ok, 0, b.size()};
    }
    // Returns a copy, so the test can inspect it after the lock is released while sending
    // continues.
    std::vector<std::vector<std::uint8_t>> sent() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }

private:
    // Mutable, so the const sent() can still lock it.
    mutable std::mutex m_mutex;
    std::vector<std::vector<std::uint8_t>> m_sent;
    std::atomic<bool> m_active{false};
};

// Collects errors and log lines; halted turns true once any error is reported.
struct Reporter final : ShowErrorReporter {
    std::vector<std::string> errors, lines;
    // A missing message is stored as an empty string, so it still counts as an error.
    void reportError(std::optional<std::string_view> m) override { errors.emplace_back(m.value_or("")); }
    void log(std::string_view line) override { lines.emplace_back(line); }
    bool halted() const override { return !errors.empty(); }
};

// A compiled song of 8 cells of 50 ms: one universe on the given transport.
std::string song(const std::string& universe) {
    // Eight cells at 50 ms each makes a 400 ms song with two channels, of which only channel 1
    // carries illumination data. The transport fragment is spliced into the universe.
    return "<VXO_OutputSequence><AudioSourcePcmFile>Song.PCM</AudioSourcePcmFile>"
           "<NumberOfTimeCells>8</NumberOfTimeCells><MilliSecPerTimeUnit>50</MilliSecPerTimeUnit>"
           "<NumberOfUniverses>1</NumberOfUniverses><TotalUniverses><Universe><UniverseNumber>1</UniverseNumber>" +
           universe +
           "<ChannelsInUniverse>2</ChannelsInUniverse><Channels><ChannelData><ChannelNumber>1</ChannelNumber>"
           "<IlluminationData><Block>0-10,20,30,40,50,60,70,80</Block></IlluminationData></ChannelData></Channels>"
           "</Universe></TotalUniverses></VXO_OutputSequence>";
}

// Ethernet E1.31 universe; its frames go through the LockedSender.
constexpr const char* kE131 = "<Transport>ETHERNET</Transport><Protocol>E131</Protocol>";
// Renard on COM port 3. The application's comPaths maps port 3 to /dev/fake3, which the failure
// test marks missing.
constexpr const char* kRenard = "<Transport>COM</Transport><ComPortNumber>3</ComPortNumber><Baud>57600</Baud>"
                                "<Protocol>RENARD</Protocol>";

struct ShowStationTest : ::testing::Test {
    test::TempDir home;
    FixedClock clock{LocalTime{2026, 12, 13, 20, 0, 0, 0}};
    ScriptedPrompts prompts;
    testing::CallLog calls;
    testing::RecordingSerialPorts serial{calls};
    testing::RecordingFtdiDriver ftdi{calls};
    LockedSender udp;
    // Port numbers become /dev/fakeN paths.
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t n) { return "/dev/fake" + std::to_string(n); }, {},
                          [](int) {}};
    testing::RecordingEvents outputEvents;
    SteppedDevice sound;
    QuietAudio audioEvents;
    NetworkLog log{home.path(), clock};
    PlayerAddressTable players;
    Reporter reporter;
    Session session{home.path() / "home", clock, prompts};
    MemorySettings settings;

    // The program's application over the recording devices, as the programs make theirs.
    Application::Options fakes() {
        Application::Options o;
        o.comPaths = {{3, "/dev/fake3"}};
        o.sound = &sound;
        o.serial = &serial;
        o.ftdi = &ftdi;
        o.udp = &udp;
        return o;
    }

    ShowStationTest() {
        fs::create_directories(home / "ExportIFiles");
        writeAudio();
    }
    void writeAudio() {
        // The header plus 4 bytes per frame for 44100 frames; the first test expects the sound
        // device to receive exactly 44100 frames.
        std::vector<std::uint8_t> pcm(kPcmHeaderBytes + 4 * 44100, 0); // one second of silence
        const auto h = pcmHeader(44100);
        std::copy(h.begin(), h.end(), pcm.begin());
        std::ofstream(home / "ExportIFiles" / "Song.PCM", std::ios::binary)
            .write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    }
    ShowStation::Options options() {
        ShowStation::Options o;
        o.dataFolder = home.path();
        o.workingFolder = home.path();
        o.network.listen = "127.0.0.1";
        o.ports.broadcast = "127.0.0.1"; // no broadcast leaves the test
        o.ports.playerTo = 9;
        return o;
    }
    // Converting writes the song's saved data for this entry. The EXPECT lets the entry come back
    // even on failure, and callers assert loaded themselves.
    PlayListEntry load(ShowServices& s, const std::string& universe) {
        std::ofstream(home / "ExportIFiles" / "Song.vxoIdata") << song(universe);
        PlayListEntry e;
        e.exportFile = home / "ExportIFiles" / "Song.vxoIdata";
        EXPECT_TRUE(s.loader.convert(e, reporter));
        return e;
    }
    // Polls up to 400 times at 5 ms, about two seconds, then checks once more so a late success
    // still counts.
    template <typename F> static bool eventually(F done) {
        for (int i = 0; i < 400 && !done(); ++i)
            std::this_thread::sleep_for(5ms);
        return done();
    }
};

// A song without videos starts in two steps, as the runner takes them.
bool startSong(SongPlayer& player, const PlayListEntry& entry, ShowErrorReporter& reporter) {
    // Fails if prepare yields no cue or a cue that wants videos, since videos would need
    // startVideos between the two steps.
    const auto cue = player.prepare(entry, {}, reporter);
    return cue && !cue->videos && player.startAudio(entry, {}, reporter);
}

TEST_F(ShowStationTest, ASongDrivesTheEngineUntilItsAudioEndsAndFinishTerminatesTheStream) {
    Application app(session, settings, fakes());
    app.routeOutputEvents(&outputEvents);
    ShowStation& station = app.openShowStation(audioEvents, log, players, options());
    // The station drives the application's engine rather than one of its own.
    EXPECT_EQ(&station.engine(), &app.engine()); // the program's one engine
    ShowServices s = station.services(prompts);
    const PlayListEntry entry = load(s, kE131);
    ASSERT_TRUE(entry.loaded);
    const fs::path debug = home / "DebugOutPutDataStreamShow.txt";
    // Debug output is switched on before the song starts so that the first output tick is traced.
    s.debugOutput(true, debug); // as the runner's "Write Debug File of OutPut" does
    ASSERT_TRUE(startSong(s.player, entry, reporter));
    EXPECT_TRUE(reporter.errors.empty());
    EXPECT_EQ(station.player().state(), AudioPlayer::Playing);
    EXPECT_EQ(sound.frames, 44100u);

    // The compiled bytes of the cells the position passes go out, unchanged by curves.
    sound.played = 2205 * 3 + 10;
    ASSERT_TRUE(eventually([&] { return !udp.sent().empty(); }));
    // Switching debug output off before reading the file is meant to leave the trace complete on
    // disk.
    s.debugOutput(false, debug);
    std::ifstream in(debug);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(trace.find("Enter Show Output - Tic "), std::string::npos) << trace;
    const auto first = udp.sent().front();
    // The options byte is 0 for ordinary data, and the first slot after the header carries a
    // non-zero level of at least 0x10.
    ASSERT_GT(first.size(), kE131HeaderSize + 1);
    EXPECT_EQ(first[kE131OptionsOffset], 0);
    EXPECT_GE(first[kE131HeaderSize], 0x10);

    EXPECT_FALSE(s.audio.ended());
    // Ending the sound sets the audio's ended flag, and clearEnded resets it so the next song can
    // report its own end.
    sound.end();
    ASSERT_TRUE(eventually([&] { return s.audio.ended(); }));
    s.audio.clearEnded();
    EXPECT_FALSE(s.audio.ended());

    // Finishing sends three stream-terminated packets after the ordinary data and leaves the
    // engine's output inactive.
    ASSERT_TRUE(s.engine.finish());
    const auto all = udp.sent();
    ASSERT_GE(all.size(), 4u);
    for (std::size_t i = all.size() - 3; i < all.size(); ++i)
        EXPECT_EQ(all[i][kE131OptionsOffset], kE131StreamTerminated) << i;
    EXPECT_EQ(all[all.size() - 4][kE131OptionsOffset], 0);
    EXPECT_FALSE(station.engine().outputActive());
}

TEST_F(ShowStationTest, OverTheProgramsEngineTheShowLendsItsPlayerAndTriggersForItsLife) {
    // Reads the position from whichever player is stored. The pointer is atomic because the engine
    // thread reads it while the station sets and clears it.
    struct FollowedClock final : PlaybackClock {
        std::atomic<const AudioPlayer*> player{nullptr};
        std::optional<std::uint64_t> position() const override {
            const AudioPlayer* p = player.load();
            return p ? p->position() : std::nullopt;
        }
    } followed;
    OutputEngine engine(followed, devices, outputEvents);
    engine.start();
    {
        // The callback is how the station lends its player to the engine's clock; it is called
        // with the player on construction.
        ShowStation station(clock, engine, [&](const AudioPlayer* p) { followed.player.store(p); }, sound,
                            audioEvents, log, players, options());
        EXPECT_EQ(followed.player.load(), &station.player());
        EXPECT_EQ(&station.engine(), &engine);
        ShowServices s = station.services(prompts);
        const PlayListEntry entry = load(s, kE131);
        ASSERT_TRUE(startSong(s.player, entry, reporter)) << (reporter.errors.empty() ? "" : reporter.errors[0]);
        // 2205 * 2 + 10 frames puts the position just inside cell 2.
        sound.played = 2205 * 2 + 10;
        ASSERT_TRUE(eventually([&] { return !udp.sent().empty(); }));
    }
    // Destroying the station hands back a null player and terminates the stream.
    EXPECT_EQ(followed.player.load(), nullptr);
    EXPECT_FALSE(engine.outputActive());
    const auto all = udp.sent();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all.back()[kE131OptionsOffset], kE131StreamTerminated);
    // The engine thread started above must be told to quit before the engine goes out of scope.
    engine.quit();
}

// Nothing halts the show: a song that cannot start is passed over with a line, and ports that
// do not open are logged and tried again at the next song while this one plays.
TEST_F(ShowStationTest, FailuresAreLoggedAndOnlyASongWithoutItsDataIsPassedOver) {
    // Each case names the transport, what is removed after loading, whether the song should still
    // play, and the log line expected.
    struct Case {
        const char* name;
        const char* universe;
        bool removeAudio;
        bool removeCache;
        bool plays;
        std::string line;
    } cases[] = {
        {"port does not open", kRenard, false, false, true, "Comports failed to Initialize - Tried Again at the Next Song"},
        {"audio gone", kE131, true, false, false,
         "Error Opening Audio File " + (home / "ExportIFiles" / "Song.PCM").string() + " - Song Skipped"},
        {"cache gone", kE131, false, true, false, "Unable to Open Song Saved Illumination Data File - Song Skipped"},
    };
    // Opening /dev/fake3 fails, so Renard songs cannot open their port.
    serial.missing["/dev/fake3"] = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh reporter and Application per case keep one case's lines and state from reaching
        // the next.
        reporter = {};
        Application app(session, settings, fakes());
        app.routeOutputEvents(&outputEvents);
        ShowStation& station = app.openShowStation(audioEvents, log, players, options());
        ShowServices s = station.services(prompts);
        const PlayListEntry entry = load(s, c.universe);
        ASSERT_TRUE(entry.loaded);
        if (c.removeAudio)
            fs::remove(home / "ExportIFiles" / "Song.PCM");
        if (c.removeCache)
            fs::remove(songCacheFile(home.path(), entry.index));
        EXPECT_EQ(startSong(s.player, entry, reporter), c.plays);
        // None of the failures is reported as an error, so nothing halts the show.
        EXPECT_TRUE(reporter.errors.empty());
        EXPECT_NE(std::find(reporter.lines.begin(), reporter.lines.end(), c.line), reporter.lines.end());
        EXPECT_EQ(station.player().state(), c.plays ? AudioPlayer::Playing : AudioPlayer::Stopped);
        if (c.plays) {
            // The adapter is back: the next song opens it without a word.
            serial.missing.clear();
            reporter = {};
            s.audio.stop();
            EXPECT_TRUE(startSong(s.player, entry, reporter));
            EXPECT_TRUE(std::none_of(reporter.lines.begin(), reporter.lines.end(),
                                     [](const std::string& l) { return l.starts_with("Comports"); }));
            // Restored so that later cases start from the same missing port.
            serial.missing["/dev/fake3"] = 2;
        }
        // Restores the PCM file removed by the audio case before the next case loads.
        writeAudio();
    }
}

// The engine's thread is never started, so no command is answered and both adapter calls return
// false.
TEST(ShowEngineAdapter, AnUnansweredCommandIsAFailure) {
    testing::CallLog calls;
    testing::RecordingSerialPorts serial{calls};
    testing::RecordingFtdiDriver ftdi{calls};
    testing::RecordingSender udp;
    OutputDevices devices{serial, ftdi, udp, [](std::uint32_t) { return std::string(); }, {}, [](int) {}};
    testing::RecordingEvents events;
    testing::SimulatedClock position;
    OutputEngine engine(position, devices, events); // its thread never started: nobody answers
    EngineShowEngine adapter(engine, 5);
    EXPECT_FALSE(adapter.initialiseOutputs());
    EXPECT_FALSE(adapter.haltOutput());
}

} // namespace
} // namespace vxo
