#pragma once

#include "audio/AudioDevice.h"

#include <atomic>
#include <cstdint>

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

private:
    static void callback(void* self, std::uint8_t* stream, int len);
    void fill(std::uint8_t* stream, int len);

    bool m_initialised = false;
    std::uint32_t m_device = 0;
    int m_rate = 0;
    std::uint32_t m_deviceFrames = 0; // frames SDL holds between our callback and the speaker
    std::function<void()> m_done;
    // Written by the callback thread, read anywhere without a lock.
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::atomic<std::size_t> m_consumed{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_doneSent{false};
};

} // namespace vxo
