/*
 * Tests the effect store, with each test opening a fresh store in a temporary folder during SetUp.
 * The tests cover add, read, rewrite and delete, walks in key order, and ordered multi-key reads.
 * Each one checks return codes and whether any prompt was raised. Batches and read scopes are
 * checked for commit, rollback when their scope ends, and nesting, and closing then reopening
 * shows what reached disk. Further tests cover the longest-effect tally, when the crash marker
 * exists, and sharing through threads, two stores and exclusive().
 */
#include "StoreTestSupport.h"

#include "model/GuidKey.h"
#include "store/CrashMarker.h"
#include "store/LongestEffect.h"
#include "support/Clock.h"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>
#include <vector>

namespace vxo {
namespace {

using test::makeEffect;
using test::TempFolder;

// Member order matters: dir and prompts are built before store, which is given prompts, and store
// is destroyed before both.
class EffectStoreTest : public ::testing::Test {
protected:
    // ASSERT here ends the test at once if the store cannot open in the new folder, so no test
    // body runs against a closed store.
    void SetUp() override { ASSERT_TRUE(store.open(dir.path(), test::kBase)); }

    TempFolder dir;
    ScriptedPrompts prompts;
    EffectStore store{prompts};
};

// Round trip first, then every operation on the now-missing key 42 must return kStoreNotFound
// quietly, which the empty prompt log at the end checks.
TEST_F(EffectStoreTest, AddReadRewriteDeleteRoundTrip) {
    EffectData e = makeEffect(42, 7, "Chase");
    e.setAnimationWord("hello");
    e.E_RGBcolor = 0x00FF00;
    ASSERT_EQ(store.addEffect(e), kStoreOk);

    EffectData got;
    ASSERT_EQ(store.readEffect(42, got), kStoreOk);
    EXPECT_EQ(got, e);

    got.E_Length = 99;
    EXPECT_EQ(store.rewriteEffect(got), kStoreOk);
    EXPECT_EQ(store.readEffect(42)->E_Length, 99);

    EXPECT_EQ(store.deleteEffect(42), kStoreOk);
    EXPECT_EQ(store.readEffect(42, got), kStoreNotFound);
    EXPECT_EQ(store.deleteEffect(42), kStoreNotFound);
    EXPECT_EQ(store.rewriteEffect(e), kStoreNotFound);
    EXPECT_TRUE(prompts.entries().empty());
}

// A second add under key 7 returns kStoreDuplicate, and the stored record keeps its first name and
// length 3, not 9.
TEST_F(EffectStoreTest, DuplicateAddIsSilentAndLeavesRecordUnchanged) {
    ASSERT_EQ(store.addEffect(makeEffect(7, 3, "first")), kStoreOk);
    EXPECT_EQ(store.addEffect(makeEffect(7, 9, "second")), kStoreDuplicate);
    EXPECT_EQ(store.readEffect(7)->name(), "first");
    EXPECT_EQ(store.readEffect(7)->E_Length, 3);
    EXPECT_EQ(store.effectCount(), 1u);
    EXPECT_TRUE(prompts.entries().empty());
}

// FixedClock pins the time, so KeyGenerator gives repeatable keys; addNewEffect must swap the
// taken key in e for a free one and leave the "old" record alone.
TEST_F(EffectStoreTest, NewEffectWithTakenKeyGetsFreshKey) {
    FixedClock clock(LocalTime{2024, 12, 1, 18, 0, 0, 0});
    KeyGenerator keys(clock);
    const GuidKey taken = keys.next();
    ASSERT_EQ(store.addEffect(makeEffect(taken, 1, "old")), kStoreOk);
    EffectData e = makeEffect(taken, 2, "new");
    ASSERT_EQ(store.addNewEffect(e, keys), kStoreOk);
    EXPECT_NE(e.E_Guid, taken);
    EXPECT_EQ(store.readEffect(taken)->name(), "old");
    EXPECT_EQ(store.readEffect(e.E_Guid)->name(), "new");
}

// The keys sit on both sides of 2^63, for example 0x7FFF...FFFF and 0x8000...0000, so the walk
// must order them as unsigned; a signed order would put the high-bit keys first.
TEST_F(EffectStoreTest, KeysWalkInUnsignedOrderAcross2To63) {
    const std::vector<GuidKey> keys = {0x8000000000000000ull, 1, 0xFFFFFFFFFFFFFFFFull, 0x7FFFFFFFFFFFFFFFull,
                                       0x8000000000000001ull, 0};
    for (GuidKey k : keys)
        ASSERT_EQ(store.addEffect(makeEffect(k)), kStoreOk);
    std::vector<GuidKey> seen;
    store.forEachEffect([&](const EffectData& e) {
        seen.push_back(e.E_Guid);
        return true;
    });
    // The expected order is simply the keys sorted by std::sort, which forEachEffect must match
    // exactly.
    std::vector<GuidKey> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(seen, sorted);
    EXPECT_EQ(store.readEffect(0xFFFFFFFFFFFFFFFFull)->E_Guid, 0xFFFFFFFFFFFFFFFFull);
}

// Deleting each even key from inside the callback must neither skip nor repeat records: all 600
// are visited and 300 remain.
TEST_F(EffectStoreTest, ForEachStopsAndMayEditWhileWalking) {
    for (GuidKey k = 1; k <= 600; ++k)
        ASSERT_EQ(store.addEffect(makeEffect(k)), kStoreOk);
    int visited = 0;
    store.forEachEffect([&](const EffectData& e) {
        ++visited;
        if (e.E_Guid % 2 == 0)
            store.deleteEffect(e.E_Guid);
        return true;
    });
    EXPECT_EQ(visited, 600);
    EXPECT_EQ(store.effectCount(), 300u);
    visited = 0;
    // Returning false ends the walk: the tenth call makes ++visited < 10 false, so visited stops
    // at 10.
    store.forEachEffect([&](const EffectData&) { return ++visited < 10; });
    EXPECT_EQ(visited, 10);
}

// The first batch never calls commit, so leaving its scope undoes all 100 adds and the count stays
// 0.
TEST_F(EffectStoreTest, BatchCommitsOrRollsBackAsOne) {
    {
        EffectStore::Batch batch(store);
        for (GuidKey k = 1; k <= 100; ++k)
            store.addEffect(makeEffect(k));
    }
    EXPECT_EQ(store.effectCount(), 0u);
    {
        EffectStore::Batch batch(store);
        for (GuidKey k = 1; k <= 100; ++k)
            store.addEffect(makeEffect(k));
        {
            // The inner batch is not committed either, so its delete of key 1 is undone; the later
            // count of 100 shows both that and that the outer adds survived.
            EffectStore::Batch inner(store);
            store.deleteEffect(1);
        } // the inner rollback keeps the outer work
        EXPECT_TRUE(batch.commit());
    }
    EXPECT_EQ(store.effectCount(), 100u);
    EXPECT_EQ(store.deleteAllEffects(), kStoreOk);
    EXPECT_EQ(store.effectCount(), 0u);
}

TEST_F(EffectStoreTest, OrderedReadAnswersEveryWantedKey) {
    // Records every 10 keys, a gap of 5,000 that the walk seeks over, and keys past 2^63.
    std::vector<GuidKey> stored;
    // This stores 40 keys from 10 to 400 and 21 keys from 5400 to 5600, plus two keys above 2^63,
    // 63 records in all.
    for (GuidKey k = 10; k <= 400; k += 10)
        stored.push_back(k);
    for (GuidKey k = 5400; k <= 5600; k += 10)
        stored.push_back(k);
    stored.push_back(0x8000000000000005ull);
    stored.push_back(0xFFFFFFFFFFFFFFF0ull);
    {
        EffectStore::Batch batch(store);
        for (GuidKey k : stored)
            ASSERT_EQ(store.addEffect(makeEffect(k, static_cast<std::uint16_t>(k % 1000))), kStoreOk);
        ASSERT_TRUE(batch.commit());
    }
    // Wanted: before the first, between records, repeats, sparse and dense runs, past the last.
    std::vector<EffectStore::WantedKey> wanted;
    for (GuidKey k : {1ull, 10ull, 15ull, 20ull, 20ull, 400ull, 401ull, 5000ull, 5400ull, 5410ull, 5555ull,
                      5600ull, 0x8000000000000005ull, 0x8000000000000006ull, 0xFFFFFFFFFFFFFFF0ull,
                      0xFFFFFFFFFFFFFFFFull})
        wanted.push_back({k, static_cast<std::uint32_t>(wanted.size() * 3)});
    std::vector<int> answers(wanted.size(), 0);
    // The callback gets an index into wanted and the raw record bytes, or nullptr when the key is
    // not stored; both entries for key 20 must be answered.
    const int rc = store.readEffectsInOrder(wanted, [&](std::size_t i, const std::uint8_t* rec) {
        ++answers[i];
        const bool held = std::find(stored.begin(), stored.end(), wanted[i].key) != stored.end();
        ASSERT_EQ(rec != nullptr, held) << wanted[i].key;
        if (rec) {
            // For this fixed-extent span the count given must equal EffectData::kSize, so 208 has
            // to match it.
            const auto e = EffectData::fromBytes(std::span<const std::uint8_t, EffectData::kSize>(rec, 208));
            EXPECT_EQ(e.E_Guid, wanted[i].key);
            EXPECT_EQ(e.E_Length, wanted[i].key % 1000);
        }
    });
    EXPECT_EQ(rc, kStoreOk);
    // Every wanted entry, including repeats and misses, must be answered exactly once.
    EXPECT_EQ(answers, std::vector<int>(wanted.size(), 1));

    // Keys out of order are refused before anything is answered.
    std::swap(wanted[0], wanted[5]);
    int calls = 0;
    EXPECT_EQ(store.readEffectsInOrder(wanted, [&](std::size_t, const std::uint8_t*) { ++calls; }),
              kStoreIoError);
    EXPECT_EQ(calls, 0);
    // Once sortByKey puts the list back in order, all 16 entries are answered, so calls goes from
    // 0 to 16.
    EffectStore::sortByKey(wanted);
    EXPECT_EQ(store.readEffectsInOrder(wanted, [&](std::size_t, const std::uint8_t*) { ++calls; }), kStoreOk);
    EXPECT_EQ(calls, static_cast<int>(wanted.size()));
}

// ReadScope writes are kept (7), a committed batch inside a scope is kept (8), and an uncommitted
// one is dropped (9). A ReadScope inside an uncommitted batch does not save its work (10). Closing
// and reopening proves each result on disk.
TEST_F(EffectStoreTest, ReadScopesNestAndKeepWritesMadeInside) {
    {
        EffectStore::ReadScope outer(store);
        {
            EffectStore::ReadScope inner(store);
            ASSERT_EQ(store.addEffect(makeEffect(7)), kStoreOk);
        }
        {
            EffectStore::Batch batch(store);
            ASSERT_EQ(store.addEffect(makeEffect(8)), kStoreOk);
            EXPECT_TRUE(batch.commit());
        }
        {
            EffectStore::Batch undone(store);
            ASSERT_EQ(store.addEffect(makeEffect(9)), kStoreOk);
        }
    }
    {
        EffectStore::Batch batch(store);
        EffectStore::ReadScope inside(store); // ends nothing: the batch owns the transaction
        ASSERT_EQ(store.addEffect(makeEffect(10)), kStoreOk);
    }
    store.close();
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_TRUE(store.readEffect(7));
    EXPECT_TRUE(store.readEffect(8));
    EXPECT_FALSE(store.readEffect(9));
    EXPECT_FALSE(store.readEffect(10));
}

// After close, reads and adds return kStoreNotOpen; reopening the same folder must find record 5
// again without any prompt.
TEST_F(EffectStoreTest, EditsSurviveCloseAndReopen) {
    ASSERT_EQ(store.addEffect(makeEffect(5, 4, "kept")), kStoreOk);
    store.close();
    EXPECT_FALSE(store.isOpen());
    EffectData e;
    EXPECT_EQ(store.readEffect(5, e), kStoreNotOpen);
    EXPECT_EQ(store.addEffect(e), kStoreNotOpen);
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_EQ(store.readEffect(5)->name(), "kept");
    EXPECT_TRUE(prompts.entries().empty());
}

// Every way a record reaches the program counts towards the longest effect, so a cell's
// covering effects are looked for far enough back.
TEST_F(EffectStoreTest, LongestEffectCountsEveryRecordReadOrWritten) {
    // The tally follows the largest length written: 4, then 9 after the rewrite. Records 2 and 3
    // raise it towards 7000 before close.
    ASSERT_EQ(store.addEffect(makeEffect(1, 4)), kStoreOk);
    EXPECT_EQ(longestEffectSeen(store), 4u);
    ASSERT_EQ(store.rewriteEffect(makeEffect(1, 9)), kStoreOk);
    EXPECT_EQ(longestEffectSeen(store), 9u);
    ASSERT_EQ(store.addEffect(makeEffect(2, 300)), kStoreOk);
    ASSERT_EQ(store.addEffect(makeEffect(3, 7000)), kStoreOk);
    store.close();

    using Read = std::function<void(EffectStore&)>;
    const std::vector<std::pair<const char*, Read>> reads = {
        {"by key", [](EffectStore& s) { s.readEffect(3); }},
        {"in key order",
         [](EffectStore& s) {
             const std::vector<EffectStore::WantedKey> wanted = {{1, 0}, {3, 0}};
             s.readEffectsInOrder(wanted, [](std::size_t, const std::uint8_t*) {});
         }},
        {"walking all", [](EffectStore& s) { s.forEachEffect([](const EffectData&) { return true; }); }},
    };
    for (const auto& [how, read] : reads) {
        SCOPED_TRACE(how);
        // Each fresh store opens the folder the closed main store left, starts its tally at 0, and
        // after one kind of read touching key 3 reports 7000.
        EffectStore fresh(prompts);
        ASSERT_TRUE(fresh.open(dir.path(), test::kBase));
        EXPECT_EQ(longestEffectSeen(fresh), 0u);
        read(fresh);
        EXPECT_EQ(longestEffectSeen(fresh), 7000u);
    }
}

// A read alone leaves no marker and the first write creates one. Close removes it, and removing an
// absent marker still returns true with no prompt.
TEST_F(EffectStoreTest, CrashMarkerMadeOnFirstWriteAndRemovedOnClose) {
    EXPECT_FALSE(crashMarkerExists(dir.path()));
    store.readEffect(1);
    EXPECT_FALSE(crashMarkerExists(dir.path()));
    store.addEffect(makeEffect(1));
    EXPECT_TRUE(crashMarkerExists(dir.path()));
    store.close();
    EXPECT_FALSE(crashMarkerExists(dir.path()));
    // Removing it again when it is gone says nothing.
    EXPECT_TRUE(removeCrashMarker(dir.path(), prompts));
    EXPECT_TRUE(prompts.entries().empty());
}

// Two threads add, read and rewrite disjoint ranges starting at 1 and at 1,000,000 while this
// thread commits one batch. The result is 1001 records, each with length 11 except the batch's.
TEST_F(EffectStoreTest, TwoThreadsShareTheStore) {
    constexpr GuidKey kPerThread = 500;
    auto work = [&](GuidKey base) {
        for (GuidKey k = base; k < base + kPerThread; ++k) {
            ASSERT_EQ(store.addEffect(makeEffect(k)), kStoreOk);
            EffectData e;
            ASSERT_EQ(store.readEffect(k, e), kStoreOk);
            e.E_Length = 11;
            ASSERT_EQ(store.rewriteEffect(e), kStoreOk);
        }
    };
    std::thread a(work, GuidKey{1});
    std::thread b(work, GuidKey{1'000'000});
    {
        EffectStore::Batch batch(store); // a batch on a third thread excludes the others meanwhile
        store.addEffect(makeEffect(5'000'000));
        batch.commit();
    }
    a.join();
    b.join();
    EXPECT_EQ(store.effectCount(), 2 * kPerThread + 1);
    int wrong = 0;
    store.forEachEffect([&](const EffectData& e) {
        wrong += e.E_Guid != 5'000'000 && e.E_Length != 11;
        return true;
    });
    EXPECT_EQ(wrong, 0);
}

TEST_F(EffectStoreTest, TwoStoresInOneProcessDoNotWaitForEachOther) {
    // The second store lives in a subfolder, so it has separate files from the store held below.
    const auto otherFolder = dir.path() / "other";
    std::filesystem::create_directories(otherFolder);
    EffectStore other{prompts};
    ASSERT_TRUE(other.open(otherFolder, test::kBase));
    // While this store is held, another thread works on the other store to the end. The
    // future outlives the hold, so a shared lock fails the test instead of hanging it.
    std::future<bool> work;
    // exclusive runs the lambda while holding this store; the other store's add and read must
    // finish on another thread within 60 seconds.
    const bool finishedWhileHeld = store.exclusive([&] {
        work = std::async(std::launch::async, [&] {
            return other.addEffect(makeEffect(7)) == kStoreOk && other.effect(7).has_value();
        });
        return work.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    });
    EXPECT_TRUE(finishedWhileHeld);
    EXPECT_TRUE(work.get());
    // The other store's add must not appear in this store, which stays empty.
    EXPECT_EQ(store.effectCount(), 0u);
}

// Each bump reads, increments and rewrites inside exclusive, so with 2 threads of 150 the length
// reaches 300 only if no increment is lost.
TEST_F(EffectStoreTest, ExclusiveKeepsAReadAndItsRewriteTogether) {
    ASSERT_EQ(store.addEffect(makeEffect(1, 0)), kStoreOk);
    constexpr int kPerThread = 150;
    auto bump = [&] {
        for (int i = 0; i < kPerThread; ++i)
            store.exclusive([&] {
                EffectData e = store.effect(1).value();
                ++e.E_Length;
                store.rewriteEffect(e);
                std::this_thread::yield(); // widen the gap another thread would write into
            });
    };
    std::thread a(bump);
    std::thread b(bump);
    a.join();
    b.join();
    EXPECT_EQ(store.effect(1).value().E_Length, 2 * kPerThread);
}

// effect() returns the record, or an error of NotFound for a missing key or NotOpen after close.
TEST_F(EffectStoreTest, EffectAnswersWhyThereIsNoRecord) {
    ASSERT_EQ(store.addEffect(makeEffect(3, 9)), kStoreOk);
    EXPECT_EQ(store.effect(3).value().E_Length, 9);
    EXPECT_EQ(store.effect(4).error(), StoreError::NotFound);
    store.close();
    EXPECT_EQ(store.effect(3).error(), StoreError::NotOpen);
}

} // namespace
} // namespace vxo
