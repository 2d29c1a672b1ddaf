/*
 * Tests the record layer that reads and writes store records by type and field name. RecordHandle
 * opens a record type and key by name, reports bad names through fatal prompts, walks records in
 * key order, and sets and reads fields by name, cutting text to width. Dictionary words, the
 * upgrade of old-layout EFFECTS records to EFFECT records, and the purge of effects that no live
 * channel uses are also checked. Those checks go by return values, prompt texts, progress titles
 * and the resulting record counts.
 */
#include "StoreTestSupport.h"
#include "support/RecordingProgress.h"

#include "model/ChannelTable.h"
#include "store/RecordHandle.h"
#include "store/StoreMaintenance.h"
#include "store/StoreMessages.h"
#include "support/Progress.h"

namespace vxo {
namespace {

using test::makeEffect;
using test::RecordingProgress;
using test::TempFolder;

// Same setup as the effect store tests, plus a RecordingProgress that keeps each progress run for
// the upgrade and purge checks.
class RecordLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store.open(dir.path(), test::kBase)); }

    // Matches by substring, since a shown message can carry more text, such as the record type,
    // around the message constant.
    bool saw(std::string_view text) const {
        for (const auto& e : prompts.entries())
            if (e.text.find(text) != std::string::npos)
                return true;
        return false;
    }

    TempFolder dir;
    ScriptedPrompts prompts;
    EffectStore store{prompts};
    RecordingProgress progress;
};

TEST_F(RecordLayerTest, BadNamesGiveTheirFatalErrors) {
    struct Case {
        const char* record;
        const char* key;
        std::string_view message;
    };
    // Each case is an empty record name, an unknown name, or a key that does not belong to the
    // type. Each leaves the handle unusable with a fatal prompt, and first() on it returns
    // kStoreNotOpen.
    for (const Case& c : {Case{"", "GuidKey", storemsg::kRecordNameNull},
                          Case{"NOPE", "GuidKey", storemsg::kRecordNameNotFound},
                          Case{"EFFECT", "WordKey", storemsg::kIndexNotAssociated}}) {
        // Clearing the prompts per case keeps one case's message from satisfying the next case's
        // check.
        prompts.clear();
        RecordHandle h(store, c.record, c.key);
        EXPECT_FALSE(h.usable()) << c.record;
        EXPECT_TRUE(prompts.fatalShown());
        EXPECT_TRUE(saw(c.message)) << c.message;
        EXPECT_EQ(h.first(), kStoreNotOpen);
    }
    prompts.clear();
    RecordHandle lower(store, "effect", "GuidKey"); // letter case of the type is ignored
    EXPECT_TRUE(lower.usable());

    // A handle opened without a key reports kKeyNoField on setKey and kReadEqualNoKey on
    // readEqual. A numeric key on the word-keyed dictionary reports kKeySegLength.
    RecordHandle noKey(store, "EFFECT");
    noKey.setKey(1);
    EXPECT_TRUE(saw(storemsg::kKeyNoField));
    noKey.readEqual();
    EXPECT_TRUE(saw(storemsg::kReadEqualNoKey));
    RecordHandle word(store, "DICTIONARY", "WordKey");
    word.setKey(1);
    EXPECT_TRUE(saw(storemsg::kKeySegLength));
}

TEST_F(RecordLayerTest, HandleWalksAndEditsWithTheRewriteConcerns) {
    // On an empty store first() returns kStoreNotFound, and rewrite with no current record fails
    // with kStoreIoError and names the type in its message.
    RecordHandle h(store, "EFFECT", "GuidKey");
    EXPECT_EQ(h.first(), kStoreNotFound);

    h.setEffect(makeEffect(30));
    EXPECT_EQ(h.rewrite(), kStoreIoError); // no current record yet
    EXPECT_TRUE(saw("ReWrite Record Pointer is ZERO, DB - EFFECT"));
    for (GuidKey k : {30, 10, 20}) {
        // clear() before each fill keeps fields from the previous add out of the next record.
        h.clear();
        h.setEffect(makeEffect(k));
        ASSERT_EQ(h.add(), kStoreOk);
    }
    prompts.clear();
    // After the add of 20 that record is current, so the rewrite succeeds but warns that it was
    // not read since.
    h.setNumber("E_Length", 77); // rewrite right after add: not read since
    EXPECT_EQ(h.rewrite(), kStoreOk);
    EXPECT_TRUE(saw("ReWrite Concern, DB - EFFECT"));
    EXPECT_EQ(store.readEffect(20)->E_Length, 77);

    prompts.clear();
    std::vector<GuidKey> order;
    // The walk returns keys 10, 20, 30 whatever order they were added in, and a rewrite right
    // after each read raises no prompt.
    for (int rc = h.first(); rc == kStoreOk; rc = h.next()) {
        order.push_back(h.number("E_Guid"));
        h.setNumber("E_Period", 3);
        EXPECT_EQ(h.rewrite(), kStoreOk);
    }
    EXPECT_EQ(order, (std::vector<GuidKey>{10, 20, 30}));
    EXPECT_TRUE(prompts.entries().empty());
    EXPECT_EQ(store.readEffect(10)->E_Period, 3);

    // After deleting the current record 20, next() moves on to 30, and count() drops from 3 to 2.
    ASSERT_EQ(h.readEffect(20), kStoreOk);
    EXPECT_EQ(h.deleteCurrent(), kStoreOk);
    EXPECT_EQ(h.next(), kStoreOk); // continues after the deleted record
    EXPECT_EQ(h.number("E_Guid"), 30u);
    EXPECT_EQ(h.count(), 2u);
    EXPECT_EQ(h.deleteAll(), kStoreOk);
    EXPECT_EQ(h.count(), 0u);
}

TEST_F(RecordLayerTest, TextFieldsAreCutToTheirWidth) {
    RecordHandle h(store, "EFFECT", "GuidKey");
    h.setNumber("E_Guid", 1);
    // Text wider than the field is cut: 80 characters become 60 for E_Name, and 31 become 30 for
    // E_AnimationWord.
    h.setText("E_Name", std::string(80, 'n'));
    h.setText("E_AnimationWord", std::string(31, 'w'));
    EXPECT_EQ(h.text("E_Name"), std::string(60, 'n'));
    EXPECT_EQ(h.text("E_AnimationWord"), std::string(30, 'w'));
    EXPECT_EQ(h.number("E_Guid"), 1u); // the field after E_Name is untouched
    ASSERT_EQ(h.add(), kStoreOk);
    EXPECT_EQ(store.readEffect(1)->name(), std::string(60, 'n'));
}

TEST_F(RecordLayerTest, DictionaryWordsAreKeyedCaseFolded) {
    // Words are keyed case-folded: "HELLO" duplicates "Hello", "hello" finds it, and the absent
    // "help" gives std::nullopt.
    EXPECT_EQ(addDictionaryWord(store, "Hello", "HH AH L OW"), kStoreOk);
    EXPECT_EQ(addDictionaryWord(store, "HELLO", "other"), kStoreDuplicate);
    EXPECT_EQ(readDictionaryWord(store, "hello"), "HH AH L OW");
    EXPECT_EQ(readDictionaryWord(store, "help"), std::nullopt);
    EXPECT_EQ(addDictionaryWord(store, "apple", "AE P AH L"), kStoreOk);
    // "apple" sorts before "hello", so first() on the word key lands on it.
    RecordHandle h(store, "DICTIONARY", "WordKey");
    ASSERT_EQ(h.first(), kStoreOk);
    EXPECT_EQ(h.text("D_Word"), "apple");
    EXPECT_EQ(store.deleteAllRecords(RecordKind::Dictionary), kStoreOk);
    EXPECT_EQ(store.recordCount(RecordKind::Dictionary), 0u);
}

// An old-layout record with a distinct value in every field that carries over.
void addOldRecord(EffectStore& store, GuidKey key) {
    // Writes through the old EFFECTS type and its own key. clear() leaves every field that is not
    // set at zero.
    RecordHandle h(store, "EFFECTS", "EffectGuidKey");
    h.clear();
    h.setNumber("EEE_Delete", 1);
    h.setNumber("EEE_Active", 1);
    h.setNumber("EEE_Cmd", kLevel);
    h.setNumber("EEE_PixelPlaneChannels", 4);
    h.setText("EEE_Name", "old name");
    h.setNumber("EEE_Guid", key);
    h.setNumber("EEE_Length", 12);
    h.setNumber("EEE_GroupLength_dead", 999);
    h.setNumber("EEE_Period", 6);
    h.setReal("EEE_StartValue", 10.5f);
    h.setReal("EEE_EndValue", 90.5f);
    h.setReal("EEE_LevelValue", 55.0f);
    h.setNumber("EEE_SpecificValue", 200);
    h.setNumber("EEE_OCcolorStart", 0x010203);
    h.setNumber("EEE_OCcolorEnd", 0x040506);
    h.setNumber("EEE_TotalRgbTime", 7);
    h.setNumber("EEE_RGBcolor", 0x0000FF);
    h.setNumber("EEE_MaxPixelPlaneTics", 8);
    h.setReal("EEE_StartPixelPlaneRUIntensity", 1.5f);
    h.setNumber("EEE_StartPixelPlaneRUIntensityLength", 9);
    h.setReal("EEE_EndPixelPlaneRUIntensity", 2.5f);
    h.setNumber("EEE_EndPixelPlaneRUIntensityLength", 10);
    h.setNumber("EEE_PixelPlaneExtend", 11);
    h.setNumber("EEE_SegmentMismatchEffect", 1);
    h.setNumber("EEE_SpecialEffect", 2);
    h.setText("EEE_AnimationWord", "word");
    h.setNumber("EEE_AnimationFace", 3);
    h.setNumber("EEE_AminationMouth", 4);
    h.setText("EEE_Extra", "extra");
    h.setNumber("EEE_End", 5);
    ASSERT_EQ(h.add(), kStoreOk);
}

TEST_F(RecordLayerTest, UpgradeConvertsFieldsByName) {
    // Key 1002 also exists in the new layout before the upgrade, so the check below shows its
    // conversion must not replace the "already new" record.
    addOldRecord(store, 1001);
    addOldRecord(store, 1002);
    ASSERT_EQ(store.addEffect(makeEffect(1002, 1, "already new")), kStoreOk);

    // The upgrade returns 2, one per old record, shows kUpgradeNeeded and one progress run titled
    // with that count, and empties the old file.
    EXPECT_EQ(upgradeOldEffects(store, prompts, progress), 2u);
    EXPECT_TRUE(saw(storemsg::kUpgradeNeeded));
    EXPECT_EQ(progress.titles(), std::vector<std::string>{"Total Elements to Process 2"});
    EXPECT_EQ(store.recordCount(RecordKind::OldEffects), 0u);

    // want starts as a default EffectData and takes only the fields that carry over;
    // EEE_GroupLength_dead has no counterpart.
    EffectData want;
    want.E_Cmd = kLevel;
    want.E_PixelPlaneChannels = 4;
    want.setName("old name");
    want.E_Guid = 1001;
    want.E_Length = 12;
    want.E_Period = 6;
    want.E_StartValue = 10.5f;
    want.E_EndValue = 90.5f;
    want.E_LevelValue = 55.0f;
    want.E_SpecificValue = 200;
    want.E_OCcolorStart = 0x010203;
    want.E_OCcolorEnd = 0x040506;
    want.E_TotalRgbTime = 7;
    want.E_RGBcolor = 0x0000FF;
    want.E_MaxPixelPlaneTics = 8;
    want.E_StartPixelPlaneRUIntensity = 1.5f;
    want.E_StartPixelPlaneRUIntensityLength = 9;
    want.E_EndPixelPlaneRUIntensity = 2.5f;
    want.E_EndPixelPlaneRUIntensityLength = 10;
    want.E_PixelPlaneExtend = 11;
    want.E_SegmentMismatchEffect = 1;
    want.E_SpecialEffect = 2;
    want.setAnimationWord("word");
    want.E_AnimationFace = 3;
    want.E_AminationMouth = 4;
    EXPECT_EQ(store.readEffect(1001), want); // Delete, Active, Extra and End stay zero
    EXPECT_EQ(store.readEffect(1002)->name(), "already new");
}

// With no old records the upgrade returns 0 and neither prompts nor starts a progress run.
TEST_F(RecordLayerTest, EmptyOldFileNeedsNoUpgrade) {
    EXPECT_EQ(upgradeOldEffects(store, prompts, progress), 0u);
    EXPECT_TRUE(prompts.entries().empty());
    EXPECT_TRUE(progress.titles().empty());
}

class PurgeTest : public RecordLayerTest {
protected:
    // Two channels referring to effects 1..4; the removed channel's effect 5 and loose 6, 7.
    void SetUp() override {
        RecordLayerTest::SetUp();
        // Effects 1 to 7 go in with E_Active alternating 1, 0, 1 and so on. Channels 100 and 101
        // are live and refer to 1 to 4 (99 does not exist); channel 102 is not live and refers to
        // 5.
        for (GuidKey k = 1; k <= 7; ++k) {
            EffectData e = makeEffect(k);
            e.E_Active = k % 2; // stale marks must not save anything
            ASSERT_EQ(store.addEffect(e), kStoreOk);
        }
        addChannel(100, {1, 2}, 1);
        addChannel(101, {3, 4, 99}, 1);
        addChannel(102, {5}, 0);
    }
    // Places the given effects in cells 10, 20, 30 and so on of the new channel.
    void addChannel(GuidKey key, std::vector<GuidKey> effects, std::uint8_t active) {
        ChannelSpec wanted;
        wanted.key = key;
        wanted.active = active;
        RawChan& ch = **channels.add(wanted, 100);
        std::uint32_t cell = 0;
        for (GuidKey k : effects)
            ch.ChanEffects.set(cell += 10, k);
    }
    ChannelTable channels;
};

TEST_F(PurgeTest, RemovesWhatNoLiveChannelUses) {
    // Only effects 1 to 4 are used by a live channel, so 5, 6 and 7 go: 7 started, 3 removed, 4
    // left.
    const auto r = purgeUnusedEffects(store, channels, prompts, progress);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->started, 7u);
    EXPECT_EQ(r->removed, 3u);
    EXPECT_EQ(store.effectCount(), 4u);
    EXPECT_FALSE(store.readEffect(5));
    // The first prompt is the purge question and the last is the summary, with a single progress
    // run over 7 that is ended once.
    EXPECT_EQ(prompts.entries().front().text, storemsg::kPurgeQuestion);
    EXPECT_EQ(prompts.entries().back().text,
              "Started with 7 Effects in your Database\r\n\r\nRemoved 3\r\n\r\n"
              "You currently have 4 active Effects");
    EXPECT_EQ(progress.titles(), std::vector<std::string>{"Total Elements to Process 7"});
    EXPECT_EQ(progress.ends, 1);
}

TEST_F(PurgeTest, EverythingReferencedRemovesNothing) {
    // A fourth live channel using 5, 6 and 7 means every effect is in use, so the summary reports
    // 0 removed and 7 left.
    addChannel(103, {5, 6, 7}, 1);
    const auto r = purgeUnusedEffects(store, channels, prompts, progress);
    ASSERT_TRUE(r);
    EXPECT_EQ(prompts.entries().back().text,
              "Started with 7 Effects in your Database\r\n\r\nRemoved 0\r\n\r\n"
              "You currently have 7 active Effects");
    EXPECT_EQ(store.effectCount(), 7u);
}

TEST_F(PurgeTest, AnsweringNoChangesNothing) {
    // The queued No answer makes the purge return an empty result after the question, the only
    // prompt, and leaves all 7 effects.
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(purgeUnusedEffects(store, channels, prompts, progress));
    EXPECT_EQ(store.effectCount(), 7u);
    EXPECT_EQ(prompts.entries().size(), 1u);
}

} // namespace
} // namespace vxo
