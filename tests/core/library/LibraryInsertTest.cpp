// Inserting an effect group at a clicked cell.
#include "LibraryFixture.h"

#include "library/LibraryInsert.h"

namespace vxo::test {
namespace {

// Adds a renderer over the fixture's session and store, which insertEffectGroup needs in order to
// draw what it inserts.
class InsertTest : public LibraryFixture {
protected:
    Renderer renderer{session, store};

    // Reads back each keyed effect's record from the store, dereferencing the result, so every key
    // on the channel must have a record.
    std::vector<std::pair<std::uint32_t, EffectData>> effectsOf(const RawChan& c) {
        std::vector<std::pair<std::uint32_t, EffectData>> out;
        c.ChanEffects.forEach(
            [&](std::uint32_t cell, GuidKey k) { out.emplace_back(cell, *store.readEffect(k)); });
        return out;
    }
    // The library, key and declared row count are passed together, with the clicked grid row and
    // cell.
    InsertOutcome insertAt(const std::vector<GuidKey>& grid, const std::filesystem::path& lib, GuidKey key,
                           std::uint32_t rows, std::uint32_t row, std::uint32_t cell) {
        return insertEffectGroup(session, store, renderer, grid, {lib, key, rows}, row, cell);
    }
};

// The group comes from a box starting at cell 2, so A's effect sits at x 0 and B's at x 5 - 2 = 3.
// Clicking row 2, cell 20 puts them on C at 20 and on D at 20 + 3 = 23.
TEST_F(InsertTest, AGroupCutOutLandsWithItsValuesAtTheClickedCell) {
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    RawChan& c = channel("C");
    RawChan& d = channel("D");
    EffectData e = session.newEffect();
    e.E_Cmd = kRampUp;
    e.E_Length = 4;
    e.E_StartValue = 12.5f;
    e.E_EndValue = 90.0f;
    e.E_Period = 3;
    e.E_SpecificValue = 7;
    e.E_RGBcolor = 0x123456;
    e.E_OCcolorStart = 1;
    e.E_OCcolorEnd = 2;
    e.E_TotalRgbTime = 9;
    ASSERT_EQ(store.addEffect(e), kStoreOk);
    a.ChanEffects.set(2, e.E_Guid);
    place(b, 5, 2, 40);
    const auto lib = library();
    ASSERT_TRUE(addGroup(lib, box({&a, &b}, 2, 8), 900));

    const InsertOutcome out = insertAt(gridOf({&a, &b, &c, &d}), lib, 900, 2, 2, 20);
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.inserted, 2u);
    const auto onC = effectsOf(c);
    ASSERT_EQ(onC.size(), 1u);
    EXPECT_EQ(onC[0].first, 20u);
    EffectData got = onC[0].second;
    EXPECT_NE(got.E_Guid, e.E_Guid); // a new key for every inserted effect
    // The original key is copied in so the whole-record comparison checks every other field.
    got.E_Guid = e.E_Guid;
    EXPECT_EQ(got, e);
    const auto onD = effectsOf(d);
    ASSERT_EQ(onD.size(), 1u);
    EXPECT_EQ(onD[0].first, 23u);
    EXPECT_FLOAT_EQ(onD[0].second.E_LevelValue, 40.0f);
    // The renderer has already written the inserted level into D's levels.
    EXPECT_FLOAT_EQ(d.levels[23], 40.0f); // rendered
    EXPECT_TRUE(session.flags().modified);
    EXPECT_TRUE(prompts.messages().empty());
}

// The group holds three RGB rows and the grid three plain channels. Each refusal must leave all
// three grid channels with no effects. A key the library lacks is refused without any message.
TEST_F(InsertTest, RefusalsAndWhatTheyLeave) {
    RawChan& a = channel("A", 1);
    RawChan& b = channel("B", 1);
    RawChan& c = channel("C", 1);
    place(a, 0, 1);
    place(b, 1, 1);
    place(c, 2, 1);
    const auto lib = library();
    ASSERT_TRUE(addGroup(lib, box({&a, &b, &c}, 0, 5), 900));
    RawChan& x = channel("X");
    RawChan& y = channel("Y");
    RawChan& z = channel("Z");
    const auto grid = gridOf({&x, &y, &z});

    struct Case {
        const char* name;
        std::filesystem::path library;
        GuidKey key;
        std::uint32_t row;
        std::vector<std::string> messages;
    };
    writeText(folder() / "Broken.vxoLIB", "<VXOLIBdata>\n<Effect");
    writeText(folder() / "Other.vxoLIB", "<Sequence>\n</Sequence>\n");
    writeText(folder() / "NoRows.vxoLIB",
              "<VXOLIBdata>\n<EffectElements>\n<EGroup>\n<GUID>5</GUID>\n</EGroup>\n</EffectElements>\n"
              "</VXOLIBdata>\n");
    const Case cases[] = {
        {"three rows at the second-to-last row", lib, 900, 1, {std::string(kNotEnoughRows)}},
        {"a row past the grid", lib, 900, 7, {std::string(kNotEnoughRows)}},
        {"a file that does not parse",
         folder() / "Broken.vxoLIB",
         900,
         0,
         {std::string(kUnableToOpenLibrary)}},
        {"a file of another kind", folder() / "Other.vxoLIB", 900, 0, {std::string(kNotALibrary)}},
        {"a group without rows", folder() / "NoRows.vxoLIB", 5, 0, {std::string(kEffectChannelsPathError)}},
        {"a key the library does not hold", lib, 901, 0, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompts.clear();
        EXPECT_FALSE(insertAt(grid, k.library, k.key, 3, k.row, 0).done);
        EXPECT_EQ(prompts.messages(), k.messages);
        EXPECT_EQ(x.ChanEffects.count() + y.ChanEffects.count() + z.ChanEffects.count(), 0u);
    }

    // Once nothing refuses, all three rows go in, but RGB rows landing on plain channels bring one
    // warning.
    prompts.clear();
    const InsertOutcome out = insertAt(grid, lib, 900, 3, 0, 0);
    EXPECT_EQ(out.inserted, 3u);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kRgbIntoPlain)});
}

// The effects sit at cells 0, 5 and 9. Clicked at cell 4 on a 12-cell channel, they would start at
// 4, 9 and 13. Cell 13 is past the channel's last cell, 11, so that effect is counted as clipped
// and reported.
TEST_F(InsertTest, EffectsNeverStartPastAChannelsCells) {
    RawChan& a = channel("A");
    place(a, 0, 2);
    place(a, 5, 2);
    place(a, 9, 2);
    const auto lib = library();
    ASSERT_TRUE(addGroup(lib, box({&a}, 0, 9), 900));
    RawChan& target = channel("T");
    target.allocateArrays(12); // a channel shorter than the sequence
    const InsertOutcome out = insertAt(gridOf({&target}), lib, 900, 1, 0, 4);
    EXPECT_EQ(out.inserted, 2u);
    EXPECT_EQ(out.clipped, 1u);
    std::vector<std::uint32_t> cells;
    target.ChanEffects.forEach([&](std::uint32_t cell, GuidKey) { cells.push_back(cell); });
    EXPECT_EQ(cells, (std::vector<std::uint32_t>{4, 9}));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{clippedEffectsMessage(1)});
}

// The file declares one channel yet holds five rows, each with positions far past the grid. The
// group is inserted at cell 38 of a 40-cell sequence on a two-row grid. Only positions 0 and 1
// land; the two huge positions leave no effect. The length 99999999 comes out as 65535 and the nan
// level as 0.
TEST_F(InsertTest, HostileFilesReachNoFurtherThanTheGridAndTheCells) {
    const std::string effect = "<ElementEffect>\n<XPosition>%s</XPosition>\n<h_Cmd>3</h_Cmd>\n"
                               "<h_Length>99999999</h_Length>\n<h_LevelValue>nan</h_LevelValue>\n"
                               "</ElementEffect>\n";
    // Puts x into the %s slot of the effect template.
    auto at = [&](const std::string& x) {
        std::string e = effect;
        e.replace(e.find("%s"), 2, x);
        return e;
    };
    std::string rows;
    for (int i = 0; i < 5; ++i) // more rows than declared or than the grid holds
        rows += "<EChan>\n<RGBChannel>0</RGBChannel>\n<ElementEffectInLine>\n" + at("4294967295") +
                at("18446744073709551615") + at("-3") + at("1") + "</ElementEffectInLine>\n</EChan>\n";
    const auto lib = folder() / "Hostile.vxoLIB";
    writeText(lib, "<VXOLIBdata>\n<EffectElements>\n<EGroup>\n<GUID>5</GUID>\n<NumChannels>1</NumChannels>\n"
                   "<EChannels>\n" +
                       rows + "</EChannels>\n</EGroup>\n</EffectElements>\n</VXOLIBdata>\n");
    RawChan& a = channel("A");
    RawChan& b = channel("B");
    const InsertOutcome out = insertAt(gridOf({&a, &b}), lib, 5, 1, 0, 38);
    EXPECT_TRUE(out.done);
    EXPECT_EQ(out.inserted, 4u); // "-3" reads as 0 and "1" as 1, on the two rows the grid has
    for (RawChan* c : {&a, &b}) {
        const auto got = effectsOf(*c);
        ASSERT_EQ(got.size(), 2u);
        EXPECT_EQ(got[0].first, 38u);
        EXPECT_EQ(got[1].first, 39u);
        EXPECT_EQ(got[0].second.E_Length, 65535u);
        EXPECT_EQ(got[0].second.E_LevelValue, 0.0f);
    }
}

// beginInsert asks kInsertSureQuestion first and asks kInsertClickQuestion only after a Yes. It
// returns a pending insert only when both answers are Yes.
TEST(BeginInsertTest, EitherQuestionAnsweredNoEndsIt) {
    struct Case {
        std::vector<Answer> answers;
        bool waits;
        std::size_t asked;
    };
    const Case cases[] = {
        {{Answer::Yes, Answer::Yes}, true, 2},
        {{Answer::No}, false, 1},
        {{Answer::Yes, Answer::No}, false, 2},
    };
    for (const Case& c : cases) {
        ScriptedPrompts p;
        for (Answer a : c.answers)
            p.queueAnswer(a);
        const auto pending = beginInsert(p, {"Lib.vxoLIB", 5, 3});
        EXPECT_EQ(pending.has_value(), c.waits);
        ASSERT_EQ(p.entries().size(), c.asked);
        EXPECT_EQ(p.entries()[0].text, kInsertSureQuestion);
        if (c.asked == 2) {
            EXPECT_EQ(p.entries()[1].text, kInsertClickQuestion);
        }
    }
}

} // namespace
} // namespace vxo::test
