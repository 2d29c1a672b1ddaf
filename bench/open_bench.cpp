// Open + rebuild all of a saved 600-channel x 12,000-cell sequence with an effect every 20
// cells (359,400 effects), as `vxo-cli levels` does it, against reading the same sequence file
// and scanning its effects table with a bare SQLite query, in the same run. Then the same as a
// user meets it: the `vxo-cli levels` process against `cat` of the file and the `sqlite3` tool
// scanning the table, process starts included on both sides.
#include "editor/Renderer.h"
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
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChannels = 600;
constexpr std::uint32_t kLength25ms = 24000 - 2; // 12,000 cells of 50 ms
constexpr std::uint32_t kEvery = 20;

struct App {
    vxo::FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    vxo::ScriptedPrompts prompts;
    vxo::Session session;
    vxo::EffectStore store{prompts};
    vxo::NoProgress progress;
    explicit App(const fs::path& home) : session(home, clock, prompts) {}
    ~App() { store.close(); }
};

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Routed RGB channels (the master lighting channel among them), effects laid channel after
// channel, saved.
std::size_t buildSequence(App& app, const fs::path& path) {
    if (!vxo::newSequence(app.session, app.store, app.progress, path.string()))
        std::exit(2);
    vxo::MyDocument& doc = app.session.document();
    doc.h_WavFN = (path.parent_path() / "BENCH.PCM").string();
    doc.songPresent = true;
    doc.attachSongLength(kLength25ms);
    const std::uint32_t cells = doc.numberOfTimeCells();
    app.session.channels().ensureMasterLighting(app.session.keys(), cells);
    vxo::UniverseRecord universe;
    universe.h_Universe = 1;
    app.session.tables().universes.append(universe);
    std::size_t effects = 0;
    vxo::EffectStore::Batch batch(app.store);
    for (std::size_t i = 1; i < kChannels; ++i) {
        vxo::ChannelSpec spec;
        spec.key = app.session.keys().next();
        spec.name = "C" + std::to_string(i);
        spec.rgb = 1;
        spec.controller = 1;
        vxo::RawChan* c = app.session.addChannel(spec);
        if (!c)
            std::exit(2);
        for (std::uint32_t cell = 0; cell < cells; cell += kEvery) {
            vxo::EffectData e = app.session.newEffect();
            e.E_Cmd = (cell / kEvery) % 2 ? vxo::kRampUp : vxo::kLevel;
            e.E_Length = kEvery;
            e.E_EndValue = 100.0f;
            e.E_LevelValue = 60.0f;
            e.E_RGBcolor = 0x00FF00;
            if (app.store.addEffect(e) != vxo::kStoreOk)
                std::exit(2);
            c->ChanEffects.set(cell, e.E_Guid);
            ++effects;
        }
    }
    if (!batch.commit() || vxo::saveSequence(app.session, app.store, app.progress) != vxo::SaveResult::Saved)
        std::exit(2);
    return effects;
}

struct Plain {
    double read = 0;
    double scan = 0;
    double total() const { return read + scan; }
};

// Reads the file in 4 MiB pieces into a buffer made beforehand, then counts the effects
// table's records and their bytes.
Plain readAndScan(const fs::path& file, const fs::path& effects, std::vector<char>& bytes) {
    constexpr std::size_t kPiece = 4 << 20;
    const std::size_t size = bytes.size();
    const auto t0 = Clock::now();
    const int in = ::open(file.c_str(), O_RDONLY);
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(in, bytes.data() + done, std::min(size - done, kPiece));
        if (n <= 0)
            std::exit(3);
        done += static_cast<std::size_t>(n);
    }
    ::close(in);
    const auto t1 = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_open_v2(effects.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(db, "SELECT count(*), sum(length(rec)) FROM EFFECT", -1, &st, nullptr) != SQLITE_OK ||
        sqlite3_step(st) != SQLITE_ROW || sqlite3_column_int64(st, 0) == 0)
        std::exit(3);
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return {std::chrono::duration<double>(t1 - t0).count(), since(t1)};
}

// Runs a program with its output and messages to /dev/null; the seconds until it ended, or exits the bench.
double runProgram(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = Clock::now();
    pid_t pid = 0;
    int status = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0 ||
        ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_open: %s failed\n", argv[0]);
        std::exit(4);
    }
    const double t = since(t0);
    posix_spawn_file_actions_destroy(&actions);
    return t;
}

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vxo-bench-open-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path path = dir / "Bench.vxo";
    std::size_t effects = 0;
    {
        App source(dir / "home");
        effects = buildSequence(source, path);
    }
    // Both sides read files the system has cached: one untimed pass first.
    std::vector<char> bytes(fs::file_size(path), 1);
    readAndScan(path, dir / "Bench_EFFECT.dat", bytes);
    double best = 1e300, bestOpen = 0;
    Plain bestPlain{1e300, 0};
    for (int run = 0; run < 3; ++run) {
        auto t0 = Clock::now();
        double open = 0;
        double total = 0;
        {
            App app(dir / "home");
            if (!vxo::openSequence(app.session, app.store, app.progress, path.string()))
                return 2;
            open = since(t0);
            vxo::Renderer renderer(app.session, app.store);
            renderer.rebuildAll(vxo::RebuildFor::Output, app.progress);
            const vxo::RawChan* c = app.session.channels().findByName("C7");
            total = since(t0);
            if (!c || c->levels[kEvery] != 1.0f || c->colors[0] != 0x00FF00)
                return 2;
        }
        if (total < best)
            best = total, bestOpen = open;
        const Plain plain = readAndScan(path, dir / "Bench_EFFECT.dat", bytes);
        if (plain.total() < bestPlain.total())
            bestPlain = plain;
    }
    std::printf("open + rebuild all (%zu channels x 12000 cells, %zu effects, %.0f MB file): %.3f s "
                "(open %.3f, rebuild %.3f), reading the file + scanning its effects table %.3f s "
                "(read %.3f, scan %.3f), ratio %.2f (target <= 3)\n",
                kChannels, effects, fs::file_size(path) / 1e6, best, bestOpen, best - bestOpen,
                bestPlain.total(), bestPlain.read, bestPlain.scan, best / bestPlain.total());

    double cli = 1e300, tools = 1e300;
    for (int run = 0; run < 3; ++run) {
        cli = std::min(cli, runProgram({VXO_CLI, "--home", (dir / "home").string(), "levels", path.string(),
                                        "--channel", "C7", "--from", "0", "--to", "0"}));
        tools = std::min(tools, runProgram({"cat", path.string()}) +
                                    runProgram({"sqlite3", (dir / "Bench_EFFECT.dat").string(),
                                                "SELECT count(*), sum(length(rec)) FROM EFFECT"}));
    }
    std::printf("vxo-cli levels as a process: %.3f s, cat of the file + the sqlite3 tool's scan %.3f s, "
                "ratio %.2f (target <= 2)\n",
                cli, tools, cli / tools);
    fs::remove_all(dir);
    return 0;
}
