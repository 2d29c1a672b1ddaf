/*
 * Holds one run's output side, sound device, editor's song player and show station, each made on
 * first use. The output side builds this machine's devices, or those given in Options, and one
 * engine whose messages pass through RoutedEvents to whichever sink route() last set. The engine's
 * clock follows the editor's player unless a show station lives, which then gives the clock its
 * own player. Output runs from startEngine() until shutDownOutput() and cannot start again after
 * that.
 */
#include "desk/Application.h"

#include "audio/AudioPlayer.h"
#include "audio/SdlAudioDevice.h"
#include "audio/SongFiles.h"
#include "kit/MulticastSender.h"
#include "output/CurveCache.h"
#include "output/OutputSettings.h"
#include "session/Session.h"
#include "support/Settings.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <thread>

namespace vxo {

// The engine is made once, with one events object for its whole life; who shows its messages
// changes (the editor's message boxes, a show's list, a terminal), so the texts pass through here.
class Application::RoutedEvents final : public OutputEvents {
public:
    explicit RoutedEvents(Application& app) : m_app(app) {}
    // Stored atomically, so a call that loads the sink gets either the old sink or the new one.
    void route(OutputEvents* sink) { m_sink.store(sink); }

    // With no sink set, nothing will show the text, so the slot is freed here rather than left
    // taken.
    void errorPosted(int slot, const std::string& text) override {
        if (OutputEvents* sink = m_sink.load())
            sink->errorPosted(slot, text);
        else
            m_app.engine().errors().free(slot);
    }
    // Position and end-of-range reports are dropped while no sink is set.
    void playPosition(std::uint64_t frames, std::uint32_t cellCounter) override {
        if (OutputEvents* sink = m_sink.load())
            sink->playPosition(frames, cellCounter);
    }
    void endOfRange() override {
        if (OutputEvents* sink = m_sink.load())
            sink->endOfRange();
    }

private:
    Application& m_app;
    std::atomic<OutputEvents*> m_sink{nullptr};
};

// This machine's devices and the engine over them.
struct Application::Output {
    // Fields are built in declaration order, and each reference here binds to a field declared
    // above it. ownUdp is made only when Options gives no sender, and udp then refers to it.
    Output(Application& app)
        : serial(app.m_options.serial ? *app.m_options.serial : ownSerial),
          ftdi(app.m_options.ftdi ? *app.m_options.ftdi : ownFtdi),
          ownUdp(app.m_options.udp ? nullptr : makeUdpSender()),
          udp(app.m_options.udp ? *app.m_options.udp : *ownUdp),
          devices{serial, ftdi, udp,
                  [&app](std::uint32_t n) {
                      // A path from Options wins over the settings: if comPaths holds only port 3,
                      // port 3 uses that path and port 5 asks comDevicePath.
                      const auto it = app.m_options.comPaths.find(n);
                      return it != app.m_options.comPaths.end() ? it->second : comDevicePath(app.m_settings, n);
                  },
                  Cid{}, [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }},
          engine(clock, devices, *app.m_events, &spawn, engineOptions(app.m_session)) {}

    // The curves are read from the session's DimmingCurves folder, whose path is taken once, when
    // the output side is made.
    static OutputEngine::Options engineOptions(Session& session) {
        OutputEngine::Options o;
        o.curves = [folder = session.homeSubfolder("DimmingCurves")](auto report) {
            return curvesFromFiles(folder, std::move(report));
        };
        return o;
    }

    SystemSerialPorts ownSerial;
    LibFtdiDriver ownFtdi;
    SerialPorts& serial;
    FtdiDriver& ftdi;
    std::unique_ptr<DatagramSender> ownUdp;
    DatagramSender& udp;
    OutputDevices devices;
    PlayerClock clock;
    SpawnTriggers spawn; // the control universe's programs, started as the song reaches them
    OutputEngine engine;
    bool started = false;
};

Application::Application(Session& session, Settings& settings) : Application(session, settings, Options{}) {}

Application::Application(Session& session, Settings& settings, Options options)
    : m_session(session), m_settings(settings), m_options(std::move(options)), m_store(session.prompts()),
      m_events(std::make_unique<RoutedEvents>(*this)) {
    m_store.setClock(session.clock());
}

// The station goes first, then the editor's player stops before output halts. closeSongPlayer runs
// last; with no station left, it also detaches the clock from the player.
Application::~Application() {
    closeShowStation();
    if (m_player)
        m_player->stop();
    shutDownOutput();
    closeSongPlayer();
}

Application::Output& Application::output() {
    if (!m_output)
        m_output = std::make_unique<Output>(*this);
    return *m_output;
}

OutputEngine& Application::engine() { return output().engine; }

OutputDevices& Application::devices() { return output().devices; }

// Starts at most once. After shutDownOutput, m_outputDown stays set, so the engine is never
// restarted.
void Application::startEngine() {
    Output& o = output();
    if (o.started || m_outputDown)
        return;
    o.started = true;
    o.engine.start();
}

// Does nothing when output was never built. The flag is set before the posts, so a second call
// returns at once. Halting is posted before quit.
void Application::shutDownOutput() {
    if (!m_output || m_outputDown)
        return;
    m_outputDown = true;
    (void)m_output->engine.post(EngineCode::HaltOutput);
    m_output->engine.quit();
}

// Setting the identifier builds the output side if needed. Later calls keep the first identifier.
void Application::prepareSourceId() {
    if (m_haveSourceId)
        return;
    devices().cid = installationCid(m_settings);
    m_haveSourceId = true;
}

void Application::routeOutputEvents(OutputEvents* sink) { m_events->route(sink); }

// Uses the device from Options when one is given. Otherwise it makes and owns an SDL device once.
// The pointer is cached either way.
AudioDevice& Application::sound() {
    if (!m_sound) {
        if (!m_options.sound)
            m_ownSound = std::make_unique<SdlAudioDevice>();
        m_sound = m_options.sound ? m_options.sound : m_ownSound.get();
    }
    return *m_sound;
}

// A setting that is not a whole integer counts as 0. For example, "-20" gives -20, but "15ms"
// leaves trailing text and " 15" fails to parse, so both give 0. The result is then clamped.
int Application::audioOffsetMs() {
    const auto v = m_settings.value(audioOffsetKey(sound().name()));
    int ms = 0;
    if (v) {
        const auto [p, ec] = std::from_chars(v->data(), v->data() + v->size(), ms);
        if (ec != std::errc() || p != v->data() + v->size())
            ms = 0;
    }
    return std::clamp(ms, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
}

// The clamped value is stored, then applied to whichever players exist now. Players made later
// read it through audioOffsetMs().
void Application::setAudioOffsetMs(int ms) {
    ms = std::clamp(ms, -kMaxAudioOffsetMs, kMaxAudioOffsetMs);
    m_settings.setValue(audioOffsetKey(sound().name()), std::to_string(ms));
    if (m_player)
        m_player->setAudioOffsetMs(ms);
    if (m_station)
        m_station->player().setAudioOffsetMs(ms);
}

std::shared_ptr<const OutputTiming> Application::outputTiming(const OutputSnapshot& snapshot,
                                                              const TimingOverrides& overrides,
                                                              std::vector<std::string>* problems) const {
    std::vector<std::uint32_t> universes;
    for (const auto& u : snapshot.universes)
        if (!u.isControl())
            universes.push_back(u.universe);
    return std::make_shared<const OutputTiming>(
        withOverrides(readOutputTiming(m_settings, universes, problems), overrides));
}

// The clock follows the new player only when no station lives, because the station's player holds
// the clock until the station closes.
AudioPlayer& Application::songPlayer(AudioEvents& events) {
    if (!m_player) {
        m_player = std::make_unique<AudioPlayer>(sound(), engine(), events,
                                                 WorkCopies::in(m_session.workingFolder()).play);
        m_player->setAudioOffsetMs(audioOffsetMs());
        if (!m_station)
            output().clock.follow(m_player.get());
    }
    return *m_player;
}

// The clock stops following this player before it is destroyed, but only when no station holds the
// clock.
void Application::closeSongPlayer() {
    if (!m_player)
        return;
    if (m_output && !m_station)
        m_output->clock.follow(nullptr);
    m_player->quit();
    m_player.reset(); // joins the playback thread once it has closed the device
}

// A second call returns the existing station and ignores its arguments. Without a timing in the
// options, the station uses the settings' timing with no overrides.
ShowStation& Application::openShowStation(AudioEvents& audioEvents, NetworkLog& log, PlayerAddressTable& players,
                                          ShowStation::Options options) {
    if (m_station)
        return *m_station;
    prepareSourceId();
    Output& o = output();
    auto follow = [this](const AudioPlayer* player) {
        // The show's player while it lives, then the editor's again.
        m_output->clock.follow(player ? player : m_player.get());
    };
    if (!options.timing)
        options.timing = [this](const OutputSnapshot& s) { return outputTiming(s, {}); };
    m_station = std::make_unique<ShowStation>(m_session.clock(), o.engine, std::move(follow), sound(), audioEvents,
                                              log, players, std::move(options));
    m_station->player().setAudioOffsetMs(audioOffsetMs());
    startEngine();
    return *m_station;
}

// Once the station is gone, the engine's triggers go back to the spawn programs and the engine is
// told no show runs.
void Application::closeShowStation() {
    if (!m_station)
        return;
    m_station.reset();
    if (m_output) {
        m_output->engine.setTriggerActions(&m_output->spawn);
        m_output->engine.setShowRunning(false);
    }
}

} // namespace vxo
