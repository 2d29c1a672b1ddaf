#pragma once

#include "audio/AudioPlayer.h"
#include "desk/ShowPlayback.h"
#include "output/OutputEngine.h"
#include "show/ShowServices.h"
#include "support/Clock.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kComportsFailed = "Comports failed to Initialize";
inline constexpr std::string_view kAudioOpenError = "Error Opening Audio File";
// How long the show waits for the engine's acknowledgement: opening or closing many ports
// (E1.31 closes with three packets 25 ms apart) takes longer than the editor's 60 ms.
inline constexpr int kShowEngineWaitMs = 5000;

// The show's engine commands over the real-time output engine. Each waits for the engine's
// acknowledgement; a command not acknowledged in time is a failure, never a success.
class EngineShowEngine final : public ShowEngine {
public:
    explicit EngineShowEngine(OutputEngine& engine, int waitMs = kShowEngineWaitMs) : m_engine(engine), m_wait(waitMs) {}
    bool haltOutput() override;
    // Output off and every port closed (E1.31 universes get their stream-terminated packets).
    bool finish() override;
    // Opens the ports of the published snapshot; true only on an acknowledged success.
    bool initialiseOutputs();
    bool resumeOutput();
    std::optional<std::string> songTimingLine() const override;
    OutputEngine& engine() { return m_engine; }

private:
    bool command(EngineCode code);
    OutputEngine& m_engine;
    int m_wait;
};

// The show's audio over the audio player: a song's PCM file played at full speed.
class PlayerShowAudio final : public ShowAudio {
public:
    explicit PlayerShowAudio(AudioPlayer& player) : m_player(player) {}
    // Returns once the player has stopped.
    void stop() override;
    bool ended() const override { return m_player.ended(); }
    void clearEnded() override { m_player.clearEnded(); }
    // Starts the song; false when it is not playing afterwards.
    bool start(const std::filesystem::path& file, std::uint16_t gridCode);

private:
    AudioPlayer& m_player;
};

// Plays one loaded song: its cache into an output snapshot for the engine, the ports opened,
// the RDS text written, the players told; then their videos and its audio started.
class EngineSongPlayer final : public SongPlayer {
public:
    struct Parts {
        EngineShowEngine& engine;
        PlayerShowAudio& audio;
        PlayerMessenger& players;
        NetworkLog& log;
        ShowTriggerActions& triggers;
        const Clock& clock;
        std::filesystem::path cacheFolder; // where the song loader wrote "Song<index>"
        // The delays and synchronisation for a song's universes (none: neither).
        std::function<std::shared_ptr<const OutputTiming>(const OutputSnapshot&)> timing;
    };
    explicit EngineSongPlayer(Parts parts) : m_p(std::move(parts)) {}
    std::optional<SongCue> prepare(const PlayListEntry& entry, const SongStartContext& context,
                                   ShowErrorReporter& reporter) override;
    void startVideos(const SongCue& cue) override;
    bool startAudio(const PlayListEntry& entry, const SongStartContext& context, ShowErrorReporter& reporter) override;

private:
    Parts m_p;
};

} // namespace vxo
