#pragma once

#include "audio/AudioDevice.h"
#include "desk/PlayerClock.h"
#include "desk/ShowStation.h"
#include "output/FtdiDevice.h"
#include "output/OutputEngine.h"
#include "output/SerialPort.h"
#include "store/EffectStore.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vxo {

class AudioPlayer;
class DatagramSender;
class Session;
class Settings;

// One run of the program, window or not: the effects store, this machine's output devices, the
// one output engine, the song's player and the show station. `vxo` and `vxo-cli` each make one
// in main and hand it down; nothing else builds devices or an engine.
//
// The output side (devices, engine thread) and the sound device are made on first use, so a
// command that only reads a sequence opens no socket and no audio driver.
class Application {
public:
    struct Options {
        // COM port device paths that win over the settings for this run (vxo-cli --com).
        std::map<std::uint32_t, std::string> comPaths;
        // The sound and output devices (this machine's when none); tests give recording ones,
        // which outlive the application.
        AudioDevice* sound = nullptr;
        SerialPorts* serial = nullptr;
        FtdiDriver* ftdi = nullptr;
        DatagramSender* udp = nullptr;
    };

    // settings: where COM device paths, the E1.31 source identifier and the show network's
    // settings are kept; it outlives the application.
    Application(Session& session, Settings& settings);
    Application(Session& session, Settings& settings, Options options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Session& session() { return m_session; }
    Settings& settings() { return m_settings; }
    EffectStore& store() { return m_store; }

    // The one output engine. Its thread runs from startEngine() until shutDownOutput().
    OutputEngine& engine();
    OutputDevices& devices();
    // COM port device paths that win over the settings; before the output side is first used.
    void setComPaths(std::map<std::uint32_t, std::string> paths) { m_options.comPaths = std::move(paths); }
    void startEngine();
    // Output stops, the ports close (E1.31 receivers are told the stream ended) and the engine
    // thread ends; bounded. Safe to call more than once.
    void shutDownOutput();
    // The E1.31 source identifier, made and kept in the settings the first time output is
    // asked for; the engine reads it only after the opening command this precedes.
    void prepareSourceId();

    // Where the engine's error-slot texts and end-of-range reports go from now on (none: the
    // slot is freed at once). The sink frees the slot once it has shown the text.
    void routeOutputEvents(OutputEvents* sink);

    // The sound device every song of this run plays on.
    AudioDevice& sound();
    // The sound device's audio offset (setting audioOffsetKey(device), ms): applied to every
    // player of this run; set keeps it and applies it at once.
    int audioOffsetMs();
    void setAudioOffsetMs(int ms);

    // The universe delays and E1.31 synchronisation of the settings for the snapshot's
    // universes, with this run's overrides; unusable settings are said in problems.
    std::shared_ptr<const OutputTiming> outputTiming(const OutputSnapshot& snapshot, const TimingOverrides& overrides,
                                                     std::vector<std::string>* problems = nullptr) const;

    // The editor's song player, made on first use; the engine's clock follows it.
    AudioPlayer& songPlayer(AudioEvents& events);
    AudioPlayer* songPlayerIfAny() { return m_player.get(); }
    // Stops and ends the editor's player (after the engine stopped following it).
    void closeSongPlayer();

    // The show station over the one engine (one show per program run). While it lives, the
    // engine follows the show's player and fires the show's triggers.
    ShowStation& openShowStation(AudioEvents& audioEvents, NetworkLog& log, PlayerAddressTable& players,
                                 ShowStation::Options options);
    ShowStation* showStation() { return m_station.get(); }
    void closeShowStation();

private:
    class RoutedEvents;
    struct Output;
    Output& output();

    Session& m_session;
    Settings& m_settings;
    Options m_options;
    EffectStore m_store;
    std::unique_ptr<RoutedEvents> m_events;
    std::unique_ptr<Output> m_output;
    std::unique_ptr<AudioDevice> m_ownSound;
    AudioDevice* m_sound = nullptr;
    std::unique_ptr<AudioPlayer> m_player;
    std::unique_ptr<ShowStation> m_station;
    bool m_haveSourceId = false;
    bool m_outputDown = false;
};

} // namespace vxo
