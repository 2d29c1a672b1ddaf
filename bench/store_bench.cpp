// Effect store against a bare SQLite table with an integer primary key, in the same run:
// 1,000,000 adds in one transaction, then 1,000,000 reads by key in random order, each in its
// own transaction (autocommit) and all inside one read transaction.
#include "model/GuidKey.h"
#include "store/EffectStore.h"
#include "support/UserPrompts.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::size_t kCount = 1'000'000; // a smaller count may be given for quick looks

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

struct Times {
    double add = 0;
    double read = 0;
    double readInOne = 0; // the same reads inside one read transaction
};

vxo::EffectData effectFor(vxo::GuidKey key) {
    vxo::EffectData e;
    e.E_Guid = key;
    e.E_Cmd = vxo::kRampUp;
    e.E_Length = 20;
    e.E_EndValue = 100.0f;
    e.setName("Ramp Up");
    return e;
}

Times runStore(const fs::path& folder, const std::vector<vxo::GuidKey>& keys,
               const std::vector<vxo::GuidKey>& readOrder) {
    vxo::ScriptedPrompts prompts;
    vxo::EffectStore store(prompts);
    if (!store.open(folder, "Bench"))
        std::exit(2);
    Times t;
    auto t0 = Clock::now();
    {
        vxo::EffectStore::Batch batch(store);
        for (vxo::GuidKey k : keys)
            store.addEffect(effectFor(k));
        batch.commit();
    }
    auto t1 = Clock::now();
    std::uint64_t check = 0;
    vxo::EffectData e;
    for (vxo::GuidKey k : readOrder)
        if (store.readEffect(k, e) == vxo::kStoreOk)
            check += e.E_Length;
    auto t2 = Clock::now();
    {
        vxo::EffectStore::ReadScope reading(store);
        for (vxo::GuidKey k : readOrder)
            if (store.readEffect(k, e) == vxo::kStoreOk)
                check += e.E_Length;
    }
    auto t3 = Clock::now();
    if (check != 40ull * readOrder.size())
        std::exit(3);
    t.add = seconds(t0, t1);
    t.read = seconds(t1, t2);
    t.readInOne = seconds(t2, t3);
    return t;
}

// The same work with nothing around it: one table, the key as rowid, the record as a blob,
// the same journal settings.
Times runBare(const fs::path& folder, const std::vector<vxo::GuidKey>& keys,
              const std::vector<vxo::GuidKey>& readOrder) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((folder / "bare.db").c_str(), &db,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; PRAGMA cache_size = -16384;"
                 "CREATE TABLE t(k INTEGER PRIMARY KEY, rec BLOB NOT NULL)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_stmt* sel = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t(k, rec) VALUES(?1, ?2)", -1, &ins, nullptr);
    sqlite3_prepare_v2(db, "SELECT rec FROM t WHERE k = ?1", -1, &sel, nullptr);
    Times t;
    auto t0 = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (vxo::GuidKey k : keys) {
        const auto bytes = effectFor(k).toBytes();
        sqlite3_bind_int64(ins, 1, static_cast<sqlite3_int64>(k));
        sqlite3_bind_blob(ins, 2, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
        sqlite3_step(ins);
        sqlite3_reset(ins);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    auto t1 = Clock::now();
    std::uint64_t check = 0;
    for (vxo::GuidKey k : readOrder) {
        sqlite3_bind_int64(sel, 1, static_cast<sqlite3_int64>(k));
        if (sqlite3_step(sel) == SQLITE_ROW && sqlite3_column_bytes(sel, 0) == 208) {
            auto e = vxo::EffectData::fromBytes(std::span<const std::uint8_t, 208>(
                static_cast<const std::uint8_t*>(sqlite3_column_blob(sel, 0)), 208));
            check += e.E_Length;
        }
        sqlite3_reset(sel);
    }
    auto t2 = Clock::now();
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (vxo::GuidKey k : readOrder) {
        sqlite3_bind_int64(sel, 1, static_cast<sqlite3_int64>(k));
        if (sqlite3_step(sel) == SQLITE_ROW && sqlite3_column_bytes(sel, 0) == 208) {
            auto e = vxo::EffectData::fromBytes(std::span<const std::uint8_t, 208>(
                static_cast<const std::uint8_t*>(sqlite3_column_blob(sel, 0)), 208));
            check += e.E_Length;
        }
        sqlite3_reset(sel);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    auto t3 = Clock::now();
    if (check != 40ull * readOrder.size())
        std::exit(4);
    sqlite3_finalize(ins);
    sqlite3_finalize(sel);
    sqlite3_close_v2(db);
    t.add = seconds(t0, t1);
    t.read = seconds(t1, t2);
    t.readInOne = seconds(t2, t3);
    return t;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        kCount = std::strtoull(argv[1], nullptr, 10);
    const fs::path root = fs::temp_directory_path() / ("vxo_store_bench_" + std::to_string(::getpid()));
    // Keys as the program makes them: one day, increasing seconds and counters.
    std::vector<vxo::GuidKey> keys(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        keys[i] = vxo::KeyGenerator::compose(45'000, static_cast<int>(i / 1000),
                                             static_cast<std::uint32_t>(i % 1000));
    std::vector<vxo::GuidKey> readOrder = keys;
    std::shuffle(readOrder.begin(), readOrder.end(), std::mt19937_64(42));

    Times best[2] = {{1e9, 1e9, 1e9}, {1e9, 1e9, 1e9}};
    for (int round = 0; round < 2; ++round) {
        for (int which = 0; which < 2; ++which) {
            const fs::path folder = root / std::to_string(round * 2 + which);
            fs::create_directories(folder);
            const Times t = which == 0 ? runBare(folder, keys, readOrder) : runStore(folder, keys, readOrder);
            best[which].add = std::min(best[which].add, t.add);
            best[which].read = std::min(best[which].read, t.read);
            best[which].readInOne = std::min(best[which].readInOne, t.readInOne);
            fs::remove_all(folder);
        }
    }
    fs::remove_all(root);

    const double addRatio = best[1].add / best[0].add;
    const double readRatio = best[1].read / best[0].read;
    const double readInOneRatio = best[1].readInOne / best[0].readInOne;
    std::printf("%zu effect adds in one transaction: store %.3f s, bare SQLite %.3f s, ratio %.3f\n", kCount,
                best[1].add, best[0].add, addRatio);
    std::printf("%zu effect reads by key:            store %.3f s, bare SQLite %.3f s, ratio %.3f\n", kCount,
                best[1].read, best[0].read, readRatio);
    std::printf("%zu effect reads by key in one read transaction: store %.3f s, bare SQLite %.3f s, ratio %.3f\n",
                kCount, best[1].readInOne, best[0].readInOne, readInOneRatio);
    std::printf("target: each ratio at most 1.3\n");
    return addRatio <= 1.3 && readRatio <= 1.3 && readInOneRatio <= 1.3 ? 0 : 1;
}
