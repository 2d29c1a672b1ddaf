/*
 * Tests the round trip between RGB row channels and NutCracker text files, plus panel effects on a
 * pixel-plane channel. makePixelPlaneEffect writes one line per row, holding one decimal colour
 * for each cell from the play mark to the loop end. dropPixelPlaneEffect reads such a file back as
 * effects placed from the play mark. addPixelPanelEffect places one effect that names the file on
 * a pixel-plane channel. The fixture keeps each row's key in `rows` in creation order, and that
 * order is the line order of the files.
 */
#include "editor/PixelPlaneFiles.h"
#include "EditorFixture.h"
#include "model/PlayMark.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

class PixelPlaneFilesTest : public test::EditorFixture {
protected:
    // Keys of the RGB rows in the order they were made; the make and drop calls pair the nth key
    // with the nth line of the file.
    std::vector<GuidKey> rows;

    RawChan& rgbRow(const std::string& name) {
        RawChan& c = channel(name, 1);
        rows.push_back(c.key);
        return c;
    }
    // Puts test input in the session's NutCracker home subfolder, where the make, drop and panel
    // calls look for their files.
    void writeNut(const std::string& name, const std::string& text) {
        std::ofstream(session.homeSubfolder("NutCracker") / name) << text;
    }
};

TEST_F(PixelPlaneFilesTest, MadeFileDropsBackAsTheSameColours) {
    RawChan& a = rgbRow("a");
    RawChan& b = rgbRow("b");
    EffectData e;
    e.E_Cmd = kLevel;
    e.E_Length = 3;
    e.E_LevelValue = 50;
    e.E_RGBcolor = 0x0000FF; // red, at half level
    place(a, 11, e);
    e.E_LevelValue = 100;
    e.E_RGBcolor = 0xFF8000;
    place(b, 12, e);
    renderer.renderChannel(a);
    renderer.renderChannel(b);
    // Mark 10 and loop end 15 give six columns, one for each cell 10 to 15 inclusive, so cells 10,
    // 14 and 15 of row a print as 0.
    session.document().h_AudioPlayMarkTimeUnitPos = 10;
    session.document().h_AudioPlayMarkTimeUnitPosLoopEnd = 15;
    ASSERT_TRUE(makePixelPlaneEffect(session, rows, "made.txt"));
    std::ifstream in(session.homeSubfolder("NutCracker") / "made.txt");
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    // The file holds colours with red in the high byte and scaled by level: red 255 at level 50
    // gives 127, shifted up 16 bits.
    EXPECT_EQ(first, "0 8323072 8323072 8323072 0 0 "); // 127 << 16
    // Row b at full level prints unscaled: 0xFF8000 with its bytes reversed is 0x0080FF, shown in
    // decimal, on cells 12 to 14.
    EXPECT_EQ(second, "0 0 33023 33023 33023 0 ");      // 0x0080FF

    // The keys are cleared so that the drop below builds the effects from the file alone.
    for (RawChan* c : {&a, &b})
        c->ChanEffects.clear();
    session.document().DefaultLevel = 100;
    // The dropped colours already carry the scaling, so they take the document's default level,
    // here 100.
    ASSERT_TRUE(dropPixelPlaneEffect(session, store, renderer, rows, "made.txt"));
    // Row a's three equal cells come back as a single effect starting at cell 11.
    EXPECT_EQ(starts(a).size(), 1u);
    EXPECT_EQ(a.colors[11], 0x00007Fu);
    EXPECT_EQ(a.levels[13], 100.0f);
    // Cell 14 held a 0 in the file, which renders dark.
    EXPECT_EQ(a.levels[14], 0.0f);
    EXPECT_EQ(b.colors[14], 0xFF8000u);
}

// Each case must fail with its own prompt: a row that is not RGB, no play mark, a file name that
// is refused, and a name with a parent-directory step.
TEST_F(PixelPlaneFilesTest, DropRefusals) {
    rgbRow("a");
    RawChan& plain = channel("plain");
    writeNut("tiny.txt", "255 255 0\n");
    struct Case {
        bool plainRow;
        std::optional<std::uint32_t> mark;
        std::string file;
        std::string message;
    } cases[] = {
        {true, 5, "tiny.txt", std::string(kNotAllRgb)},
        {false, std::nullopt, "tiny.txt", std::string(kStartTicNotSet)},
        {false, 5, "ab", std::string(kFileNameError)},
        {false, 5, "../escape.txt", std::string(kFileNameError)},
    };
    for (const Case& k : cases) {
        // A fresh copy each time, so the plain row added for one case does not carry into the
        // next.
        std::vector<GuidKey> r = rows;
        if (k.plainRow)
            r.push_back(plain.key);
        setPlayMarkCell(session.document(), k.mark);
        // Clearing first means back() is the message from this call alone.
        prompts.clear();
        EXPECT_FALSE(dropPixelPlaneEffect(session, store, renderer, r, k.file));
        ASSERT_FALSE(prompts.messages().empty());
        EXPECT_EQ(prompts.messages().back(), k.message);
    }
}

// A play mark on the first cell places and saves from there.
TEST_F(PixelPlaneFilesTest, PlayMarkOnTheFirstCellIsAccepted) {
    RawChan& a = rgbRow("a");
    writeNut("two.txt", "255 255 0\n");
    // A mark on cell 0 has to count as set, unlike the unset mark in the refusal cases.
    setPlayMarkCell(session.document(), 0);
    ASSERT_TRUE(dropPixelPlaneEffect(session, store, renderer, rows, "two.txt"));
    EXPECT_NE(a.ChanEffects.at(0), 0u);
    EXPECT_EQ(a.levels[1], session.document().DefaultLevel);
    // Saving cells 0 to 2 should return the file's three values unchanged.
    session.document().h_AudioPlayMarkTimeUnitPosLoopEnd = 2;
    ASSERT_TRUE(makePixelPlaneEffect(session, rows, "back.txt"));
    std::ifstream in(session.homeSubfolder("NutCracker") / "back.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "255 255 0 ");
}

TEST_F(PixelPlaneFilesTest, PanelEffectIsCutAtTheNextStartAndTheChannelEnd) {
    {
        // The stream closes when its block ends, so the two lines of twelve values are fully on
        // disk before addPixelPanelEffect opens the file.
        std::ofstream out(session.homeSubfolder("NutCracker") / "wide.txt");
        for (int line = 0; line < 2; ++line) {
            for (int i = 0; i < 12; ++i)
                out << "16711680 ";
            out << '\n';
        }
    }
    ChannelSpec s;
    s.key = session.newKey();
    s.name = "plane";
    s.rgb = 1;
    RawChan& plane = *session.addChannel(s);
    plane.pixelPlane = 1;
    // An effect already at cell 20, two cells long, covering cells 20 and 21.
    place(plane, 20, kPixelPlane, 2);
    ASSERT_TRUE(addPixelPanelEffect(session, store, renderer, plane, 15, "wide.txt"));
    EffectData e;
    ASSERT_EQ(store.readEffect(plane.ChanEffects.at(15), e), kStoreOk);
    // The file has 12 cells per line, but the effect starting at 15 is cut to cells 15 to 19,
    // ending before the one at 20. It records 12 tics per line and 2 lines.
    EXPECT_EQ(e.E_Length, 5);
    EXPECT_EQ(e.E_MaxPixelPlaneTics, 12);
    EXPECT_EQ(e.E_PixelPlaneChannels, 2);
    EXPECT_EQ(e.name(), "wide.txt");
    // A start inside an existing effect is refused, and no key is left behind.
    EXPECT_FALSE(addPixelPanelEffect(session, store, renderer, plane, 21, "wide.txt")); // inside the one at 20
    EXPECT_EQ(plane.ChanEffects.at(21), 0u);
    ASSERT_TRUE(addPixelPanelEffect(session, store, renderer, plane, 35, "wide.txt"));
    ASSERT_EQ(store.readEffect(plane.ChanEffects.at(35), e), kStoreOk);
    // Starting at 35, only cells 35 to 39 are left before the end.
    EXPECT_EQ(e.E_Length, 5); // the sequence ends at 40
    EXPECT_FALSE(addPixelPanelEffect(session, store, renderer, plane, 2, "missing.txt"));
    EXPECT_EQ(prompts.messages().back(), kNutCrackerOpenError);
}

} // namespace
} // namespace vxo
