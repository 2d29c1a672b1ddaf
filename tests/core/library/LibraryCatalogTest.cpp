// The browser's rows and choices, the add window's lists, and what an effect group holds.
#include "LibraryFixture.h"

#include "library/LibraryCatalog.h"

namespace vxo::test {
namespace {

// Adds nothing to LibraryFixture, so these tests share its session, store, prompts and library
// folder.
class CatalogTest : public LibraryFixture {};

// Builds the text of one EGroup element. guid is a whole line, or empty to leave the GUID tag out,
// and NumChannels is fixed at 3 with no EChannels.
std::string group(const std::string& guid, const std::string& resolution, const std::string& length,
                  const std::string& description = "Twinkle~0 Channels are RGB") {
    return "<EGroup>\n" + guid + "<Description>" + description + "</Description>\n<Resolution>" + resolution +
           "</Resolution>\n<NumChannels>3</NumChannels>\n<Length>" + length +
           "</Length>\n<EChannels>\n</EChannels>\n</EGroup>\n";
}

// Three layouts and six groups are written, but only the layout and the four groups with a nonzero
// GUID are listed; a missing GUID or GUID 0 drops the element. Resolution is shown as 25 msec per
// step, and seconds are tics times that step: 40 tics at 50 msec give 2.000 s and 3 at 100 msec
// give 0.300 s. Resolution 0 still shows 25 msec, yet its seconds come to 0.000.
TEST_F(CatalogTest, RowsOfALibrary) {
    const auto lib = folder() / "Show.vxoLIB";
    writeText(lib, "<VXOLIBdata>\n<Layouts>\n"
                   "<LayoutElement>\n<Description>Front~Channel Count = 2</Description>\n<GUID>7</GUID>\n"
                   "</LayoutElement>\n"
                   "<LayoutElement>\n<Description>No key</Description>\n</LayoutElement>\n"
                   "<LayoutElement>\n<Description>Zero key</Description>\n<GUID>0</GUID>\n</LayoutElement>\n"
                   "</Layouts>\n<EffectElements>\n" +
                       group("<GUID>11</GUID>\n", "1", "10") + group("<GUID>12</GUID>\n", "2", "40") +
                       group("<GUID>13</GUID>\n", "4", "3") + group("<GUID>14</GUID>\n", "0", "8") +
                       group("<GUID>0</GUID>\n", "2", "8") + group("", "2", "8") +
                       "</EffectElements>\n</VXOLIBdata>\n");
    // A parseError of 0 means the whole file was read.
    const LibraryListing l = listLibrary(lib);
    ASSERT_EQ(l.parseError, 0);
    struct Row {
        LibraryRow::Kind kind;
        std::string description, resolution, channels, length;
        GuidKey key;
    };
    using K = LibraryRow::Kind;
    // The first row always names the library itself and holds key 0. A "~" in a description
    // becomes a line break in the row.
    const std::vector<Row> expected = {
        {K::Library, "Library - Show.vxoLIB", "", "", "", 0},
        {K::Layout, "Layout Front\nChannel Count = 2", "", "", "", 7},
        {K::EffectGroup, "Twinkle\n0 Channels are RGB", "25 msec", "3", "10 Tics or 0.250 Seconds", 11},
        {K::EffectGroup, "Twinkle\n0 Channels are RGB", "50 msec", "3", "40 Tics or 2.000 Seconds", 12},
        {K::EffectGroup, "Twinkle\n0 Channels are RGB", "100 msec", "3", "3 Tics or 0.300 Seconds", 13},
        {K::EffectGroup, "Twinkle\n0 Channels are RGB", "25 msec", "3", "8 Tics or 0.000 Seconds", 14},
    };
    // Checked first so the index loop below cannot read past the listed rows.
    ASSERT_EQ(l.rows.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l.rows[i].kind, expected[i].kind);
        EXPECT_EQ(l.rows[i].description, expected[i].description);
        EXPECT_EQ(l.rows[i].resolutionText, expected[i].resolution);
        EXPECT_EQ(l.rows[i].channelsText, expected[i].channels);
        EXPECT_EQ(l.rows[i].lengthText, expected[i].length);
        EXPECT_EQ(l.rows[i].key, expected[i].key);
        // Every row, the library row included, carries the file's name.
        EXPECT_EQ(l.rows[i].fileName, "Show.vxoLIB");
    }
}

// makeLibrary turns "Lights.old" into Lights.vxoLIB. The broken library is left out of the rows
// and reported once. Notes.txt, having a different extension, is neither listed nor reported.
TEST_F(CatalogTest, ANewLibraryShowsOnlyItsRowAndABrokenOneIsTold) {
    ASSERT_EQ(makeLibrary(folder(), "Lights.old", prompts), MakeLibraryResult::Made);
    writeText(folder() / "Broken.vxoLIB", "<VXOLIBdata>\n<Layouts>\n");
    writeText(folder() / "Notes.txt", "not a library");
    const auto rows = browseLibraries(folder(), prompts);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].description, "Library - Lights.vxoLIB");
    ASSERT_EQ(prompts.messages().size(), 1u);
    // The expected message takes its number from listLibrary itself, so the test fixes no
    // particular parse code; the check below makes sure that number is nonzero.
    EXPECT_EQ(prompts.messages()[0], "Error " +
                                         std::to_string(listLibrary(folder() / "Broken.vxoLIB").parseError) +
                                         " Parsing Library File Broken.vxoLIB");
    EXPECT_NE(listLibrary(folder() / "Broken.vxoLIB").parseError, 0);
}

// The rows are 0 for the library, 1 for layout 7, 2 for group 11 at resolution 2 and 3 for group
// 12 at resolution 4. The model is given 2 as the sequence's resolution. Each case clicks rows in
// order, then checks whether the window closed, which key was chosen and which messages were
// given.
TEST_F(CatalogTest, BrowserChoicesByMode) {
    writeText(folder() / "Show.vxoLIB",
              "<VXOLIBdata>\n<Layouts>\n<LayoutElement>\n<Description>Front</Description>\n<GUID>7</GUID>\n"
              "</LayoutElement>\n</Layouts>\n<EffectElements>\n" +
                  group("<GUID>11</GUID>\n", "2", "10") + group("<GUID>12</GUID>\n", "4", "10") +
                  "</EffectElements>\n</VXOLIBdata>\n");
    using M = LibraryBrowserModel::Mode;
    struct Case {
        const char* name;
        M mode;
        std::vector<std::size_t> clicks;
        bool closes;
        GuidKey key;
        const char* message;
    };
    const Case cases[] = {
        {"view mode chooses nothing", M::View, {1, 2}, true, 0, nullptr},
        {"layout mode ignores other rows", M::Layout, {1, 0, 2}, true, 7, nullptr},
        {"nothing chosen", M::Layout, {0, 2}, false, 0, "No Selection Made"},
        {"group of the sequence's resolution", M::EffectGroup, {2, 1}, true, 11, nullptr},
        {"group of another resolution", M::EffectGroup, {3}, false, 12, kGroupResolutionMismatch.data()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so each case sees only the messages its own clicks raise.
        prompts.clear();
        LibraryBrowserModel m(folder(), c.mode, 2, prompts);
        ASSERT_EQ(m.rows().size(), 4u);
        for (std::size_t row : c.clicks)
            m.click(row);
        EXPECT_EQ(m.ok(), c.closes);
        // A missing choice is compared as key 0.
        EXPECT_EQ(m.choice() ? m.choice()->key : 0, c.key);
        if (m.choice()) {
            EXPECT_EQ(m.choice()->fileName, "Show.vxoLIB");
            // When something is chosen, the highlighted row must hold the same key.
            ASSERT_TRUE(m.highlighted());
            EXPECT_EQ(m.rows()[*m.highlighted()].key, c.key);
        }
        EXPECT_EQ(prompts.messages(),
                  c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// Arch is RGB and Bush is plain. The box runs from cell 2 to cell 11, so it is 11 - 2 + 1 = 10
// cells, and at 50 msec a cell that gives 0.500 secs. Arch's effect at cell 20 lies outside the
// box and is not counted.
TEST_F(CatalogTest, AddWindowInformationAndChecks) {
    RawChan& a = channel("Arch", 1);
    RawChan& b = channel("Bush");
    place(a, 3, 2);
    place(a, 5, 2);
    place(a, 20, 2); // outside the box
    place(b, 9, 1);
    library("One.vxoLIB");
    {
        // Without a box there is nothing to group, so asking for an effect group leaves the
        // element type at None.
        LibraryAddModel noBox(folder(), std::nullopt, 2);
        EXPECT_FALSE(noBox.groupingOffered());
        noBox.chooseEffectGroup();
        EXPECT_EQ(noBox.element(), LibraryAddModel::Element::None);
    }
    LibraryAddModel m(folder(), box({&a, &b}, 2, 11), 2);
    EXPECT_EQ(m.libraries(), std::vector<std::string>{"One.vxoLIB"});
    // Even a long enough description with a library chosen fails until an element type is picked.
    EXPECT_EQ(m.check("Long enough", 0), kChooseElementType);
    m.chooseEffectGroup();
    EXPECT_EQ(m.information(),
              (std::vector<std::string>{"Element Contains 2 Channels and is 10 units in length - 0.500 secs",
                                        "Chan 1 RGB - 2 Basic Effects", "Chan 2  - 1 Basic Effects"}));
    // "ab" is refused and "abc" accepted, so three characters pass the description check.
    EXPECT_EQ(m.check("ab", 0), kDescriptionMissing);
    EXPECT_EQ(m.check("abc", std::nullopt), kNoLibrarySelected);
    EXPECT_EQ(m.check("abc", 0), std::nullopt);
    m.chooseLayout();
    EXPECT_EQ(m.element(), LibraryAddModel::Element::Layout);
    EXPECT_EQ(m.information().size(), 3u); // choosing a layout changes nothing
}

// The box covers cells 10 to 20 over five rows, and only row 1 is RGB. An effect counts only when
// it starts inside the box, so row 2's effect at 9 is left out even though it reaches into the
// box. Positions are taken from the box's first cell, so cell 11 becomes xPosition 1.
TEST_F(CatalogTest, EffectGroupHoldsTheStartsInsideTheBox) {
    std::vector<RawChan*> rows;
    for (int i = 0; i < 5; ++i)
        rows.push_back(&channel("Row " + std::to_string(i), i == 1 ? 1 : 0));
    place(*rows[0], 10, 3); // reaches cell 12: two cells right of the box's first cell
    place(*rows[1], 11, 1);
    place(*rows[2], 9, 30); // starts before the box
    place(*rows[3], 25, 4); // starts after it
    // A fresh key that no stored effect has, so the group cannot read a record for row 4.
    const GuidKey orphan = session.newKey();
    rows[4]->ChanEffects.set(12, orphan); // no record in the store
    EffectGroupBox b;
    b.rows.assign(rows.begin(), rows.end());
    b.firstCell = 10;
    b.lastCell = 20;
    const auto g = collectEffectGroup(session, store, b, "Wave", 5);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->length, 5u); // 3 cells covered, but never less than the rows
    EXPECT_EQ(g->description, "Wave~1 Channels are RGB");
    ASSERT_EQ(g->rows.size(), 5u);
    EXPECT_EQ(g->rows[0].effects.size(), 1u);
    EXPECT_EQ(g->rows[0].effects[0].xPosition, 0u);
    EXPECT_EQ(g->rows[1].effects.at(0).xPosition, 1u);
    EXPECT_TRUE(g->rows[1].rgb);
    EXPECT_TRUE(g->rows[2].effects.empty());
    EXPECT_TRUE(g->rows[3].effects.empty());
    EXPECT_TRUE(g->rows[4].effects.empty());

    // Adds a second effect to row 2, starting at 18 and ending at 18 + 6 - 1 = 23; the one at 9
    // stays.
    place(*rows[2], 18, 6); // reaches cell 23
    // The group now reaches cell 23, so its length is 23 - 10 + 1 = 14.
    EXPECT_EQ(collectEffectGroup(session, store, b, "Wave", 5)->length, 14u);
}

} // namespace
} // namespace vxo::test
