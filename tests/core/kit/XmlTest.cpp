/*
 * Exercises XmlWriter and XmlReader together: files written one element per line are read back by
 * path and compared. Paths are slash-separated element names with 1-based [n] indexes. textAt
 * returns nullopt where no element matches, and select sets a current element for attribute and
 * childCount. Other tests cover very long lines, writing in place, a failed save and malformed
 * paths.
 */
#include "kit/XmlReader.h"
#include "kit/XmlWriter.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vxo {
namespace {

TEST(XmlWriter, LineFormatsAndRoundTripOfSpecialCharacters) {
    test::TempDir dir;
    const auto file = dir / "out.xml";
    XmlWriter w(file);
    ASSERT_TRUE(w.open());
    w.startTag("VXOdata");
    // Ampersand, angle brackets and double quotes are escaped; the single quote is written as is.
    w.text("Name", "Rock & Roll <\"Live\"> 'x'");
    // A count above the signed 32-bit range and the largest 64-bit key must both come out in full
    // decimal.
    w.number("Count", 4000000000u);
    w.key("GUID", 18446744073709551615ull);
    w.startTag("Item");
    w.text("Name", "first");
    w.endTag("Item");
    w.startTag("Item");
    w.text("Name", "second");
    w.text("Empty", "");
    w.endTag("Item");
    w.endTag("VXOdata");
    ASSERT_TRUE(w.close());

    const std::string text = *readWholeFile(file);
    EXPECT_EQ(text, "<VXOdata>\n"
                    "<Name>Rock &amp; Roll &lt;&quot;Live&quot;&gt; 'x'</Name>\n"
                    "<Count>4000000000</Count>\n"
                    "<GUID>18446744073709551615</GUID>\n"
                    "<Item>\n<Name>first</Name>\n</Item>\n"
                    "<Item>\n<Name>second</Name>\n<Empty></Empty>\n</Item>\n"
                    "</VXOdata>\n");

    XmlReader r;
    ASSERT_EQ(r.parseFile(file), 0);
    EXPECT_EQ(r.textAt("/VXOdata/Name"), "Rock & Roll <\"Live\"> 'x'");
    EXPECT_EQ(r.textAt("/VXOdata/GUID"), "18446744073709551615");
    // Indexes count from 1 among same-named siblings, so Item[2] is the second Item.
    EXPECT_EQ(r.textAt("/VXOdata/Item[2]/Name"), "second");
    EXPECT_EQ(r.textAt("/VXOdata/Item[1]/Name"), "first");
    EXPECT_EQ(r.textAt("/VXOdata/Item[2]/Empty"), "");
    EXPECT_EQ(r.textAt("/VXOdata/Item[3]/Name"), std::nullopt);
    EXPECT_EQ(r.textAt("/VXOdata/Nothing"), std::nullopt);
    ASSERT_TRUE(r.select("/VXOdata/Item[2]"));
    EXPECT_EQ(r.childCount(), 2u);
    EXPECT_TRUE(r.select("/VXOdata"));
    // VXOdata holds Name, Count, GUID and two Items, which makes five children.
    EXPECT_EQ(r.childCount(), 5u);
}

TEST(XmlWriter, BlankingReplacesSpecialsForWritersThatDoSo) {
    // Each of the four special characters becomes one space, so the length is kept.
    EXPECT_EQ(blankXmlSpecials("a&b<c>d\"e"), "a b c d e");
}

TEST(XmlWriter, LinesLongerThanTheBufferAndManyLinesStayIntact) {
    test::TempDir dir;
    const auto file = dir / "big.xml";
    XmlWriter w(file);
    ASSERT_TRUE(w.open());
    w.startTag("Root");
    // Twice the buffer size plus 17 gives a line larger than any single buffer, and the nearly
    // line almost fills one buffer on its own.
    const std::string huge(XmlWriter::kBufferSize * 2 + 17, 'h');
    const std::string nearly(XmlWriter::kBufferSize - 900, 'n');
    w.text("Huge", huge);
    for (int i = 0; i < 3000; ++i)
        w.number("N", static_cast<std::uint32_t>(i));
    w.text("Nearly", nearly);
    w.text("Huge", huge);
    // Lines made in place, shorter than promised, and one longer than the buffer.
    auto inPlace = [&](const std::string& content) {
        // The writer is promised 40 bytes beyond the content, but the line needs only 8 more for
        // the tags and newline. The callback returns where it stopped, which tells the writer how
        // much was used.
        w.rawInPlace(content.size() + 40, [&](char* p) {
            const std::string line = "<P>" + content + "</P>\n";
            std::memcpy(p, line.data(), line.size());
            return p + line.size();
        });
    };
    for (int i = 0; i < 2000; ++i)
        inPlace(std::to_string(i));
    inPlace(huge);
    w.endTag("Root");
    ASSERT_TRUE(w.close());

    XmlReader r;
    ASSERT_EQ(r.parseFile(file), 0);
    EXPECT_EQ(r.textAt("/Root/Huge[1]"), huge);
    EXPECT_EQ(r.textAt("/Root/Huge[2]"), huge);
    EXPECT_EQ(r.textAt("/Root/Nearly"), nearly);
    for (int i : {1, 2, 1500, 2999, 3000})
        EXPECT_EQ(r.textAt("/Root/N[" + std::to_string(i) + "]"), std::to_string(i - 1)) << i;
    EXPECT_EQ(r.textAt("/Root/N[3001]"), std::nullopt);
    for (int i : {1, 1000, 2000})
        EXPECT_EQ(r.textAt("/Root/P[" + std::to_string(i) + "]"), std::to_string(i - 1)) << i;
    // The in-place line longer than the buffer comes back whole as the 2001st P.
    EXPECT_EQ(r.textAt("/Root/P[2001]"), huge);
    EXPECT_EQ(r.textAt("/Root/P[2002]"), std::nullopt);
}

TEST(XmlWriter, AFailedSaveLeavesNoFileAndReportsFailure) {
    test::TempDir dir;
    XmlWriter w(dir / "no-such-folder" / "x.xml");
    EXPECT_FALSE(w.open());
    // Writing after a failed open is allowed and still ends in a failed close.
    w.text("A", "b");
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(w.failed());
    EXPECT_EQ(kXmlSaveError, "Error Saving XML Sequence");
}

TEST(XmlReader, ParseErrorsPathsAndAttributes) {
    XmlReader r;
    EXPECT_NE(r.parseText("<a><b></a>"), 0);
    EXPECT_NE(r.parseFile("/no/such/file.xml"), 0);
    ASSERT_EQ(r.parseText(R"(<R><E id="7" name="x &amp; y">t</E><E id="8"/><F/><E>third</E></R>)"), 0);
    ASSERT_TRUE(r.select("/R/E[2]"));
    EXPECT_EQ(r.attribute("id"), "8");
    EXPECT_EQ(r.attribute("missing"), std::nullopt);
    // Without the leading slash the path still resolves, and E with no index means the first E.
    ASSERT_TRUE(r.select("R/E"));
    EXPECT_EQ(r.attribute("name"), "x & y");
    EXPECT_EQ(r.textAt("/R/E[3]"), "third");
    EXPECT_EQ(r.textAt("/R/E[1]"), "t"); // going back after the cache moved on
    // Zero, negative, non-numeric and unclosed indexes, a bare slash and an empty path are all
    // refused, and afterwards no selection remains.
    for (const char* bad : {"/R/E[0]", "/R/E[x]", "/R/E[2", "/", "", "/R/E[-1]"})
        EXPECT_FALSE(r.select(bad)) << bad;
    EXPECT_FALSE(r.hasSelection());
}

} // namespace
} // namespace vxo
