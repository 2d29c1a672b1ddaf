#pragma once

#include "audio/AudioDevice.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace vxo {

// What the audio pane and the main window hear from playback (called on the playback thread).
class AudioEvents {
public:
    virtual ~AudioEvents() = default;
    virtual void playStateChanged(bool playing) = 0;
    virtual void error(std::string_view text) = 0;
};

// The marks of the sequence at the moment Play is pressed.
struct PlayRequest {
    bool fromMark = false;
    std::uint32_t startMark = 0; // cells
    std::uint32_t endMark = 0;   // cells; 0 = none
    std::uint16_t gridCode = 2;
    std::filesystem::path file; // the PCM song to play; empty: the player's play file
};

// The playback controller: its own thread takes Play, Pause, Stop, completion and Quit in order;
// the device, its buffer and the state belong to that thread. Position queries from other
// threads take the audio lock, which every device call also holds.
class AudioPlayer {
public:
    enum State : int { Stopped = 0, Playing = 1, Paused = 2 };

    AudioPlayer(AudioDevice& device, EngineMailbox& engine, AudioEvents& events,
                std::filesystem::path playFile);
    ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    void play(const PlayRequest& request);
    void pause();
    void stop();
    void quit();

    // 100, 75, 50 or 25; takes effect at the next play.
    void setSpeed(int percent);
    int speed() const { return m_speed; }
    static int rateForSpeed(int percent);

    State state() const { return m_state; }
    // The device's audio offset (ms, -1000..1000), applied from the next position read on.
    void setAudioOffsetMs(int ms);
    int audioOffsetMs() const { return m_offsetMs.load(); }
    // Frames of the buffer heard so far (audibleFrames), nullopt while no device is open.
    std::optional<std::uint64_t> position() const;
    // Frames from the start of the song: the start position plus what the device has played.
    std::optional<std::uint64_t> songPosition() const;
    std::uint64_t startPosition() const { return m_startPosition; }
    std::optional<std::uint64_t> endPosition() const;
    // Set when a song's audio has played to its end (not when it was stopped); cleared by the
    // next play or by clearEnded().
    bool ended() const { return m_ended.load(); }
    void clearEnded() { m_ended.store(false); }
    // Blocks until every command posted so far has been handled.
    void waitIdle();
    // The same, at most for `limit`; false when commands were still waiting then.
    bool waitIdleFor(std::chrono::milliseconds limit);

private:
    enum class Kind { Play, Pause, Stop, Done, Quit };
    struct Command {
        Kind kind;
        PlayRequest request;
    };
    void post(Command c);
    void run();
    void startPlaying(const PlayRequest& r);
    void finish();

    AudioDevice& m_device;
    EngineMailbox& m_engine;
    AudioEvents& m_events;
    const std::filesystem::path m_playFile;

    // Held around every device call and by position queries.
    mutable std::recursive_mutex m_audioLock;

    std::mutex m_queueLock;
    std::condition_variable m_queueChanged;
    std::deque<Command> m_queue;
    std::uint64_t m_posted = 0;
    std::uint64_t m_handled = 0;
    bool m_quitPosted = false;

    std::atomic<State> m_state{Stopped};
    std::atomic<int> m_speed{100};
    std::atomic<int> m_offsetMs{0};
    std::atomic<std::uint64_t> m_startPosition{0};
    std::atomic<std::int64_t> m_endPosition{-1};
    std::atomic<bool> m_ended{false};
    bool m_stopAsked = false; // playback thread only: the coming completion is a stop's
    std::vector<std::uint8_t> m_buffer; // playback thread only
    std::thread m_thread;
};

} // namespace vxo
