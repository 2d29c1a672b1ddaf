// Audio measures, each as a ratio to a baseline run in the same process:
//  - MP3 -> PCM of a 3-minute song against the mpg123 command-line tool decoding it to WAV;
//  - an order-10 band-pass over 3 minutes of stereo against a plain copy of the same frames;
//  - the play-position query against locking and unlocking an uncontended mutex.
#include "audio/AudioPlayer.h"
#include "audio/LegendreFilter.h"
#include "audio/PcmFile.h"
#include "audio/SongImport.h"
#include "support/UserPrompts.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

template <typename F> double bestOf(int runs, F&& f) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

constexpr std::uint32_t kFrames = 44100 * 180;

void writeWav(const fs::path& p) {
    std::vector<std::int16_t> s(2 * std::size_t{kFrames});
    for (std::uint32_t i = 0; i < kFrames; ++i) {
        const double t = double(i) / 44100;
        s[2 * i] = static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * (200 + 30 * t) * t));
        s[2 * i + 1] = static_cast<std::int16_t>(7000 * std::sin(2 * std::numbers::pi * 3000 * t));
    }
    std::ofstream out(p, std::ios::binary);
    auto u32 = [&](std::uint32_t v) {
        out.write(reinterpret_cast<const char*>(&v), 4);
    };
    auto u16 = [&](std::uint16_t v) {
        out.write(reinterpret_cast<const char*>(&v), 2);
    };
    const std::uint32_t bytes = kFrames * 4;
    out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(1), u16(2), u32(44100),
        u32(176400), u16(4), u16(16), out.write("data", 4), u32(bytes);
    out.write(reinterpret_cast<const char*>(s.data()), bytes);
}

class NullDevice final : public vxo::AudioDevice {
public:
    std::expected<void, std::string> open(int, std::function<void()>) override { return {}; }
    void play(std::span<const std::uint8_t>) override {}
    void pause() override {}
    void resume() override {}
    void reset() override {}
    void close() override {}
    bool isOpen() const override { return true; }
    int rate() const override { return 44100; }
    std::uint64_t framesPlayed() const override { return 12345; }
};
class NullMailbox final : public vxo::EngineMailbox {
public:
    void post(const vxo::EngineCommand&) override {}
};
class NullEvents final : public vxo::AudioEvents {
public:
    void playStateChanged(bool) override {}
    void error(std::string_view) override {}
};

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / "vxo-bench-audio";
    fs::create_directories(dir);
    int status = 0;

    // MP3 decoding.
    writeWav(dir / "src.wav");
    const std::string enc =
        "lame --quiet -b 192 '" + (dir / "src.wav").string() + "' '" + (dir / "song.mp3").string() + "'";
    if (std::system(enc.c_str()) == 0) {
        const std::string ref =
            "mpg123 -q -w '" + (dir / "ref.wav").string() + "' '" + (dir / "song.mp3").string() + "'";
        const double tool = bestOf(3, [&] {
            if (std::system(ref.c_str()) != 0)
                std::abort();
        });
        vxo::ScriptedPrompts prompts;
        const double ours = bestOf(3, [&] {
            if (!vxo::convertSongFile(dir / "song.mp3", dir, 0, {}, prompts))
                std::abort();
        });
        std::printf("mp3 -> pcm (3 min): %.3f s, mpg123 to wav %.3f s, ratio %.2f (target <= 1.2)\n", ours,
                    tool, ours / tool);
    } else {
        std::printf("mp3 -> pcm: lame not available, skipped\n");
        status = 1;
    }

    // Filtering.
    std::vector<float> a(kFrames), b(kFrames), ca(kFrames), cb(kFrames);
    for (std::uint32_t i = 0; i < kFrames; ++i)
        a[i] = b[i] = static_cast<float>(std::sin(i * 0.01));
    const double copy = bestOf(5, [&] {
        std::memcpy(ca.data(), a.data(), a.size() * sizeof(float));
        std::memcpy(cb.data(), b.data(), b.size() * sizeof(float));
    });
    const auto bp = vxo::LegendreFilter::design(vxo::FilterKind::BandPass, 10, 44100, 5000, 1000);
    const double filter = bestOf(3, [&] { bp->process(ca, cb); });
    std::printf("order-10 band-pass (3 min stereo): %.3f s, plain copy %.4f s, ratio %.1f (target <= 20)\n",
                filter, copy, filter / copy);

    // Position query.
    NullDevice device;
    NullMailbox mailbox;
    NullEvents events;
    vxo::AudioPlayer player(device, mailbox, events, dir / "none");
    constexpr int kCalls = 2'000'000;
    std::mutex m;
    volatile std::uint64_t sink = 0;
    const double lock = bestOf(3, [&] {
        for (int i = 0; i < kCalls; ++i) {
            std::lock_guard g(m);
            sink = sink + 1;
        }
    });
    const double query = bestOf(3, [&] {
        for (int i = 0; i < kCalls; ++i)
            sink = sink + player.position().value_or(0);
    });
    std::printf("position query: %.1f ns per call, mutex lock/unlock %.1f ns, ratio %.1f\n",
                query / kCalls * 1e9, lock / kCalls * 1e9, query / lock);

    fs::remove_all(dir);
    return status;
}
