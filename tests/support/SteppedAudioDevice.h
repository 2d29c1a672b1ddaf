#pragma once

#include "audio/AudioDevice.h"
#include "audio/AudioPlayer.h"
#include "audio/PcmFile.h"

#include <atomic>
#include <functional>

namespace vxo::test {

// A sound device whose position the test sets (`played`); `end()` says the song ran out.
class SteppedDevice final : public AudioDevice {
public:
    std::expected<void, std::string> open(int rate, std::function<void()> done) override {
        m_rate = rate;
        m_done = std::move(done);
        m_open = true;
        played = 0;
        return {};
    }
    void play(std::span<const std::uint8_t> b) override { frames = b.size() / kPcmFrameBytes; }
    void pause() override {}
    void resume() override {}
    void reset() override { m_done(); }
    void close() override { m_open = false; }
    bool isOpen() const override { return m_open; }
    int rate() const override { return m_rate; }
    std::uint64_t framesPlayed() const override { return played; }
    void end() { m_done(); }

    std::atomic<std::uint64_t> played{0};
    std::atomic<std::uint64_t> frames{0}; // the frames of the last buffer given to play

private:
    std::atomic<bool> m_open{false};
    int m_rate = 0;
    std::function<void()> m_done;
};

struct QuietAudio final : AudioEvents {
    void playStateChanged(bool) override {}
    void error(std::string_view) override {}
};

} // namespace vxo::test
