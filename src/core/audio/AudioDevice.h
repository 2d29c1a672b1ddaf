#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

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
    // Frames of the buffer that have been heard so far; cheap, never waits for the device.
    virtual std::uint64_t framesPlayed() const = 0;
};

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
