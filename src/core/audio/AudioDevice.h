#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// What playback needs of a sound device: open a 16-bit stereo stream at a rate, play one buffer,
// pause, resume, reset, close, say when the buffer is done and how far it has played.
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    // done is called once from the device's own thread when the buffer has been played or reset.
    virtual std::expected<void, std::string> open(int rate, std::function<void()> done) = 0;
    // The buffer must stay valid until close().
    virtual void play(std::span<const std::uint8_t> buffer) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual void reset() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual int rate() const = 0;
    // Frames of the buffer the device has taken so far (its position); cheap, never waits.
    virtual std::uint64_t framesPlayed() const = 0;
    // Frames the device has taken that are not heard yet, as the backend reports them: what
    // it holds in its buffers, and the device's own delay where the backend gives it.
    virtual std::uint32_t outputLatencyFrames() const { return 0; }
    // The name per-device settings (the audio offset) are kept under.
    virtual std::string name() const { return "default"; }
};

// What the audience hears now, in frames of the buffer: the device's position less the
// latency it reports, plus the offset set for the device (negative: the lights wait longer for
// the sound); never below 0.
inline std::uint64_t audibleFrames(const AudioDevice& device, int offsetMs) {
    const auto played = static_cast<std::int64_t>(device.framesPlayed());
    const std::int64_t offset = static_cast<std::int64_t>(offsetMs) * device.rate() / 1000;
    const std::int64_t heard = played - static_cast<std::int64_t>(device.outputLatencyFrames()) + offset;
    return heard > 0 ? static_cast<std::uint64_t>(heard) : 0;
}

// The settings key of a sound device's audio offset in ms: "Audio/OffsetMs/<name>" (characters
// other than letters and digits in the name become '_').
std::string audioOffsetKey(std::string_view deviceName);
inline constexpr int kMaxAudioOffsetMs = 1000;

// Commands the playback controller sends to the output engine.
struct EngineCommand {
    enum Code : std::uint32_t { StartTiming = 10, Resynchronise = 12 };
    std::uint32_t code = 0;
    std::uint64_t startPosition = 0; // frames from the start of the song where the buffer begins
    int speed = 100;
};

// The output engine's command mailbox, as playback sees it.
class EngineMailbox {
public:
    virtual ~EngineMailbox() = default;
    virtual void post(const EngineCommand& command) = 0;
};

} // namespace vxo
