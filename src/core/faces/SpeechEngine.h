#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vxo {

class AudioDevice;

inline constexpr std::string_view kEngineNotRunning = "Phonic Engine is NOT Running - I can NOT Proceed";

// What the speech engine made of one word.
struct SpokenWord {
    std::string word;
    std::vector<std::string> mnemonics; // espeak-ng's phonemes as reported
    std::vector<int> ids;               // translated, repeats dropped, at most 100
    bool finished = false;              // the engine reached the end of the utterance
    bool timedOut = false;              // given up waiting
    bool cancelled = false;             // stopped by the user
};

// One word handed to the engine; the asker polls or waits, and may give up.
class SpeechRequest {
public:
    bool done() const;
    // Waits up to the time; true when the word is done.
    bool waitFor(std::chrono::milliseconds time) const;
    // Asks the engine to stop this word (it ends soon after; result() says cancelled).
    void cancel();
    bool cancelRequested() const { return m_cancel.load(); }
    SpokenWord result() const;

private:
    friend class SpeechEngine;
    void finish(SpokenWord w);

    std::string m_word;
    std::atomic<bool> m_cancel{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cv;
    bool m_done = false;
    SpokenWord m_result;
};

// espeak-ng on its own worker thread: each word is synthesised (and played on the sound
// device when audio is on), its phoneme events recorded and translated into phoneme ids.
// espeak-ng keeps process-wide state, so one engine runs at a time.
class SpeechEngine {
public:
    struct Options {
        bool audio = false; // play the word; without it nothing is heard and no device is used
        std::chrono::milliseconds timeout{8000}; // longest a word may take
        std::string voice = "en-us";
        // The sound device for audio; none given means SDL's default device.
        std::function<std::unique_ptr<AudioDevice>()> device;
    };

    SpeechEngine();
    explicit SpeechEngine(Options options);
    ~SpeechEngine();
    SpeechEngine(const SpeechEngine&) = delete;
    SpeechEngine& operator=(const SpeechEngine&) = delete;

    // Starts the thread and the engine; the reason when it cannot run.
    std::expected<void, std::string> start();
    bool running() const { return m_running.load(); }
    // Tells the thread to quit after the current word and waits for it.
    void stop();

    // Queues a word. A request made while the engine is not running is done at once, empty.
    std::shared_ptr<SpeechRequest> request(std::string word);
    // Queues a word and waits for it up to the time-out (then cancels it).
    SpokenWord speak(std::string word);

    const Options& options() const { return m_options; }

private:
    void run(std::shared_ptr<std::promise<std::string>> started);
    SpokenWord synthesise(SpeechRequest& request);
    void play(const std::vector<std::int16_t>& samples, int rate, const SpeechRequest& request,
              std::chrono::steady_clock::time_point deadline);

    Options m_options;
    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::shared_ptr<SpeechRequest>> m_queue;
    bool m_quit = false;
    int m_rate = 22050;
};

} // namespace vxo
