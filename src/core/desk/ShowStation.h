#pragma once

#include "audio/AudioPlayer.h"
#include "desk/ShowAdapters.h"
#include "desk/PlayerClock.h"
#include "desk/ShowPlayback.h"
#include "output/OutputEngine.h"
#include "show/PlayListShow.h"
#include "show/ShowNetwork.h"
#include "show/SongLoading.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace vxo {

// Everything a show plays through, for vxo-cli and the window alike: the program's output
// engine with the show's audio player as its clock, the song loader, the remote receiver and the
// adapters the runner drives. At the end the song stops and the ports close.
class ShowStation {
public:
    struct Options {
        std::filesystem::path dataFolder;    // holds ExportIFiles
        std::filesystem::path workingFolder; // song caches, the debug file
        ShowNetworkPorts ports;
        ShowNetworkSettings network; // where the remote listens, whom it accepts, where messages leave from
        // Each song's universe delays and E1.31 synchronisation (none: neither).
        std::function<std::shared_ptr<const OutputTiming>(const OutputSnapshot&)> timing;
    };

    // Over the program's running engine: follow points the engine's clock at the show's player
    // (nullptr when the station goes); the show's trigger actions are the engine's meanwhile.
    using FollowPlayer = std::function<void(const AudioPlayer*)>;
    ShowStation(const Clock& clock, OutputEngine& engine, FollowPlayer follow, AudioDevice& sound,
                AudioEvents& audioEvents, NetworkLog& log, PlayerAddressTable& players, Options options);
    ~ShowStation();
    ShowStation(const ShowStation&) = delete;
    ShowStation& operator=(const ShowStation&) = delete;

    ShowServices services(UserPrompts& prompts);

    OutputEngine& engine() { return *m_engine; }
    AudioPlayer& player() { return m_player; }
    RemoteState& remoteState() { return m_remoteState; }
    RemoteReceiver& remote() { return m_remote; }
    // The timing line of the song last played: {"cellsSent":…,"lateMs":{…}}.
    std::string songTimingLine() const { return m_engine->telemetry().stats().json(); }

private:
    const Clock& m_clock;
    Options m_o;
    NetworkLog& m_log;
    PlayerMessenger m_messenger;
    ShowTriggerActions m_triggers;
    OutputEngine* m_engine;
    FollowPlayer m_follow;
    AudioPlayer m_player;
    EngineShowEngine m_showEngine;
    PlayerShowAudio m_audio;
    ShowSongLoader m_loader;
    EngineSongPlayer m_songPlayer;
    RemoteState m_remoteState;
    RemoteReceiver m_remote;
};

} // namespace vxo
