/*
 * Tests how opening a store handles its files on disk. The cases are a first open, a missing
 * index, a forced rebuild, a data file with an overwritten header, a page overwritten mid-file
 * with or without a crash marker, and a folder that cannot be reached. Helpers build data and
 * index paths per record kind, fill and close a store, overwrite a byte range with junk, and count
 * prompts holding a text. Checks go by those prompts, record counts and the progress runs kept
 * during open.
 */
#include "StoreTestSupport.h"
#include "support/RecordingProgress.h"

#include "store/CrashMarker.h"
#include "store/StoreFiles.h"
#include "store/StoreMessages.h"

#include <fstream>

namespace vxo {
namespace {

using test::makeEffect;
using test::TempFolder;

namespace fs = std::filesystem;

class StoreFilesTest : public ::testing::Test {
protected:
    // Both paths come from the record kind's type name under the test base, matching the files the
    // store opens.
    fs::path dat(RecordKind k = RecordKind::Effect) const {
        return storeDataFile(dir.path(), test::kBase, recordType(k));
    }
    fs::path idx(RecordKind k = RecordKind::Effect) const {
        return storeIndexFile(dir.path(), test::kBase, recordType(k));
    }
    // Closes a store holding keys 1..n.
    void fill(int n) {
        ASSERT_TRUE(store.open(dir.path(), test::kBase));
        {
            // One batch commits all n adds together, and clearing the prompts afterwards means a
            // test sees only the prompts of its own open.
            EffectStore::Batch batch(store);
            for (int k = 1; k <= n; ++k)
                store.addEffect(makeEffect(static_cast<GuidKey>(k), 1, "effect with a name"));
            batch.commit();
        }
        store.close();
        prompts.clear();
    }
    void overwrite(const fs::path& file, std::size_t offset, std::size_t count) {
        // Opening with in and out keeps the rest of the file, where out alone would truncate it,
        // so only the chosen bytes change.
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        const std::string junk(count, '\xA5');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    int countOf(std::string_view text) const {
        int n = 0;
        for (const auto& e : prompts.entries())
            n += e.text.find(text) != std::string::npos;
        return n;
    }

    TempFolder dir;
    ScriptedPrompts prompts;
    EffectStore store{prompts};
};

TEST_F(StoreFilesTest, FirstOpenCreatesEveryFileSilently) {
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    // A first open creates a data and an index file for each of the three record kinds without
    // prompting.
    for (RecordKind k : {RecordKind::Effect, RecordKind::Dictionary, RecordKind::OldEffects}) {
        EXPECT_TRUE(fs::exists(dat(k)));
        EXPECT_TRUE(fs::exists(idx(k)));
    }
    EXPECT_TRUE(prompts.entries().empty());
}

TEST_F(StoreFilesTest, DataFileWithoutIndexIsRebuiltOnce) {
    fill(20);
    // Only the EFFECT index is removed, so the one rebuild message names EFFECT and all 20 records
    // come back. The next open finds the index and stays silent.
    fs::remove(idx());
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"EFFECT Requires to be ReBuilt"});
    EXPECT_EQ(store.effectCount(), 20u);
    store.close();
    prompts.clear();
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_TRUE(prompts.entries().empty());
}

TEST_F(StoreFilesTest, ForcedRebuildKeepsTheRecords) {
    fill(20);
    ASSERT_TRUE(store.open(dir.path(), test::kBase, /*forceRebuild=*/true));
    // A forced rebuild shows one rebuild message per record kind, 3 in all, keeps the records and
    // is not fatal.
    EXPECT_EQ(countOf("Requires to be ReBuilt"), 3);
    EXPECT_EQ(store.readEffect(20)->name(), "effect with a name");
    EXPECT_FALSE(prompts.fatalShown());
}

TEST_F(StoreFilesTest, FileThatIsNoDatabaseIsReplacedAndKeptAside) {
    fill(5);
    // Overwriting the first 100 bytes makes EFFECT rebuild empty. The old file is kept beside it
    // with a ".damaged" suffix, and the new file accepts writes.
    overwrite(dat(), 0, 100);
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_EQ(countOf("EFFECT Requires to be ReBuilt"), 1);
    EXPECT_EQ(store.effectCount(), 0u);
    EXPECT_TRUE(fs::exists(dat().string() + ".damaged"));
    EXPECT_EQ(store.addEffect(makeEffect(1)), kStoreOk);
}

// A page in the middle of the effect table overwritten: the index tells nothing at open.
class DamagedPageTest : public StoreFilesTest {
protected:
    static constexpr int kRecords = 3000;
    void SetUp() override {
        // 3000 records make the data file longer than 60 blocks of 4096 bytes, so overwriting
        // block 40 lands mid-file rather than at its end.
        fill(kRecords);
        ASSERT_GT(fs::file_size(dat()), 60u * 4096);
        overwrite(dat(), 40 * 4096, 4096);
    }
};

TEST_F(DamagedPageTest, CrashMarkerAtOpenChecksRepairsAndTells) {
    ASSERT_TRUE(createCrashMarker(dir.path()));
    // With a marker present, open checks the file and repairs it once, then removes the marker.
    // Some records are lost, so the count falls between 1500 and 3000, and the walk agrees with
    // it.
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_EQ(countOf("EFFECT was Damaged and has been Repaired"), 1);
    EXPECT_FALSE(crashMarkerExists(dir.path()));
    const auto n = store.effectCount();
    EXPECT_GT(n, kRecords / 2u);
    EXPECT_LT(n, std::uint64_t{kRecords});
    std::uint64_t walked = 0;
    store.forEachEffect([&](const EffectData&) { return ++walked, true; });
    EXPECT_EQ(walked, n);
    // Keys 1 and 3000 lie outside the overwritten block and must survive the repair.
    EXPECT_EQ(store.readEffect(1)->E_Guid, 1u);
    EXPECT_EQ(store.readEffect(kRecords)->E_Guid, GuidKey{kRecords});
    EXPECT_EQ(countOf(storemsg::kIndexInterference), 0);
}

TEST_F(DamagedPageTest, ReadsOfTheDamageAreIndexInterferenceAndTheThirdIsFatal) {
    // Without a marker, open does not find the damage; each full walk hits it and adds one
    // kIndexInterference message, and only the third is fatal.
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    for (int i = 1; i <= 3; ++i) {
        store.forEachEffect([](const EffectData&) { return true; });
        EXPECT_EQ(countOf(storemsg::kIndexInterference), i);
        EXPECT_EQ(prompts.fatalShown(), i == 3);
    }
    // The fatal third read leaves Error160Data.txt in the store folder.
    EXPECT_TRUE(fs::exists(dir.path() / "Error160Data.txt"));
    // A key on an intact page is still found; it is not mistaken for a missing one.
    EXPECT_EQ(store.readEffect(1)->E_Guid, 1u);
}

TEST_F(StoreFilesTest, CleanCrashMarkerIsCheckedAndReported) {
    // A marker on an intact store gives only kCrashCheckedSound, and all 3 records stay.
    fill(3);
    ASSERT_TRUE(createCrashMarker(dir.path()));
    ASSERT_TRUE(store.open(dir.path(), test::kBase));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(storemsg::kCrashCheckedSound)});
    EXPECT_EQ(store.effectCount(), 3u);
}

// The long work of an open shows: every rebuild or check under its title, stepping forward
// within its total, then ended; recovering a damaged file goes on past the check (pass 4 of 5).
TEST_F(StoreFilesTest, LongWorkAtOpenReportsProgress) {
    enum class Damage { None, Header, Page };
    struct Case {
        const char* name;
        bool force;
        bool crash;
        Damage damage;
        std::vector<std::string> titles;
        bool recovers; // the EFFECT file, reported first
    };
    // Formats one title for each of the three record types, in the order their progress runs are
    // expected.
    auto each = [](const char* format) {
        std::vector<std::string> t;
        for (const char* type : {"EFFECT", "DICTIONARY", "EFFECTS"})
            t.push_back(formatMessage(format, type));
        return t;
    };
    const std::vector<Case> cases = {
        {"forced rebuild", true, false, Damage::None, each(storemsg::kRequiresRebuild), false},
        {"file that is no database", false, false, Damage::Header, {"EFFECT Requires to be ReBuilt"}, true},
        {"check after a crash", false, true, Damage::None, each(storemsg::kCrashChecking), false},
        {"damage found after a crash", false, true, Damage::Page, each(storemsg::kCrashChecking), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an emptied folder and 3000 fresh records, so no case sees files
        // left by another.
        fs::remove_all(dir.path());
        fs::create_directories(dir.path());
        fill(3000);
        if (c.damage != Damage::None)
            overwrite(dat(), c.damage == Damage::Header ? 0 : 40 * 4096,
                      c.damage == Damage::Header ? 100 : 4096);
        if (c.crash) {
            ASSERT_TRUE(createCrashMarker(dir.path()));
        }

        test::RecordingProgress progress;
        ASSERT_TRUE(store.open(dir.path(), test::kBase, progress, c.force));
        store.close();
        EXPECT_EQ(progress.titles(), c.titles);
        // Every run must be ended, step forward at least once, and never be flagged wrong.
        EXPECT_EQ(progress.ends, static_cast<int>(c.titles.size()));
        EXPECT_FALSE(progress.wrong);
        for (const auto& run : progress.runs)
            EXPECT_GT(run.steps, 0u) << run.title;
        // A recovering EFFECT run must reach at least four fifths of its total, for example step
        // 400 of 500.
        if (c.recovers) {
            EXPECT_GE(progress.runs.front().last, progress.runs.front().total * 4 / 5);
        }
    }
}

TEST_F(StoreFilesTest, UnreachableFolderEndsWithTheOpenError) {
    // Opening a folder that does not exist fails with one fatal "CREIFILX Error" message and
    // leaves the store closed.
    EXPECT_FALSE(store.open(dir.path() / "missing" / "folder", test::kBase));
    EXPECT_TRUE(prompts.fatalShown());
    EXPECT_EQ(countOf("CREIFILX Error"), 1);
    EXPECT_FALSE(store.isOpen());
}

} // namespace
} // namespace vxo
