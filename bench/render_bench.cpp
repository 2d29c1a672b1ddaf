// Rebuild all of a large sequence from the effects store, against two baselines measured in
// the same run on a bare SQLite table holding the same records: one ordered scan reading every
// record plus clearing the same arrays with memset (the target), and as many reads by key in
// autocommit mode plus the memset (the older measure). Then the cost of rendering one
// effect's cells, which an editor pays on every keystroke.
#include "editor/Renderer.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

std::uint32_t kChannels = 2000;
constexpr std::uint32_t kCells = 12000;
constexpr std::uint32_t kEvery = 10;

// The baselines' table: the same records, keyed by integer, in a bare SQLite file.
sqlite3* bareTable(const fs::path& folder, const std::vector<std::uint64_t>& keys) {
    sqlite3* db = nullptr;
    sqlite3_open((folder / "bare.db").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(k INTEGER PRIMARY KEY, v BLOB)", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES(?,?)", -1, &ins, nullptr);
    std::vector<unsigned char> blob(208, 1);
    for (std::uint64_t k : keys) {
        sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(k & 0x7FFFFFFFFFFFFFFF));
        sqlite3_bind_blob(ins, 2, blob.data(), 208, SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return db;
}

struct Arrays {
    std::vector<std::vector<float>> levels{kChannels, std::vector<float>(kCells)};
    std::vector<std::vector<std::uint32_t>> colors{kChannels, std::vector<std::uint32_t>(kCells)};
    void clear() {
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            std::memset(levels[c].data(), 0, kCells * sizeof(float));
            std::memset(colors[c].data(), 0, kCells * sizeof(std::uint32_t));
        }
    }
};

unsigned char g_sink[208];

// One ordered scan of every record + memset of the arrays.
double scanBaseline(sqlite3* db, Arrays& arrays) {
    sqlite3_stmt* scan = nullptr;
    sqlite3_prepare_v2(db, "SELECT k, v FROM t ORDER BY k", -1, &scan, nullptr);
    std::uint64_t rows = 0;
    const auto t0 = Clock::now();
    arrays.clear();
    while (sqlite3_step(scan) == SQLITE_ROW) {
        rows += static_cast<std::uint64_t>(sqlite3_column_int64(scan, 0)) & 1;
        std::memcpy(g_sink, sqlite3_column_blob(scan, 1), sizeof g_sink);
    }
    const double t = seconds(t0, Clock::now());
    sqlite3_finalize(scan);
    g_sink[0] ^= static_cast<unsigned char>(rows); // keeps the reads from being optimised away
    return t;
}

// Reads by key in autocommit mode + memset of the arrays.
double byKeyBaseline(sqlite3* db, Arrays& arrays, const std::vector<std::uint64_t>& keys) {
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "SELECT v FROM t WHERE k=?", -1, &sel, nullptr);
    const auto t0 = Clock::now();
    arrays.clear();
    for (std::uint64_t k : keys) {
        sqlite3_bind_int64(sel, 1, static_cast<sqlite3_int64>(k & 0x7FFFFFFFFFFFFFFF));
        if (sqlite3_step(sel) == SQLITE_ROW)
            std::memcpy(g_sink, sqlite3_column_blob(sel, 0), sizeof g_sink);
        sqlite3_reset(sel);
    }
    const double t = seconds(t0, Clock::now());
    sqlite3_finalize(sel);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        kChannels = static_cast<std::uint32_t>(std::atoi(argv[1]));
    const fs::path folder = fs::temp_directory_path() / ("vxo-render-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);

    vxo::SystemClock clock;
    vxo::ScriptedPrompts prompts;
    vxo::Session session(folder / "home", clock, prompts);
    session.document().h_SizeOfDataArrayForAudioAndOutput = kCells;
    vxo::EffectStore store(prompts);
    store.open(folder, "Bench");

    std::vector<std::uint64_t> keys;
    {
        vxo::EffectStore::Batch batch(store);
        for (std::uint32_t c = 0; c < kChannels; ++c) {
            vxo::ChannelSpec spec;
            spec.key = c + 1;
            spec.name = "Channel " + std::to_string(c);
            spec.rgb = 1;
            spec.controller = 1;
            vxo::RawChan& ch = *session.addChannel(spec);
            for (std::uint32_t cell = 0; cell < kCells; cell += kEvery) {
                vxo::EffectData e;
                e.E_Guid = session.keys().next();
                e.E_Cmd = (cell / kEvery) % 2 ? vxo::kRampUp : vxo::kLevel;
                e.E_Length = kEvery;
                e.E_EndValue = 100.0f;
                e.E_LevelValue = 60.0f;
                e.E_RGBcolor = 0x00FF00;
                store.addEffect(e);
                ch.ChanEffects.set(cell, e.E_Guid);
                keys.push_back(e.E_Guid);
            }
        }
        batch.commit();
    }
    vxo::UniverseRecord universe;
    universe.h_Universe = 1;
    session.tables().universes.append(universe);

    vxo::Renderer renderer(session, store);
    vxo::NoProgress progress;
    sqlite3* bare = bareTable(folder, keys);
    Arrays arrays;
    // Best of three on both sides, taken in turns, so a busy moment of the machine weighs little.
    double rebuild = 1e300, scan = 1e300;
    for (int run = 0; run < 3; ++run) {
        const auto t0 = Clock::now();
        renderer.rebuildAll(vxo::RebuildFor::Output, progress);
        rebuild = std::min(rebuild, seconds(t0, Clock::now()));
        scan = std::min(scan, scanBaseline(bare, arrays));
    }
    const double byKey = byKeyBaseline(bare, arrays, keys);
    sqlite3_close(bare);
    std::printf("rebuild all, %u channels x %u cells, %zu effects: %.3f s\n", kChannels, kCells, keys.size(),
                rebuild);
    std::printf("baseline (one ordered scan of every record + memset of the arrays): %.3f s\n", scan);
    std::printf("ratio: %.2f (target <= 1.5)\n", rebuild / scan);
    std::printf("older baseline (bare SQLite reads by key + memset of the arrays): %.3f s, ratio %.2f\n", byKey,
                rebuild / byKey);

    // One effect's cells, as after an edit.
    vxo::RawChan& first = session.channels()[0];
    const int rounds = 20000;
    const auto r0 = Clock::now();
    for (int i = 0; i < rounds; ++i)
        renderer.renderCell(first, (static_cast<std::uint32_t>(i) * kEvery) % kCells);
    const double perCell = seconds(r0, Clock::now()) / rounds;
    std::printf("render cell: %.2f microseconds per call\n", perCell * 1e6);

    store.close();
    std::error_code ec;
    fs::remove_all(folder, ec);
    return 0;
}
