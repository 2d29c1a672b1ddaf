#pragma once

#include "audio/AudioPlayer.h"
#include "desk/TransportRules.h"

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>

namespace vxo {

class Application;
class LiveOutput;
class Progress;
class Renderer;
class Session;

// Play, Pause, Stop, Play From Mark and the loop restart over the song's playback thread. The
// player is made at the first play, on the working folder's play copy; a timer on the UI
// thread reads the song position (a short lock, never a wait on the playback thread) and
// reports it.
class Transport : public QObject, public AudioEvents {
    Q_OBJECT
public:
    // The song plays on the application's player, over its sound device and engine.
    Transport(Session& session, Renderer& renderer, Application& app, QObject* parent = nullptr);
    ~Transport() override;

    bool playing() const { return m_playing; }
    void setSpeed(int percent);
    // The beat-track channel is remembered at play when asked.
    void setBeatTrackActive(bool on) { m_beatTrack = on; }
    // Beat marks are placed now: the song plays with "Beat Track Active" ticked at its start.
    bool beatTrackPlacing() const { return m_playing && m_beatTrack; }
    // The cell the song is playing, while it plays.
    std::optional<std::uint32_t> playingCell() const;
    // The progress window of the rebuild when output is switched on (none when null).
    void setProgress(Progress* progress) { m_progress = progress; }

    void playPause();
    void pause();
    void stop();
    void playFromMark();
    // The "OutPut Sequence" box was clicked; returns what the box shows afterwards.
    bool setOutput(bool on);
    // The output engine playback drives and the switch commands (before the first play).
    void attachOutput(LiveOutput* live) { m_live = live; }
    // Stops the song, then the output thread, then ends the playback thread (the window is
    // closing).
    void shutDown();
    // The cell the next plain Play starts from.
    std::uint32_t resumeCell() const { return m_resumeCell; }
    // The loop end was reached and Play From Mark follows shortly.
    bool loopRestartPending() const { return m_loopRestart.isActive(); }

Q_SIGNALS:
    // Frames from the song's start, while the song plays; nullopt when it stopped.
    void position(std::optional<std::uint64_t> songFrames);
    void playingChanged(bool playing);
    void status(const QString& text);

public:
    // AudioEvents, on the playback thread: handed over to this object's thread.
    void playStateChanged(bool playing) override;
    void error(std::string_view text) override;

private:
    bool ready();
    TransportState state() const;
    // Waits for playback and posts the engine commands that come before the audio step.
    void prepare(const TransportSteps& steps);
    void postAll(const std::vector<EngineCode>& codes);
    void start(const PlayRequest& request);
    void poll();
    void rerenderBeatTrack();
    std::uint32_t cellOf(std::uint64_t frames) const;

    Session& m_session;
    Renderer& m_renderer;
    Application& m_app;
    LiveOutput* m_live = nullptr;
    Progress* m_progress = nullptr;
    AudioPlayer* m_player = nullptr; // the application's, made at the first play
    QTimer m_timer;
    // The loop's restart a quarter second after its end; a transport command cancels it.
    QTimer m_loopRestart;
    int m_speed = 100;
    bool m_playing = false;
    bool m_busy = false;
    bool m_beatTrack = false;
    bool m_looping = false;
    std::uint32_t m_resumeCell = 0;
    std::optional<std::uint64_t> m_lastPosition;
};

} // namespace vxo
