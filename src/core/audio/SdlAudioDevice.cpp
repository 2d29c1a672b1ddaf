#include "audio/SdlAudioDevice.h"

#include "audio/PcmFile.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <time.h>

namespace vxo {

SdlAudioDevice::SdlAudioDevice() {
    // SDL would otherwise take SIGINT and SIGTERM for its own event queue, which nobody reads:
    // the program could no longer be ended by a signal.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_initialised = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

SdlAudioDevice::~SdlAudioDevice() {
    close();
    if (m_initialised)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::expected<void, std::string> SdlAudioDevice::open(int rate, std::function<void()> done) {
    close();
    if (!m_initialised && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return std::unexpected(std::string(SDL_GetError()));
    m_initialised = true;
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = rate >= 32000 ? 1024 : 512; // about 25 ms of latency at every speed
    want.callback = &SdlAudioDevice::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    m_data = nullptr;
    m_size = 0;
    m_consumed = 0;
    m_finished = false;
    m_doneSent = false;
    m_paused = false;
    setMark({});
    m_lastGiven = 0;
    m_done = std::move(done);
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0)
        return std::unexpected(std::string(SDL_GetError()));
    m_rate = rate;
    m_deviceFrames = have.samples;
    return {};
}

void SdlAudioDevice::play(std::span<const std::uint8_t> buffer) {
    if (!m_device)
        return;
    SDL_LockAudioDevice(m_device);
    m_data = buffer.data();
    m_size = buffer.size() - buffer.size() % kPcmFrameBytes;
    m_consumed = 0;
    m_finished = false;
    m_paused = false;
    setMark({0, 0, nowNs()});
    m_lastGiven = 0;
    SDL_UnlockAudioDevice(m_device);
    SDL_PauseAudioDevice(m_device, 0);
}

void SdlAudioDevice::pause() {
    if (!m_device)
        return;
    SDL_PauseAudioDevice(m_device, 1); // returns once no callback runs
    m_pausedAt = extrapolated();
    m_paused = true;
}

void SdlAudioDevice::resume() {
    if (!m_device)
        return;
    // Runs on from where the pause held it; the frames fed before the pause are still to come.
    const std::uint64_t at = m_pausedAt.load();
    setMark({at, std::max(at, mark().fed), nowNs()});
    m_paused = false;
    SDL_PauseAudioDevice(m_device, 0);
}

void SdlAudioDevice::reset() {
    if (!m_device)
        return;
    SDL_LockAudioDevice(m_device);
    m_finished = true;
    SDL_UnlockAudioDevice(m_device);
    // A paused device never calls back; report the buffer done here as a reset completes it.
    if (!m_doneSent.exchange(true) && m_done)
        m_done();
}

void SdlAudioDevice::close() {
    if (!m_device)
        return;
    SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_data = nullptr;
    m_size = 0;
}

std::string SdlAudioDevice::name() const {
    const char* driver = m_initialised ? SDL_GetCurrentAudioDriver() : nullptr;
    return std::string(driver ? driver : "none") + ":default";
}

std::int64_t SdlAudioDevice::nowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

SdlAudioDevice::PiMutex::PiMutex() {
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    pthread_mutexattr_setprotocol(&a, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&m_mutex, &a);
    pthread_mutexattr_destroy(&a);
}

SdlAudioDevice::PiMutex::~PiMutex() { pthread_mutex_destroy(&m_mutex); }
void SdlAudioDevice::PiMutex::lock() { pthread_mutex_lock(&m_mutex); }
void SdlAudioDevice::PiMutex::unlock() { pthread_mutex_unlock(&m_mutex); }

void SdlAudioDevice::setMark(const Mark& m) {
    std::lock_guard lock(m_markLock);
    m_mark = m;
}

SdlAudioDevice::Mark SdlAudioDevice::mark() const {
    std::lock_guard lock(m_markLock);
    return m_mark;
}

std::uint64_t SdlAudioDevice::extrapolated() const {
    const Mark m = mark();
    if (m.atNs == 0 || m_rate <= 0)
        return m.heard;
    const std::int64_t elapsed = std::max<std::int64_t>(0, nowNs() - m.atNs);
    const auto ahead = static_cast<std::uint64_t>(static_cast<double>(elapsed) * m_rate / 1e9);
    return std::min(m.heard + ahead, std::max(m.heard, m.fed));
}

std::uint64_t SdlAudioDevice::framesPlayed() const {
    const std::uint64_t now = m_paused.load() ? m_pausedAt.load() : extrapolated();
    // Never backwards: a late callback's mark may sit below what was already given.
    std::uint64_t given = m_lastGiven.load(std::memory_order_relaxed);
    while (now > given && !m_lastGiven.compare_exchange_weak(given, now, std::memory_order_relaxed)) {
    }
    // The estimate is of what is heard; the device's position is that much ahead of it.
    return std::max(now, given) + m_deviceFrames.load();
}

void SdlAudioDevice::callback(void* self, std::uint8_t* stream, int len) {
    static_cast<SdlAudioDevice*>(self)->fill(stream, len);
}

void SdlAudioDevice::fill(std::uint8_t* stream, int len) {
    const auto want = static_cast<std::size_t>(len);
    std::size_t given = 0;
    if (!m_finished && m_data) {
        const std::size_t at = m_consumed.load(std::memory_order_relaxed);
        given = std::min(want, m_size - at);
        std::memcpy(stream, m_data + at, given);
        m_consumed.store(at + given, std::memory_order_release);
        // What was fed before this callback is heard while this callback's frames wait.
        const std::uint64_t fed = (at + given) / kPcmFrameBytes;
        const std::uint32_t held = m_deviceFrames.load();
        setMark({fed > held ? fed - held : 0, fed, nowNs()});
    }
    std::memset(stream + given, 0, want - given);
    if (m_data && (m_finished || m_consumed.load(std::memory_order_relaxed) >= m_size)) {
        m_finished = true;
        // Once the last frames have left the device buffer the song is done.
        if (given == 0 && !m_doneSent.exchange(true) && m_done)
            m_done();
    }
}

} // namespace vxo
