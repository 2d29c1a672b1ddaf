/*
 * Tests turning words into mouth positions and placing face animation on a sequence.
 * wordMouthPositions reads a word's phonemes from the dictionary, maps them through one face's
 * column of the mouth table and names the resulting positions; animationWords splits timed lyric
 * rows into words. FaceApp builds a real sequence with one face set up, so the placement tests can
 * check the word, mouth and light-copy effects placeAnimationWord writes, the refusals checked
 * first, and regenerateFace putting lost copies back. The FaceSetup test checks which positions
 * are usable, when a face can be enabled, and the channel lists, titles and column copy.
 */
#include "audio/SongFiles.h"
#include "editor/Renderer.h"
#include "faces/FaceAnimation.h"
#include "faces/FaceSetup.h"
#include "faces/PronunciationDictionary.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::TempDir;

// Face 0 maps class 1 (AI) to "AI", class 6 (MBP) to "mbp", everything else to "etc".
FaceMouthTable mouthTable() {
    // Only face 0's column is filled; the entry for class c sits at index c - 1, so class 1 reads
    // 1 and class 6 reads 5.
    FaceMouthTable t;
    t.cells[0] = {1, 9, 9, 9, 9, 5, 9, 9, 9, 10};
    return t;
}

TEST(FaceAnimation, WordsBecomeMouthPositions) {
    PronunciationDictionary d;
    d.add("BUM", "17 12 32 ");
    d.add("AAH", "10 11 12 ");
    d.add("ODD", "13 99 7 19 ");
    FaceMouthTable t = mouthTable();
    WordPositions bum = wordMouthPositions(d, t, 0, "bum");
    EXPECT_EQ(bum.text, "mbp, AI, mbp, ");
    // Each phoneme's class becomes a position from the table; the mbp and AI names follow the
    // order of the positions.
    EXPECT_EQ(bum.positions, (std::vector<int>{5, 1, 5}));
    EXPECT_EQ(wordMouthPositions(d, t, 0, "AAH").text, "AI, "); // one class, one position
    EXPECT_EQ(wordMouthPositions(d, t, 0, "ODD").positions, (std::vector<int>{9}));
    // A word missing from the dictionary gives no positions.
    EXPECT_TRUE(wordMouthPositions(d, t, 0, "NOWHERE").positions.empty());
    // An unassigned class gives an empty name; a damaged cell counts as unassigned.
    t.cells[1] = {0, 9, 9, 9, 9, 200, 9, 9, 9, 10};
    EXPECT_EQ(wordMouthPositions(d, t, 1, "BUM").text, ", "); // all unassigned: one empty name
    // Every class reads as unassigned, so the three phonemes collapse to one position 0.
    EXPECT_EQ(wordMouthPositions(d, t, 1, "BUM").positions, (std::vector<int>{0}));
    // Face index 20 yields no positions at all.
    EXPECT_TRUE(wordMouthPositions(d, t, 20, "BUM").positions.empty());

    // Words in a row are split on runs of spaces; only a row's first word carries its time, and
    // the next row starts a new first word.
    const auto words = animationWords({{"1:0.5", "BUM  AAH  "}, {"", "ODD  "}}, d, mouthTable(), 0);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].time, "1:0.5");
    EXPECT_TRUE(words[0].firstOfRow);
    EXPECT_EQ(words[1].word, "AAH");
    EXPECT_FALSE(words[1].firstOfRow);
    EXPECT_EQ(words[1].time, "");
    EXPECT_TRUE(words[2].firstOfRow);
}

// A sequence with one face: Word and Mouth channels, light channels for AI (two, one RGB)
// and for etc; mbp has none.
struct FaceApp {
    TempDir dir;
    // A fixed clock, so the session always sees the same time.
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    RawChan* word = nullptr;
    RawChan* mouth = nullptr;
    RawChan* ai1 = nullptr;
    RawChan* ai2 = nullptr;
    RawChan* etc = nullptr;

    FaceApp() {
        EXPECT_TRUE(newSequence(session, store, progress, (dir / "Show.vxo").string()));
        EXPECT_TRUE(createSilentTrack(session, 0, 2, 0).has_value());
        // The word channel has special value 2, the mouth channel 3 and the light channels 0;
        // controlChannelChoices later picks channels by these values.
        word = add("Vocals", 2);
        mouth = add("Mouth", 3);
        ai1 = add("Lips AI", 0);
        ai2 = add("Lips AI rgb", 0, true);
        etc = add("Lips etc", 0);
        // Copies placed on ai2 take this colour instead of the mouth effect's.
        ai2->color = 0x00FF00;
        session.tables().mouthPositions = mouthTable();
        FaceChannels& f = session.tables().mouthChannels[0];
        f.h_WordG = word->key;
        f.h_MouthG = mouth->key;
        f.positions[0].assign({ai1->key, ai2->key});
        f.positions[8].assign({etc->key});
        // Run after assigning channels so the face's usable and active flags reflect this setup.
        refreshFaceChannels(session);
    }
    // Closes the store before the members are destroyed.
    ~FaceApp() { store.close(); }
    RawChan* add(const std::string& name, std::uint8_t special, bool rgb = false) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.special = special;
        s.rgb = rgb ? 1 : 0;
        return session.addChannel(s);
    }
    std::vector<std::pair<std::uint32_t, EffectData>> effects(const RawChan& c) {
        std::vector<std::pair<std::uint32_t, EffectData>> out;
        // Expects every key on the channel to have a readable record.
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey k) { out.emplace_back(cell, *store.readEffect(k)); });
        return out;
    }
};

TEST(FaceAnimation, PlacingAWordAsTheSpaceKeyDoes) {
    FaceApp app;
    Renderer renderer(app.session, app.store);
    // AI, mbp, AI where mbp has no channels: the word, two mouth effects, AI then AI.
    const PlacedWord p =
        placeAnimationWord(app.session, app.store, renderer, 0, "PAPAYAS-ARE-WONDERFUL-AND-DELICIOUS",
                           {1, 5, 1}, 10, 17);
    ASSERT_TRUE(p.placed) << p.refusal;
    EXPECT_EQ(p.mouthEffects, 2u);
    // Two mouth effects, each copied onto ai1 and ai2: 2 × 2 = 4 copies.
    EXPECT_EQ(p.lightCopies, 4u);
    // Cells 10 to 17 give a word effect of length 8.
    const auto words = app.effects(*app.word);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0].first, 10u);
    EXPECT_EQ(words[0].second.E_Length, 8);
    EXPECT_EQ(words[0].second.E_Cmd, kLevel);
    EXPECT_EQ(words[0].second.E_SpecialEffect, 1);
    EXPECT_EQ(words[0].second.animationWord(), "PAPAYAS-ARE-WONDERFUL-AND-DEL"); // 29 characters
    const auto mouths = app.effects(*app.mouth);
    ASSERT_EQ(mouths.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mouths[i].first, 10u + i);
        EXPECT_EQ(mouths[i].second.E_Length, 1);
        EXPECT_EQ(mouths[i].second.E_SpecialEffect, 2);
        EXPECT_EQ(mouths[i].second.E_AminationMouth, 0);
        EXPECT_EQ(mouths[i].second.animationWord(), "AI");
    }
    const auto copies = app.effects(*app.ai2);
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].second.E_SpecialEffect, 0);
    EXPECT_EQ(copies[0].second.E_RGBcolor, 0x00FF00u);
    EXPECT_EQ(copies[0].second.animationWord(), "");
    EXPECT_NE(copies[0].second.E_Guid, mouths[0].second.E_Guid);
    EXPECT_GT(app.ai1->levels[10], 0.0f); // rendered
    // The two mouth effects cover cells 10 and 11 only, so cell 12 stays dark.
    EXPECT_EQ(app.ai1->levels[12], 0.0f);
    // Position 8 (etc) is not among the word's positions, so its channel gets no copy.
    EXPECT_TRUE(app.effects(*app.etc).empty());

    // A second word over the first is refused and changes nothing.
    const PlacedWord again = placeAnimationWord(app.session, app.store, renderer, 0, "NO", {9}, 15, 20);
    EXPECT_FALSE(again.placed);
    EXPECT_EQ(app.effects(*app.word).size(), 1u);

    // Regenerating after the copies were lost puts them back.
    app.ai1->ChanEffects.clear();
    renderer.renderWhole(std::vector<RawChan*>{app.ai1});
    EXPECT_EQ(app.ai1->levels[10], 0.0f);
    const Regenerated r = regenerateFace(app.session, app.store, renderer, 0, app.progress);
    ASSERT_TRUE(r.done);
    EXPECT_EQ(r.copies, 2u); // onto ai1; ai2 still holds its copies
    EXPECT_GT(app.ai1->levels[11], 0.0f);
}

TEST(FaceAnimation, ChecksBeforePlacing) {
    FaceApp app;
    const std::vector<GuidKey> rows = {app.word->key, app.mouth->key};
    EXPECT_EQ(animationRefusal(app.session, 0, rows), std::nullopt);
    EXPECT_EQ(animationRefusal(app.session, 0, {app.word->key}),
              std::string(kNotInWorkGroup) + "Mouth\r\n");
    // Face 1 is checked step by step: no word channel, then no mouth channel, then a mouth key
    // that names no channel.
    EXPECT_EQ(animationRefusal(app.session, 1, rows), std::string(kWordGuidMissing));
    app.session.tables().mouthChannels[1].h_WordG = app.word->key;
    EXPECT_EQ(animationRefusal(app.session, 1, rows), std::string(kMouthGuidMissing));
    app.session.tables().mouthChannels[1].h_MouthG = 12345;
    EXPECT_EQ(animationRefusal(app.session, 1, rows), std::string(kMouthGuidInvalid));

    Renderer renderer(app.session, app.store);
    // Placement refuses on its own, without a call to animationRefusal first.
    EXPECT_FALSE(placeAnimationWord(app.session, app.store, renderer, 0, "LATE", {1}, 79, 85).placed);
    const Regenerated none = regenerateFace(app.session, app.store, renderer, 1, app.progress);
    EXPECT_EQ(none.refusal, kNoMouthChannelForUpdate);
}

TEST(FaceSetup, PositionsAreUsableWhereTheMouthTableUsesThem) {
    FaceApp app;
    SequenceTables& t = app.session.tables();
    const FaceChannels& f = t.mouthChannels[0];
    EXPECT_EQ(f.MActive, 1);
    for (std::size_t k = 0; k < kMouthPositions; ++k)
        EXPECT_EQ(f.positions[k].h_MouthVactive, (k == 0 || k == 4 || k == 8 || k == 9) ? 1 : 0) << k;
    EXPECT_EQ(positionCellText(f.positions[0]), "2 Channels");
    EXPECT_EQ(positionCellText(f.positions[4]), ""); // usable, no channels yet
    EXPECT_EQ(positionCellText(f.positions[1]), "");

    // A face with a class unassigned is incomplete and keeps its flags.
    t.mouthPositions.cells[2] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    t.mouthChannels[2].positions[9].h_MouthVactive = 1;
    refreshFaceChannels(app.session);
    EXPECT_EQ(t.mouthChannels[2].MActive, 0);
    EXPECT_EQ(t.mouthChannels[2].positions[9].h_MouthVactive, 1);
    EXPECT_EQ(t.mouthChannels[2].positions[0].h_MouthVactive, 0);
    EXPECT_EQ(completeFaces(t.mouthPositions), (std::vector<std::size_t>{0}));

    // Enabling needs both channels and channels on every usable position (mbp and rst lack them).
    FaceChannels& face = t.mouthChannels[0];
    // Positions 4 and 9 are usable but have no channels yet, so enabling fails.
    EXPECT_FALSE(toggleFaceEnabled(face));
    face.positions[4].assign({app.ai1->key});
    face.positions[9].assign({app.etc->key});
    // With every usable position given channels it enables; the next toggle turns it off again.
    EXPECT_TRUE(toggleFaceEnabled(face));
    EXPECT_FALSE(toggleFaceEnabled(face));
    EXPECT_EQ(face.WActive, 0);
    FaceChannels noMouth = face;
    // A copy without its mouth control channel can't be enabled.
    setFaceControlChannel(noMouth, false, 0);
    EXPECT_FALSE(toggleFaceEnabled(noMouth));

    // Keys of channels gone are cleared.
    app.etc->active = 0;
    refreshFaceChannels(app.session);
    EXPECT_TRUE(face.positions[8].channels().empty());

    // Choices filter by special value: 2 gives only Vocals, 3 gives Mouth.
    EXPECT_EQ(controlChannelChoices(app.session.channels(), 2).size(), 1u);
    EXPECT_EQ(controlChannelChoices(app.session.channels(), 3).front()->name, "Mouth");
    EXPECT_EQ(animationChannelChoices(app.session.channels()).size(), 2u); // Lips AI, Lips AI rgb
    EXPECT_EQ(faceTitle("", 0), "Face 1");
    // The shown number is the index plus one, and an empty name becomes "Face".
    EXPECT_EQ(faceTitle("Tree", 19), "Tree 20");
    // Copies face 0's whole column of the mouth table into face 5.
    copyFaceColumn(t.mouthPositions, 0, 5);
    EXPECT_EQ(t.mouthPositions.cells[5], t.mouthPositions.cells[0]);
}

} // namespace
} // namespace vxo
