#include "editor/BeatMarks.h"
#include "EditorFixture.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using BeatMarks = test::EditorFixture;

// A beat mark is a Level 100 over two cells, lit at once; it never lands on another effect,
// is cut at the last cell, and goes only to a single channel named as the beat track.
TEST_F(BeatMarks, PlaceALevelOnlyWhereTheBeatTrackIsFree) {
    RawChan& beat = channel("Beat");
    EXPECT_FALSE(placeBeatMark(session, store, renderer, 5)); // no beat track chosen yet
    session.document().h_BeatTrackGuid = beat.key;
    place(beat, 10, kLevel, 3, 50);

    const auto first = placeBeatMark(session, store, renderer, 5);
    ASSERT_TRUE(first);
    EXPECT_EQ(beat.ChanEffects.at(5), *first);
    const auto e = store.readEffect(*first);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->E_Cmd, kLevel);
    EXPECT_EQ(e->E_Length, 2);
    EXPECT_EQ(e->E_LevelValue, 100.0f);
    EXPECT_EQ(beat.levels[5], 100.0f);
    EXPECT_EQ(beat.levels[6], 100.0f);
    EXPECT_EQ(beat.levels[7], 0.0f);
    EXPECT_TRUE(session.flags().modified);

    struct Refused {
        std::uint32_t cell;
        const char* why;
    };
    for (const Refused& r :
         {Refused{6, "inside the mark just placed"}, Refused{9, "its second cell starts an effect"},
          Refused{12, "inside an effect"}, Refused{40, "past the last cell"}}) {
        const std::size_t before = beat.ChanEffects.count();
        EXPECT_FALSE(placeBeatMark(session, store, renderer, r.cell)) << r.why;
        EXPECT_EQ(beat.ChanEffects.count(), before) << r.why;
    }
    const auto atEnd = placeBeatMark(session, store, renderer, 39);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(store.readEffect(*atEnd)->E_Length, 1);

    // Rendered whole, the channel shows the marks as effects.
    beat.levels.assign(beat.levels.size(), 0.0f);
    renderer.renderChannel(beat);
    EXPECT_EQ(beat.levels[6], 100.0f);

    for (RawChan* other : {&channel("Colour", 1), &channel("Trigger", 0, 0, 0, 1)}) {
        session.document().h_BeatTrackGuid = other->key;
        EXPECT_EQ(beatTrackChannel(session), nullptr) << other->name;
        EXPECT_FALSE(placeBeatMark(session, store, renderer, 20)) << other->name;
        EXPECT_EQ(other->ChanEffects.count(), 0u) << other->name;
    }
}

} // namespace
} // namespace vxo
