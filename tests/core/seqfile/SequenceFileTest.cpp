/*
 * Tests saving and opening whole sequence files together with the effect store kept beside them in
 * files named after the sequence, such as Show_EFFECT.dat. buildSequence makes a sequence with a
 * song, four channels plus the master, a member list and four level effects. Each test saves it,
 * reopens it in a fresh App, and compares bytes, channels and store contents. A save keeps the
 * earlier file as a ".vxo1" backup. An open can also rebuild the store's indexes or refill the
 * store from the effects in the file. Failed saves and opens must leave the file, the store and
 * the session flags as they were.
 */
#include "seqfile/SequenceFile.h"
#include "seqfile/Blocks.h"
#include "seqfile/SavedFiles.h"
#include "support/Bytes.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/RecordingProgress.h"
#include "support/StoreDigest.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sqlite3.h>

namespace vxo {
namespace {

using test::App;
namespace fs = std::filesystem;

// Builds a small sequence with a master, an RGB channel, a segment with members and effects.
void buildSequence(App& app, const std::filesystem::path& path) {
    ASSERT_TRUE(newSequence(app.session, app.store, app.progress, path.string()));
    MyDocument& d = app.session.document();
    d.h_WavFN = (path.parent_path() / "SHOW.PCM").string();
    d.songPresent = true;
    d.attachSongLength(2400);
    // The cell count is read after attachSongLength, so the master channel is sized to the song.
    const std::uint32_t cells = d.numberOfTimeCells();
    auto add = [&](const char* name, std::uint8_t rgb, std::uint8_t segment) {
        ChannelSpec s;
        // Each channel takes the next key from the session's generator.
        s.key = app.session.keys().next();
        s.name = name;
        s.rgb = rgb;
        s.segment = segment;
        return app.session.addChannel(s);
    };
    RawChan* rgb = add("Tree RGB", 1, 0);
    RawChan* seg = add("Roof", 0, 1);
    RawChan* m1 = add("Roof 1", 0, 0);
    RawChan* m2 = add("Roof 2", 0, 0);
    // Roof is a segment whose members are Roof 1 and Roof 2, referred to by key.
    seg->members.add(m1->key);
    seg->members.add(m2->key);
    // The master channel is created here with the song's cell count, which makes five channels in
    // all.
    app.session.channels().ensureMasterLighting(app.session.keys(), cells);
    // There are four level effects: two on the RGB channel at cells 0 and 30, and one each on the
    // segment and its first member at cell 5. Each effect is stored first so that its E_Guid can
    // be placed in the channel.
    for (auto [c, cell] : {std::pair{rgb, 0u}, {rgb, 30u}, {seg, 5u}, {m1, 5u}}) {
        EffectData e = app.session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Length = 4;
        e.E_LevelValue = 80.0f;
        e.setName("Level");
        ASSERT_EQ(app.store.addEffect(e), kStoreOk);
        c->ChanEffects.set(cell, e.E_Guid);
    }
    // A colour at cell 7 checks that the colour array survives the round trip.
    rgb->colors[7] = 0x0000FF;
}

class SequenceFileTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path path() const { return dir / "Show.vxo"; }
};

TEST_F(SequenceFileTest, SaveThenOpenGivesTheSameSequence) {
    std::string before;
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        EXPECT_EQ(app.prompts.messages().back(), "Save Complete");
        EXPECT_FALSE(app.session.flags().modified);
        // The bytes of the first save are kept to compare with a later save of the reopened
        // sequence.
        before = *readWholeFile(path());
    }
    // A new App starts with an empty session and store, so everything checked below comes from the
    // file and its store files.
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()))
        << app.prompts.messages().back();
    const ChannelTable& t = app.session.channels();
    // This is the four channels built above plus the master.
    ASSERT_EQ(t.size(), 5u);
    EXPECT_FALSE(app.session.flags().modified);
    const RawChan* roof = t.findByName("Roof");
    ASSERT_NE(roof, nullptr);
    EXPECT_EQ(roof->members.memberCount(), 2u);
    EXPECT_EQ(t.findByName("Tree RGB")->colors[7], 0x0000FFu);
    EffectData e;
    // The key at cell 30 must still lead to a stored effect that keeps its level.
    EXPECT_EQ(app.store.readEffect(t.findByName("Tree RGB")->ChanEffects.at(30), e), kStoreOk);
    EXPECT_EQ(e.E_LevelValue, 80.0f);

    // Saving what was loaded writes the same bytes (the earlier file becomes a backup).
    app.session.flags().modified = true;
    ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    EXPECT_EQ(*readWholeFile(path()), before);
    // 19 * 3600 + 5 * 60 = 68700 seconds. backupNameFor joins the sequence name, the day number
    // and these seconds.
    const auto backup = backupNameFor(path(), 114240, 19 * 3600 + 5 * 60);
    EXPECT_EQ(backup.filename().string(), "Show.vxo.114240_68700.vxo1");
    EXPECT_EQ(*readWholeFile(backup), before);

    // This run is in the same second as the one that made the file: a channel added now must
    // not take a loaded channel's key (adding it would overwrite that channel).
    const GuidKey fresh = app.session.keys().next();
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_LT(t[i].key, fresh) << t[i].name;
}

TEST_F(SequenceFileTest, NothingIsWrittenBeforeASongIsAttached) {
    App app(dir / "home");
    ASSERT_TRUE(newSequence(app.session, app.store, app.progress, path().string()));
    // No song has been attached, so newSequence does not create the file.
    EXPECT_FALSE(std::filesystem::exists(path()));
    // The save is skipped silently rather than reported as a failure.
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::NothingToSave);
    EXPECT_TRUE(app.prompts.messages().empty());
}

TEST_F(SequenceFileTest, AFailedSaveLeavesThePreviousFileIntact) {
    App app(dir / "home");
    buildSequence(app, path());
    ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    const std::string good = *readWholeFile(path());
    // The next save cannot create its temporary file: a folder stands in its way.
    std::filesystem::create_directory(path().string() + ".saving");
    app.session.flags().modified = true;
    // The save fails without touching Show.vxo, and the saving flag is cleared again on this path.
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Failed);
    EXPECT_EQ(app.prompts.messages().back(), "Unable to Save Sequence");
    EXPECT_EQ(*readWholeFile(path()), good);
    EXPECT_FALSE(app.session.flags().saving);
}

TEST_F(SequenceFileTest, AStoreDamagedWhileOpenFailsTheSaveInsteadOfDroppingEffects) {
    App app(dir / "home");
    buildSequence(app, path());
    // Counts the .vxo1 files in the folder, that is, the backups left by saves.
    const auto backups = [&] {
        int n = 0;
        for (const auto& f : std::filesystem::directory_iterator(dir.path()))
            n += f.path().extension() == ".vxo1";
        return n;
    };
    RawChan& rgb = *app.session.channels().findByName("Tree RGB");
    {
        EffectStore::Batch batch(app.store); // enough records to fill many pages
        for (std::uint32_t i = 0; i < 3000; ++i) {
            EffectData e = app.session.newEffect();
            e.E_Cmd = kLevel;
            e.E_Length = 1;
            ASSERT_EQ(app.store.addEffect(e), kStoreOk);
            // i % 50 spreads the keys over cells 40 to 89, so later keys replace earlier ones in
            // the channel while every record stays in the store.
            rgb.ChanEffects.set(40 + i % 50, e.E_Guid);
        }
        ASSERT_TRUE(batch.commit());
    }
    ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    const std::string good = *readWholeFile(path());
    // Closing and reopening makes the store read its file from disk before the file is cut short.
    app.store.close();
    ASSERT_TRUE(app.store.open(dir.path(), "Show"));
    // Cutting the effect file to 8192 bytes damages a store that held thousands of records. The
    // save must then fail rather than write a file without their effects.
    std::filesystem::resize_file(dir / "Show_EFFECT.dat", 8192);
    app.session.flags().modified = true;
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Failed);
    EXPECT_EQ(app.prompts.messages().back(), "Unable to Save Sequence - Effects");
    EXPECT_EQ(*readWholeFile(path()), good);
    // The first save had no earlier file to back up, and the failed save must not leave a backup
    // either.
    EXPECT_EQ(backups(), 0); // the failed save left no backup behind
}

TEST_F(SequenceFileTest, AStoreLockedByAnotherProgramStopsTheOpenWithItsMessage) {
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    const std::string good = *readWholeFile(path());
    // A second connection opens the same database, and exclusive locking mode plus an open
    // exclusive transaction keep it locked until sqlite3_close below.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir / "Show_EFFECT.dat").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT count(*) FROM EFFECT",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    App app(dir / "home");
    // The open is refused and one of its messages begins with "Open Error ".
    EXPECT_FALSE(openSequence(app.session, app.store, app.progress, path().string()));
    const auto said = app.prompts.messages();
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& m) { return m.starts_with("Open Error "); }));
    EXPECT_FALSE(app.session.document().sequenceLoaded); // so closing saves nothing over the file
    sqlite3_close(other);
    // The file on disk is unchanged after the other connection lets go.
    EXPECT_EQ(*readWholeFile(path()), good);
}

TEST_F(SequenceFileTest, EffectsFromFileRefillTheStore) {
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    // Removes every store file for "Show", so only the effects inside Show.vxo can refill the
    // store.
    for (const char* name : {"Show_EFFECT", "Show_DICTIONARY", "Show_EFFECTS"})
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().filename().string().starts_with(name))
                std::filesystem::remove(entry.path());
    App app(dir / "home");
    ASSERT_TRUE(
        openSequence(app.session, app.store, app.progress, path().string(), OpenVariant::EffectsFromFile));
    // The first prompt is a question, asked before the refill.
    EXPECT_EQ(app.prompts.entries().front().kind, "question");
    // The file carried four effects, so four are back in the store.
    EXPECT_EQ(app.store.effectCount(), 4u);
}

TEST_F(SequenceFileTest, OpenWithIndexRebuildShowsEachRebuildInTheProgressWindow) {
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    App app(dir / "home");
    test::RecordingProgress progress;
    // RecordingProgress keeps each window title. The first three must be the rebuilds of the three
    // store files, in this order.
    ASSERT_TRUE(openSequence(app.session, app.store, progress, path().string(), OpenVariant::RebuildIndex));
    const auto titles = progress.titles();
    ASSERT_GE(titles.size(), 3u);
    EXPECT_EQ(std::vector(titles.begin(), titles.begin() + 3),
              (std::vector<std::string>{"EFFECT Requires to be ReBuilt", "DICTIONARY Requires to be ReBuilt",
                                        "EFFECTS Requires to be ReBuilt"}));
}

TEST_F(SequenceFileTest, MissingMasterIsCreatedAndMarksTheSequenceModified) {
    {
        App app(dir / "home");
        buildSequence(app, path());
        RawChan* master = app.session.channels().findByName("Master Lighting Control");
        master->active = 0; // inactive channels are not saved
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()));
    // The open adds the missing master and sets modified, because the loaded sequence now differs
    // from the file.
    EXPECT_NE(app.session.channels().findByName("Master Lighting Control"), nullptr);
    EXPECT_TRUE(app.session.flags().modified);
}

TEST_F(SequenceFileTest, BadFilesGiveTheirMessageAndLeaveNothingLoaded) {
    std::string good;
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        good = *readWholeFile(path());
    }
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // Byte 2 is the first block header's type, byte 9 is its last closing marker, and the
    // truncated copy loses its second half.
    std::string unknownType = good;
    unknownType[2] = 99;
    std::string badHeader = good;
    badHeader[9] = 'X';
    std::string truncated = good.substr(0, good.size() / 2);
    const Case cases[] = {
        {"Short.vxo", "ZQ", "Error Reading Initial Header of VXO File"},
        {"Junk.vxo", "PK\x03\x04 not a sequence", "Error - Unknown Initial Header of VXO File"},
        {"Unknown.vxo", unknownType, "Read Error during VXO Loading Operation - Unknown Block Header Type"},
        {"BadHeader.vxo", badHeader, "Read Error during VXO Loading Operation - Bad Header"},
        {"Truncated.vxo", truncated, "Read Error during VXO Loading Operation - Bad Header"},
        {"Show.txt", good, "FILE Selected is not an VXO file"},
    };
    for (const auto& c : cases) {
        std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
        App app(dir / "home");
        EXPECT_FALSE(openSequence(app.session, app.store, app.progress, (dir / c.name).string())) << c.name;
        ASSERT_FALSE(app.prompts.messages().empty()) << c.name;
        EXPECT_EQ(app.prompts.messages().back(), c.message) << c.name;
        // Every failure leaves nothing loaded and the modified and loading flags clear.
        EXPECT_FALSE(app.session.document().sequenceLoaded) << c.name;
        EXPECT_FALSE(app.session.flags().modified) << c.name;
        EXPECT_FALSE(app.session.flags().loading) << c.name;
    }
}

TEST_F(SequenceFileTest, SaveAsWritesACopyAndStaysOnTheOldPath) {
    App app(dir / "home");
    buildSequence(app, path());
    std::filesystem::create_directory(dir / "copies");
    ASSERT_EQ(saveSequenceAs(app.session, app.store, app.progress, (dir / "copies" / "Other.vxo").string()),
              SaveResult::Saved);
    EXPECT_TRUE(std::filesystem::exists(dir / "copies" / "Other.vxo"));
    // Save As writes the copy but keeps the session on Show.vxo and on Show's store files.
    EXPECT_EQ(app.session.document().sequencePath, path().string());
    EXPECT_EQ(app.session.storeFile("EFFECT"), dir / "Show_EFFECT");
}

// A sequence saved with four effects, and one more effect only the store holds: a refill from
// the file would change what the store holds.
std::string savedWithAnExtraStoredEffect(const test::TempDir& dir, const std::filesystem::path& path) {
    App app(dir / "home");
    buildSequence(app, path);
    EffectData extra = app.session.newEffect();
    extra.E_Cmd = kLevel;
    // No channel refers to this effect, so the store holds five effects while the channels use
    // four.
    EXPECT_EQ(app.store.addEffect(extra), kStoreOk);
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    return *readWholeFile(path);
}

// Every hostile file through the open that refills the database from the file: refused with
// its message, the store's rows and the files on disk exactly as before.
TEST_F(SequenceFileTest, ABadFileNeverChangesTheStoreWhenItsEffectsAreTaken) {
    const std::string good = savedWithAnExtraStoredEffect(dir, path());
    // A digest of the store's rows, read from the files on disk, is the reference that every bad
    // open must leave unchanged.
    const test::StoreDigest before = test::digestOfStore(dir.path(), "Show");
    ASSERT_EQ(before.count, 5u);
    // Each effect block is a 10-byte header, a 4-byte record length and a record of
    // EffectData::kSize bytes. The good file is taken to end with one such block.
    constexpr std::size_t kEffectBlock = 10 + 4 + EffectData::kSize;
    const std::size_t lastEffect = good.size() - kEffectBlock;
    // Overwrites bytes at an offset in a copy of the good file without changing its size.
    auto patched = [&](std::size_t at, std::string_view bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    auto length = [](std::uint32_t n) {
        std::string s(4, '\0');
        storeLE(reinterpret_cast<std::uint8_t*>(s.data()), n);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* message;
    };
    // The offsets are inside the last effect block: +4 is its header's length field, +8 its
    // closing markers and +10 the record length. Offset 2 is the type of the file's first block.
    const Case cases[] = {
        {"cut inside the last effect", good.substr(0, good.size() - 100),
         "Read Error during VXO Loading Operation - Bad Header"},
        {"wrong magic", patched(0, "PK"), "Error - Unknown Initial Header of VXO File"},
        {"block longer than the file", patched(lastEffect + 4, length(1u << 30)),
         "Read Error during VXO Loading Operation - Bad Header"},
        {"broken end of a header", patched(lastEffect + 8, "XX"),
         "Read Error during VXO Loading Operation - Bad Header"},
        {"record longer than its block", patched(lastEffect + 10, length(500)),
         "Read Error during VXO Loading Operation - Regeneration of DataBase"},
        {"unknown block after the effects were read", patched(2, "\x63"),
         "Read Error during VXO Loading Operation - Unknown Block Header Type"},
    };
    for (const Case& c : cases) {
        // trunc makes the written bytes the whole file, even when they are shorter than what was
        // there before.
        std::ofstream(path(), std::ios::binary | std::ios::trunc) << c.bytes;
        {
            App app(dir / "home");
            EXPECT_FALSE(openSequence(app.session, app.store, app.progress, path().string(),
                                      OpenVariant::EffectsFromFile))
                << c.name;
            ASSERT_FALSE(app.prompts.messages().empty()) << c.name;
            EXPECT_EQ(app.prompts.messages().back(), c.message) << c.name;
        }
        // The digest is taken after the App is gone, so the store files are compared as they sit
        // on disk.
        EXPECT_EQ(test::digestOfStore(dir.path(), "Show"), before) << c.name;
        // The failed open must not rewrite the sequence file either.
        EXPECT_EQ(*readWholeFile(path()), c.bytes) << c.name;
    }
    // The good file put back opens with every effect.
    std::ofstream(path(), std::ios::binary | std::ios::trunc) << good;
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()));
    // Opened normally, the good file keeps all five effects, including the one no channel uses.
    EXPECT_EQ(test::digestOf(app.store), before);
}

// An open that failed leaves no database bound: the next open uses its own, and what it saves
// carries every effect.
TEST_F(SequenceFileTest, AnAbortedOpenLeavesNothingBound) {
    std::string good;
    {
        App app(dir / "home");
        buildSequence(app, path());
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        good = *readWholeFile(path());
        // Bad.vxo starts as a full copy of the sequence and is cut to half its size below.
        ASSERT_EQ(saveSequenceAs(app.session, app.store, app.progress, (dir / "Bad.vxo").string()),
                  SaveResult::Saved);
    }
    std::filesystem::resize_file(dir / "Bad.vxo", good.size() / 2);
    App app(dir / "home");
    ASSERT_FALSE(openSequence(app.session, app.store, app.progress, (dir / "Bad.vxo").string()));
    // After the failure no base name is set, the store is closed and the channel table is empty.
    EXPECT_TRUE(app.session.baseName().empty());
    EXPECT_FALSE(app.store.isOpen());
    EXPECT_EQ(app.session.channels().size(), 0u);
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()));
    app.session.flags().modified = true;
    ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    // The later open uses Show's own store, so saving it again gives exactly the first save's
    // bytes.
    EXPECT_EQ(*readWholeFile(path()), good);
}

TEST_F(SequenceFileTest, SaveAsGivesACopyThatOpensWithItsEffects) {
    const fs::path copy = dir / "copies" / "Other.vxo";
    test::StoreDigest before;
    {
        App app(dir / "home");
        buildSequence(app, path());
        before = test::digestOf(app.store);
        std::filesystem::create_directory(dir / "copies");
        ASSERT_EQ(saveSequenceAs(app.session, app.store, app.progress, copy.string()), SaveResult::Saved);
        // The open sequence keeps its own database.
        EXPECT_EQ(test::digestOf(app.store), before);
    }
    {
        App app(dir / "home");
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, copy.string()));
        EXPECT_EQ(test::digestOf(app.store), before);
        // Save As wrote store files named after Other beside the copy, so opening the copy needs
        // no rebuild and shows no message.
        EXPECT_EQ(app.prompts.messages(), std::vector<std::string>{}); // no rebuild, no refill
    }
    // A copy without its database gets one from the effects in its file, and says so.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "copies"))
        if (entry.path().filename().string().starts_with("Other_"))
            std::filesystem::remove(entry.path());
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, copy.string()));
    EXPECT_EQ(test::digestOf(app.store), before);
    // The message carries the number of effects taken from the file, here 4.
    EXPECT_EQ(app.prompts.messages(),
              std::vector<std::string>{std::string(kStoreMadeFromFile) + "4" + std::string(kStoreMadeFromFileEnd)});
}

TEST_F(SequenceFileTest, SavesInTheSameSecondKeepEveryBackup) {
    App app(dir / "home");
    buildSequence(app, path());
    std::vector<std::string> versions;
    for (int i = 0; i < 4; ++i) {
        // Each version has different RDX_Text, so the four saved files can be told apart.
        app.session.document().RDX_Text = "version " + std::to_string(i);
        app.session.flags().modified = true;
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        versions.push_back(*readWholeFile(path()));
    }
    // The clock stands still: every save after the first keeps the file before it.
    for (int serial = 0; serial < 3; ++serial) {
        // Within one second the serials count up: saves 2, 3 and 4 keep versions 0, 1 and 2 under
        // serials 0, 1 and 2.
        const auto backup = backupNameFor(path(), 114240, 68700, serial);
        EXPECT_EQ(*readWholeFile(backup), versions[static_cast<std::size_t>(serial)]) << backup;
        const auto row = parseBackupName(backup.filename().string());
        ASSERT_TRUE(row) << backup;
        EXPECT_EQ(row->seconds, 68700);
    }
    // Serial 2 appears as "_2" after the seconds, and parseBackupName still reads those seconds as
    // 68700.
    EXPECT_EQ(backupNameFor(path(), 114240, 68700, 2).filename(), "Show.vxo.114240_68700_2.vxo1");
    // Only three backups exist, because the first save had no earlier file to keep.
    EXPECT_FALSE(std::filesystem::exists(backupNameFor(path(), 114240, 68700, 3)));
}

// A file saved with more members than the parent's cells keeps in its list says so at load.
TEST_F(SequenceFileTest, ALoadWarnsOfMembersTheFileCouldNotKeep) {
    {
        App app(dir / "home");
        buildSequence(app, path());
        ChannelSpec s;
        s.key = app.session.keys().next();
        s.name = "Matrix";
        s.rgb = 1;
        s.segment = 1;
        RawChan* plane = app.session.addChannel(s);
        plane->pixelPlane = 1;
        plane->hasMemberList = true;
        const std::uint32_t cells = plane->cellCount;
        // The list in memory takes cells + 5 members and the file keeps them all, as the count in
        // the warning shows.
        for (std::uint32_t i = 0; i < cells + 5; ++i) {
            ChannelSpec px;
            px.key = app.session.keys().next();
            px.name = "Px " + std::to_string(i);
            px.rgb = 1;
            ASSERT_TRUE(plane->members.add(app.session.addChannel(px)->key));
        }
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path().string()));
    const RawChan* plane = app.session.channels().findByName("Matrix");
    ASSERT_NE(plane, nullptr);
    const std::uint32_t cells = plane->cellCount;
    // Loading keeps exactly cellCount members, and the only message names both counts and the
    // channel.
    EXPECT_EQ(plane->members.memberCount(), cells);
    EXPECT_EQ(app.prompts.messages(),
              std::vector<std::string>{"The File holds " + std::to_string(cells + 5) +
                                       " Members of Channel \"Matrix\"\r\n\r\nA channel can hold at most " +
                                       std::to_string(cells) + " members in a sequence of " + std::to_string(cells) +
                                       " cells: the Rest are not Members any more"});
}

} // namespace
} // namespace vxo
