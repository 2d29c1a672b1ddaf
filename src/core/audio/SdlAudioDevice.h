#pragma once

#include "audio/AudioDevice.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace vxo {

// The sound device through SDL2 audio. Works with a real card and with SDL_AUDIODRIVER=dummy.
class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice();
    ~SdlAudioDevice() override;
    SdlAudioDevice(const SdlAudioDevice&) = delete;
    SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

    std::expected<void, std::string> open(int rate, std::function<void()> done) override;
    void play(std::span<const std::uint8_t> buffer) override;
    void pause() override;
    void resume() override;
    void reset() override;
    void close() override;
    bool isOpen() const override { return m_device != 0; }
    int rate() const override { return m_rate; }
    std::uint64_t framesPlayed() const override;
    // SDL's device buffer: the frames handed over at a callback wait that long to be heard.
    // SDL 2 tells nothing of the sound server's or the card's own delay.
    std::uint32_t outputLatencyFrames() const override { return m_deviceFrames.load(); }
    // The SDL driver in use and its default device: "pulseaudio:default".
    std::string name() const override;

private:
    static void callback(void* self, std::uint8_t* stream, int len);
    void fill(std::uint8_t* stream, int len);
    // The device reports progress once per callback (about every 1,024 frames); between two
    // callbacks the position runs on by the monotonic clock from what was heard at the last
    // one, never past what has been fed, and never backwards.
    struct Mark {
        std::uint64_t heard = 0; // frames heard when the mark was set
        std::uint64_t fed = 0;   // frames handed to the device by then: the most heard before the next
        std::int64_t atNs = 0;   // monotonic time of the mark
    };
    void setMark(const Mark& m);
    Mark mark() const;
    std::uint64_t extrapolated() const;
    static std::int64_t nowNs();

    bool m_initialised = false;
    std::uint32_t m_device = 0;
    int m_rate = 0;
    std::atomic<std::uint32_t> m_deviceFrames{0}; // frames SDL holds between our callback and the speaker
    std::function<void()> m_done;
    // Written by the callback thread, read anywhere without a lock.
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::atomic<std::size_t> m_consumed{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_doneSent{false};
    // The mark, written by the callback (or by play and resume) and read by the output thread.
    // A lock held for a copy, with priority inheritance: a spinning reader at real-time
    // priority could keep a preempted writer from ever finishing, and a plain lock would let
    // the real-time reader wait behind a writer that other threads keep off the processor.
    class PiMutex {
    public:
        PiMutex();
        ~PiMutex();
        PiMutex(const PiMutex&) = delete;
        PiMutex& operator=(const PiMutex&) = delete;
        void lock();
        void unlock();

    private:
        pthread_mutex_t m_mutex;
    };
    mutable PiMutex m_markLock;
    Mark m_mark;
    std::atomic<bool> m_paused{false};
    std::atomic<std::uint64_t> m_pausedAt{0};
    mutable std::atomic<std::uint64_t> m_lastGiven{0};
};

} // namespace vxo
