// Save + load of a 2,000-channel x 12,000-cell sequence against writing + reading the same
// number of bytes with plain file I/O, in the same run. The channels carry levels only (no
// effects, so no effect blocks): every channel block holds its zero effect-key array and its
// level array. The baseline writes the saved file's own bytes; both sides sync the written
// file to disk before reading it back.
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Clock.h"
#include "support/Progress.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChannels = 2000;
constexpr std::uint32_t kLength25ms = 24000 - 2; // 12,000 cells of 50 ms

struct App {
    vxo::FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    vxo::ScriptedPrompts prompts;
    vxo::Session session;
    vxo::EffectStore store{prompts};
    vxo::NoProgress progress;
    explicit App(const fs::path& home) : session(home, clock, prompts) {}
    ~App() { store.close(); }
};

void buildSequence(App& app, const fs::path& path) {
    if (!vxo::newSequence(app.session, app.store, app.progress, path.string()))
        std::exit(2);
    vxo::MyDocument& doc = app.session.document();
    doc.h_WavFN = (path.parent_path() / "BENCH.PCM").string();
    doc.songPresent = true;
    doc.attachSongLength(kLength25ms);
    app.session.channels().ensureMasterLighting(app.session.keys(), doc.numberOfTimeCells());
    for (std::size_t i = 1; i < kChannels; ++i) {
        vxo::ChannelSpec spec;
        spec.key = app.session.keys().next();
        spec.name = "Channel " + std::to_string(i);
        vxo::RawChan* c = app.session.addChannel(spec);
        if (!c)
            std::exit(2);
        for (std::size_t cell = 0; cell < c->levels.size(); ++cell)
            c->levels[cell] = static_cast<float>((cell * 7 + i) % 101);
    }
}

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Writes the bytes in 4 MiB pieces, syncs, closes; then reads them back the same way into a
// buffer made beforehand.
double plainWriteRead(const fs::path& file, const std::vector<char>& bytes) {
    constexpr std::size_t kPiece = 4 << 20;
    std::vector<char> back(bytes.size(), 1);
    const auto t0 = Clock::now();
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t n = std::min(bytes.size() - done, kPiece);
        if (::write(out, bytes.data() + done, n) != static_cast<ssize_t>(n))
            std::exit(3);
        done += n;
    }
    if (::fsync(out) != 0 || ::close(out) != 0)
        std::exit(3);
    const int in = ::open(file.c_str(), O_RDONLY);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::read(in, back.data() + done, std::min(bytes.size() - done, kPiece));
        if (n <= 0)
            std::exit(3);
        done += static_cast<std::size_t>(n);
    }
    ::close(in);
    return since(t0);
}

// The saved file's own bytes, so that both sides write the same content.
std::vector<char> readAll(const fs::path& file) {
    std::vector<char> bytes(fs::file_size(file));
    const int in = ::open(file.c_str(), O_RDONLY);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::read(in, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            std::exit(3);
        done += static_cast<std::size_t>(n);
    }
    ::close(in);
    return bytes;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vxo-bench-seqfile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "Bench.vxo";
    App source(dir / "home");
    buildSequence(source, path);

    double best = 1e300, bestSave = 0, bestLoad = 0, bestPlain = 1e300;
    std::uint64_t bytes = 0;
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        if (vxo::saveSequenceAs(source.session, source.store, source.progress, path.string()) !=
            vxo::SaveResult::Saved)
            return 2;
        const double save = since(t0);
        bytes = fs::file_size(path);
        t0 = Clock::now();
        {
            App loaded(dir / "home");
            if (!vxo::openSequence(loaded.session, loaded.store, loaded.progress, path.string()) ||
                loaded.session.channels().size() != kChannels)
                return 2;
        }
        const double load = since(t0);
        if (save + load < best)
            best = save + load, bestSave = save, bestLoad = load;
        bestPlain = std::min(bestPlain, plainWriteRead(dir / "plain.bin", readAll(path)));
    }
    std::printf("sequence save + load (%zu channels x %u cells, %.0f MB): %.3f s (save %.3f, load %.3f), "
                "plain write + read %.3f s, ratio %.2f (target <= 2.0)\n",
                kChannels, source.session.document().numberOfTimeCells(), bytes / 1e6, best, bestSave,
                bestLoad, bestPlain, best / bestPlain);
    fs::remove_all(dir);
    return 0;
}
