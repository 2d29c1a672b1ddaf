/*
 * Tests dimming-curve files, the single-curve design matrix, the RGB curve file and its model, and
 * the cache that turns stored curve names into lookup tables. Each test gets a fresh temporary
 * directory holding an empty DimmingCurves folder, plus scripted prompts and a scripted file
 * chooser. A test queues the path the chooser will return before calling the method that asks for
 * one. It then checks the chooser's recorded requests and the messages the prompts received.
 * writeText and curveXml let each case control the exact bytes a reader sees.
 */
#include "output/CurveCache.h"
#include "output/CurveEditors.h"
#include "output/DimmingCurves.h"
#include "support/FileChooser.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/UserPrompts.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

// Binary mode keeps newlines untranslated, and the stream truncates, so each case fully replaces
// what an earlier case wrote at the same path.
void writeText(const std::filesystem::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary) << text;
}

// Wraps each entry in a Sequence-Controller element, one per line, inside DimmingData and
// VXO_DimmingData. This is the layout a save produces, so the same helper serves both reading and
// comparison; {"0-10"} yields four lines.
std::string curveXml(std::initializer_list<std::string_view> entries) {
    std::string s = "<VXO_DimmingData>\n<DimmingData>\n";
    for (std::string_view e : entries)
        s += "<Sequence-Controller>" + std::string(e) + "</Sequence-Controller>\n";
    return s + "</DimmingData>\n</VXO_DimmingData>\n";
}

// The curves member is initialised from dir, which works only because dir is declared first;
// reordering the two would use an unconstructed TempDir.
class CurvesTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path curves = dir / "DimmingCurves";
    ScriptedPrompts prompts;
    ScriptedFileChooser files;
    // The folder must exist before any save writes into it or the chooser is started there.
    void SetUp() override { std::filesystem::create_directories(curves); }
};

// A design that was never edited holds the identity curve, so saving it writes one entry per
// value, 0-0 through 255-255.
TEST_F(CurvesTest, FreshDesignSavedAtOnceWritesTheIdentity) {
    DimmingCurveDesign design(curves, prompts, files);
    files.queue(dir / "elsewhere" / "Warm.txt"); // the name counts, with its extension replaced
    // The chosen file sits outside the curve folder, yet the file is written into curves; only the
    // chosen file name, with its extension replaced, is used.
    design.saveAs();
    EXPECT_EQ(design.name(), "Warm.vxoDC");
    ASSERT_EQ(files.requests().size(), 1u);
    EXPECT_EQ(files.requests()[0].filter, "VXO Dimming Curve Files (*.vxoDC)");
    EXPECT_EQ(files.requests()[0].startFolder, curves);
    const auto text = readWholeFile(curves / "Warm.vxoDC");
    ASSERT_TRUE(text);
    std::string expected = "<VXO_DimmingData>\n<DimmingData>\n";
    for (int i = 0; i < 256; ++i)
        expected += "<Sequence-Controller>" + std::to_string(i) + "-" + std::to_string(i) + "</Sequence-Controller>\n";
    expected += "</DimmingData>\n</VXO_DimmingData>\n";
    EXPECT_EQ(*text, expected);
    // A successful save raises no prompt.
    EXPECT_TRUE(prompts.messages().empty());
}

TEST_F(CurvesTest, ReadingKeepsGoodEntriesAndSaysWhyBadFilesFail) {
    struct Case {
        std::string text;
        std::vector<CurvePoint> points; // when it reads
        std::size_t skipped = 0;
        std::string error; // when it does not
    };
    // Case two skips five entries: 256 is out of range on either side, "-1-0" and "x-1" do not
    // parse, and "7" has no dash. " 8 - 9 " still reads as 8 and 9. Case one keeps a repeated
    // sequence value as two separate points.
    const std::vector<Case> cases = {
        {curveXml({"0-10", "5-200", "0-20"}), {{0, 10}, {5, 200}, {0, 20}}, 0, ""},
        {curveXml({"256-3", "4-256", "-1-0", "x-1", "7", " 8 - 9 "}), {{8, 9}}, 5, ""},
        {"<VXO_DimmingData><Other/></VXO_DimmingData>", {}, 0, std::string(kNotACurveFile)},
        {"<Wrong><DimmingData/></Wrong>", {}, 0, std::string(kNotACurveFile)},
        {"<VXO_DimmingData><DimmingData>", {}, 0, "Unable to Open Dimming Curve File - Maybe Bad XML content - Error"},
    };
    for (const Case& c : cases) {
        writeText(curves / "c.vxoDC", c.text);
        const auto r = readCurveFile(curves / "c.vxoDC");
        if (!c.error.empty()) {
            ASSERT_FALSE(r) << c.text;
            // Only the prefix is compared, because the read error may carry more detail after it.
            EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
            // No unformatted printf placeholder may survive in a message.
            EXPECT_EQ(r.error().find("%d"), std::string::npos);
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        EXPECT_EQ(r->points, c.points) << c.text;
        EXPECT_EQ(r->skipped, c.skipped) << c.text;
    }
    // Later entries win for the same value; values without an entry stay the identity.
    writeText(curves / "c.vxoDC", curveXml({"0-10", "0-20", "255-0"}));
    // tableOf applies the points in file order: 0-10 and then 0-20 leave t[0] at 20, and 255-0
    // sets t[255] to 0.
    const CurveTable t = tableOf(*readCurveFile(curves / "c.vxoDC"));
    EXPECT_EQ(t[0], 20);
    EXPECT_EQ(t[1], 1);
    EXPECT_EQ(t[254], 254);
    EXPECT_EQ(t[255], 0);
}

TEST_F(CurvesTest, DesignEditsOnePointPerColumn) {
    DimmingCurveDesign d(curves, prompts, files);
    // Row r, column c stand for sequence c - 2 and controller 257 - r; the rim shows the scales.
    EXPECT_EQ(DimmingCurveDesign::cellPoint(257, 2), (CurvePoint{0, 0}));
    EXPECT_EQ(DimmingCurveDesign::cellPoint(2, 257), (CurvePoint{255, 255}));
    // Row 1 is part of the rim, so no point can sit there.
    EXPECT_FALSE(DimmingCurveDesign::cellPoint(1, 5));
    // Rows 1 and 258 label the sequence scale, and columns 1 and 258 label the controller scale,
    // which runs from 255 at the top to 0 at the bottom.
    EXPECT_EQ(d.cellText(1, 2), "0");
    EXPECT_EQ(d.cellText(258, 257), "255");
    EXPECT_EQ(d.cellText(2, 1), "255");
    EXPECT_EQ(d.cellText(257, 258), "0");

    // Column 12 is sequence 10. Row 247 is controller 10, which lies on the identity diagonal of a
    // fresh design, and row 217 is controller 40.
    const int col = 2 + 10, diagonalRow = 257 - 10, upRow = 257 - 40;
    d.click(upRow, col); // no point there, nothing selected: nothing happens
    EXPECT_FALSE(d.selected());
    d.click(diagonalRow, col);
    EXPECT_EQ(d.look(diagonalRow, col), DimmingCurveDesign::Look::Selected);
    d.click(upRow, col + 1); // another column: ignored, the selection stays
    EXPECT_TRUE(d.selected());
    // point takes the controller first and the sequence second.
    EXPECT_TRUE(d.point(11, 11));
    d.click(upRow, col); // moves the point up its column
    EXPECT_TRUE(d.point(40, 10));
    EXPECT_FALSE(d.point(10, 10));
    // After the move, the vacated diagonal cell is drawn as Reference instead of Plain.
    EXPECT_EQ(d.look(diagonalRow, col), DimmingCurveDesign::Look::Reference);
    d.click(upRow, col); // the selected cell again: deselects
    EXPECT_FALSE(d.selected());
    EXPECT_EQ(d.look(upRow, col), DimmingCurveDesign::Look::Point);
    EXPECT_EQ(d.look(upRow, col + 5), DimmingCurveDesign::Look::Plain);
    // A column's written value follows the point that was moved.
    EXPECT_EQ(d.columns()[10], 40);

    d.save(); // no name yet: nothing written
    EXPECT_TRUE(std::filesystem::is_empty(curves));
}

TEST_F(CurvesTest, DesignLoadFillsMissingColumnsAndAFailedLoadDropsTheName) {
    // Column 3 gets two points (90 and 30), column 4 gets one, and every other column gets none.
    writeText(curves / "Part.VXODC", curveXml({"3-90", "3-30", "4-250"}));
    DimmingCurveDesign d(curves, prompts, files);
    files.queue(curves / "Part.VXODC"); // extension in any case
    d.load();
    EXPECT_EQ(d.name(), "Part.VXODC");
    EXPECT_TRUE(d.point(90, 3));
    EXPECT_TRUE(d.point(30, 3));
    EXPECT_EQ(d.columns()[3], 30); // the lowest of a column's points is written
    EXPECT_EQ(d.columns()[4], 250);
    // Column 5 has no entry in the file, so it keeps its identity value.
    EXPECT_EQ(d.columns()[5], 5);

    files.queue(curves / "Part.txt");
    // A file without the curve extension is refused before it is read.
    d.load();
    EXPECT_EQ(prompts.messages().back(), kNotACurveChoice);

    writeText(curves / "Bad.vxoDC", "<Nope/>");
    files.queue(curves / "Bad.vxoDC");
    d.load();
    EXPECT_EQ(prompts.messages().back(), kNotACurveFile);
    // A failed read clears the name, so a later save cannot overwrite the wrong file.
    EXPECT_EQ(d.name(), "");
    EXPECT_EQ(d.columns()[4], 250); // the matrix keeps its content
}

// An RGB curve stores, per colour, a linear flag and a curve file name.
TEST_F(CurvesTest, RgbFileRoundTripsAndResolvesColoursInsideTheCurveFolder) {
    const std::filesystem::path data = dir / "my data";
    RgbCurve c;
    c.linear = {false, true, false};
    c.names = {"Red Warm.vxoDC", "", "b.vxoDC"};
    // Each line holds a colour letter, the linear flag as 0 or 1, and the data folder's
    // DimmingCurves path joined by "/" to the name. An empty name therefore leaves a trailing "/".
    const std::string text = rgbCurveText(c, data);
    EXPECT_EQ(text, "RGBDC\nR 0 " + (data / "DimmingCurves").string() + "/Red Warm.vxoDC\nG 1 " +
                        (data / "DimmingCurves").string() + "/\nB 0 " + (data / "DimmingCurves").string() +
                        "/b.vxoDC\n");
    // Parsing keeps only the last path component, so the full paths written above reduce back to
    // the bare names.
    EXPECT_EQ(parseRgbCurve(text), c);

    struct Case {
        std::string text;
        std::optional<RgbCurve> curve;
        std::string error;
    };
    // The CRLF line endings and backslash path still yield "Old One.vxoDC" with its space intact.
    // The X line sets no colour, and green and blue, having no line, come back linear with empty
    // names.
    RgbCurve windows;
    windows.linear = {false, true, true};
    windows.names = {"Old One.vxoDC", "", ""};
    const std::vector<Case> cases = {
        {"RGBDC\r\nR 0 C:\\Users\\x\\VXO\\DimmingCurves\\Old One.vxoDC\r\nX 0 z\r\n", windows, ""},
        {"", std::nullopt, std::string(kRgbLineError)},
        {"R 0 a.vxoDC\n", std::nullopt, std::string(kRgbTokenError)},
        {"RGBDCX\n", std::nullopt, std::string(kRgbTokenError)},
    };
    for (const Case& k : cases) {
        const auto r = parseRgbCurve(k.text);
        if (k.curve) {
            ASSERT_TRUE(r) << k.text;
            EXPECT_EQ(*r, *k.curve);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), k.error);
        }
    }
    EXPECT_EQ(readRgbCurveFile(dir / "absent.vxoRGBDC").error(), kRgbOpenError);
}

TEST_F(CurvesTest, RgbModelFollowsItsButtons) {
    // Nothing has been created or loaded yet, so save has nothing to write.
    RgbDimmingCurveModel m(dir.path(), prompts, files);
    m.save();
    EXPECT_EQ(prompts.messages().back(), kNothingToSave);
    files.queue(curves / "Arch");
    // The chosen name "Arch" gets the RGB extension appended.
    m.newCurve();
    EXPECT_EQ(m.name(), "Arch.vxoRGBDC");
    files.queue(curves / "R.txt");
    m.loadColour(0);
    EXPECT_EQ(prompts.messages().back(), kNotACurveChoice);
    // Warm.vxoDC is never written in this test; loading a colour stores only its name.
    files.queue(curves / "Warm.vxoDC");
    m.loadColour(0);
    files.queue(curves / "Cool.vxoDC");
    m.loadColour(2);
    // Removing blue makes it linear again, and green was never given a curve, so both save as
    // linear.
    m.removeColour(2);
    m.save();
    const auto back = readRgbCurveFile(curves / "Arch.vxoRGBDC");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->linear, (std::array<bool, 3>{false, true, true}));
    EXPECT_EQ(back->names[0], "Warm.vxoDC");

    // A second model reads the saved file back and reproduces the same curve.
    RgbDimmingCurveModel again(dir.path(), prompts, files);
    files.queue(curves / "Arch.vxoRGBDC");
    again.load();
    EXPECT_EQ(again.name(), "Arch.vxoRGBDC");
    EXPECT_EQ(again.curve(), *back);
}

TEST_F(CurvesTest, CacheLoadsEachCurveOnceAndReportsFailuresOnce) {
    std::vector<std::string> reports;
    // Every failure message goes to this callback, so the reports vector counts how many failures
    // were announced.
    CurveCache cache(curves, [&](std::string_view m) { reports.emplace_back(m); });
    writeText(curves / "Half.vxoDC", curveXml({"255-128"}));
    writeText(curves / "Bad.vxoDC", "<x/>");
    writeText(curves / "Lin.vxoRGBDC", "RGBDC\nR 1 /\nG 1 /\nB 1 /\n");
    writeText(curves / "Mix.vxoRGBDC", "RGBDC\nR 0 /a/b/Missing.vxoDC\nG 0 /elsewhere/Half.vxoDC\nB 1 /\n");
    writeText(dir / "Outside.vxoDC", curveXml({"0-99"}));

    EXPECT_EQ(cache.tablesFor("None"), nullptr);
    // Neither short name creates a cache entry, which is why the final size is 5 and not 7.
    EXPECT_EQ(cache.tablesFor("a.vxoD"), nullptr); // 6 characters or fewer: no curve, no file read

    const CurveSet* half = cache.tablesFor("Half.vxoDC");
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->tables[0][255], 128);
    EXPECT_EQ(half->tables[0][254], 254);
    // Rewriting the file after the first lookup proves later lookups are served from memory, not
    // from disk.
    writeText(curves / "Half.vxoDC", curveXml({"255-1"}));
    EXPECT_EQ(cache.tablesFor("Half.vxoDC"), half); // read once while the cache lives
    EXPECT_EQ(half->tables[0][255], 128);

    EXPECT_EQ(cache.tablesFor("Bad.vxoDC"), nullptr);
    EXPECT_EQ(cache.tablesFor("Bad.vxoDC"), nullptr);
    // A failed file is remembered as a failure, so asking twice reports only once.
    EXPECT_EQ(reports, std::vector<std::string>{std::string(kNotACurveFile)});

    const CurveSet* lin = cache.tablesFor("Lin.vxoRGBDC");
    ASSERT_NE(lin, nullptr); // all linear still counts as loaded
    EXPECT_TRUE(lin->rgb);
    EXPECT_EQ(lin->tables[1], identityCurve());

    const CurveSet* mix = cache.tablesFor("Mix.vxoRGBDC");
    ASSERT_NE(mix, nullptr); // one colour failed, the others loaded
    // The missing red file falls back to identity and adds the second report.
    EXPECT_EQ(mix->tables[0], identityCurve());
    // The green path /elsewhere/Half.vxoDC is reduced to its name inside the curve folder. It is
    // read afresh, so it sees the rewritten 255-1 and not the 128 cached for the single curve.
    EXPECT_EQ(mix->tables[1][255], 1); // fresh read, resolved inside DimmingCurves
    EXPECT_EQ(reports.size(), 2u);

    // A stored name never reaches out of the curve folder.
    EXPECT_EQ(cache.tablesFor("../Outside.vxoDC"), nullptr);
    EXPECT_EQ(reports.size(), 3u);
    // Five entries remain: Half, Bad, Lin, Mix and the refused outside name.
    EXPECT_EQ(cache.size(), 5u);
}

} // namespace
} // namespace vxo
