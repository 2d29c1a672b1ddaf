#include "audio/AudioPlayer.h"

#include "audio/PcmFile.h"

#include <algorithm>
#include <cctype>
#include <new>

namespace vxo {

AudioPlayer::AudioPlayer(AudioDevice& device, EngineMailbox& engine, AudioEvents& events,
                         std::filesystem::path playFile)
    : m_device(device), m_engine(engine), m_events(events), m_playFile(std::move(playFile)) {
    m_thread = std::thread([this] { run(); });
}

AudioPlayer::~AudioPlayer() {
    quit();
    if (m_thread.joinable())
        m_thread.join();
}

void AudioPlayer::play(const PlayRequest& request) {
    post({Kind::Play, request});
}
void AudioPlayer::pause() {
    post({Kind::Pause, {}});
}
void AudioPlayer::stop() {
    post({Kind::Stop, {}});
}
void AudioPlayer::quit() {
    post({Kind::Quit, {}});
}

void AudioPlayer::setSpeed(int percent) {
    if (percent == 100 || percent == 75 || percent == 50 || percent == 25)
        m_speed = percent;
}

int AudioPlayer::rateForSpeed(int percent) {
    switch (percent) {
    case 75:
        return 33075;
    case 50:
        return 22050;
    case 25:
        return 11025;
    default:
        return 44100;
    }
}

std::optional<std::uint64_t> AudioPlayer::position() const {
    std::lock_guard lock(m_audioLock);
    if (!m_device.isOpen())
        return std::nullopt;
    return audibleFrames(m_device, m_offsetMs.load(std::memory_order_relaxed));
}

void AudioPlayer::setAudioOffsetMs(int ms) { m_offsetMs.store(std::clamp(ms, -kMaxAudioOffsetMs, kMaxAudioOffsetMs)); }

std::string audioOffsetKey(std::string_view deviceName) {
    std::string key = "Audio/OffsetMs/";
    for (const char c : deviceName.empty() ? std::string_view("default") : deviceName)
        key += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return key;
}

std::optional<std::uint64_t> AudioPlayer::songPosition() const {
    const auto p = position();
    if (!p)
        return std::nullopt;
    return m_startPosition + *p;
}

std::optional<std::uint64_t> AudioPlayer::endPosition() const {
    const auto e = m_endPosition.load();
    return e < 0 ? std::nullopt : std::optional<std::uint64_t>(static_cast<std::uint64_t>(e));
}

void AudioPlayer::waitIdle() {
    std::unique_lock lock(m_queueLock);
    // Commands posted while one is handled (a reset's completion) are waited for too.
    m_queueChanged.wait(lock, [&] { return m_handled >= m_posted; });
}

bool AudioPlayer::waitIdleFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_queueLock);
    return m_queueChanged.wait_for(lock, limit, [&] { return m_handled >= m_posted; });
}

void AudioPlayer::post(Command c) {
    {
        std::lock_guard lock(m_queueLock);
        if (m_quitPosted)
            return;
        m_quitPosted = c.kind == Kind::Quit;
        m_queue.push_back(c);
        ++m_posted;
    }
    m_queueChanged.notify_all();
}

void AudioPlayer::run() {
    for (;;) {
        Command c;
        {
            std::unique_lock lock(m_queueLock);
            m_queueChanged.wait(lock, [&] { return !m_queue.empty(); });
            c = m_queue.front();
            m_queue.pop_front();
        }
        bool quitting = false;
        switch (c.kind) {
        case Kind::Play:
            if (m_state == Paused) {
                m_engine.post({EngineCommand::Resynchronise, m_startPosition, m_speed});
                std::lock_guard lock(m_audioLock);
                m_device.resume();
                m_state = Playing;
            } else if (m_state == Stopped) {
                startPlaying(c.request);
            }
            break;
        case Kind::Pause:
            if (m_state == Playing) {
                std::lock_guard lock(m_audioLock);
                m_device.pause();
                m_state = Paused;
            }
            break;
        case Kind::Stop:
            if (m_state != Stopped) {
                m_stopAsked = true;
                std::lock_guard lock(m_audioLock);
                m_device.reset(); // completes the buffer: a Done follows
            }
            break;
        case Kind::Done:
            if (m_state != Stopped)
                finish();
            break;
        case Kind::Quit:
            m_stopAsked = true;
            if (m_state != Stopped)
                finish();
            quitting = true;
            break;
        }
        {
            std::lock_guard lock(m_queueLock);
            ++m_handled;
            if (quitting) {
                m_handled += m_queue.size();
                m_queue.clear();
            }
        }
        m_queueChanged.notify_all();
        if (quitting)
            return;
    }
}

void AudioPlayer::startPlaying(const PlayRequest& r) {
    m_ended = false;
    m_stopAsked = false;
    const std::filesystem::path file = r.file.empty() ? m_playFile : r.file;
    auto reader = PcmReader::open(file);
    if (!reader || reader->headerFrames() == 0) {
        m_events.error("Error Opening Audio File " + file.string());
        return;
    }
    const std::uint64_t frames = reader->readableFrames();
    const std::uint64_t start = r.fromMark ? cellStartFrame(r.startMark, r.gridCode) : 0;
    if (start >= frames) {
        m_events.error("The Play Mark is past the end of the song");
        return;
    }
    std::int64_t end = -1;
    if (r.fromMark && r.endMark > 0) {
        const std::uint64_t e = cellStartFrame(r.endMark, r.gridCode);
        end = e > start ? static_cast<std::int64_t>(e - start) : 0;
    }
    // The buffer holds what the header promises from the start on; a longer file cannot overflow it.
    try {
        m_buffer.assign(static_cast<std::size_t>(frames - start) * kPcmFrameBytes, 0);
    } catch (const std::bad_alloc&) {
        m_events.error("Failed to Acquire space");
        return;
    }
    const std::size_t got = reader->seekFrame(start) ? reader->readBytes(m_buffer) : 0;
    m_buffer.resize(got);
    if (got == 0) {
        m_events.error("Error Reading Audio File " + file.string());
        return;
    }
    {
        std::lock_guard lock(m_audioLock);
        auto opened = m_device.open(rateForSpeed(m_speed), [this] { post({Kind::Done, {}}); });
        if (!opened) {
            m_events.error("Failed to Open WaveOut");
            m_buffer.clear();
            return;
        }
    }
    m_startPosition = start;
    m_endPosition = end;
    m_engine.post({EngineCommand::StartTiming, start, m_speed});
    {
        std::lock_guard lock(m_audioLock);
        m_device.play(m_buffer);
    }
    m_state = Playing;
    m_events.playStateChanged(true);
}

void AudioPlayer::finish() {
    {
        std::lock_guard lock(m_audioLock);
        m_device.close();
    }
    m_buffer = {};
    m_state = Stopped;
    if (!m_stopAsked)
        m_ended = true;
    m_stopAsked = false;
    m_events.playStateChanged(false);
}

} // namespace vxo
