/*
 * Runs the preview subcommand's line, split, rescale and lights modes through a fixture that puts
 * --home and "preview" before each argument list. Two tables pair argument lists with the exact
 * JSON line expected, or with exit 2, empty stdout and the usage text. A hand-written layout file
 * then checks the lights output, that the file is left byte for byte with no .old copy beside it,
 * and that a bare name is looked up in the home's Library folder. A last test checks how a file
 * that is not a layout, or is missing, fails.
 */
#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo::test {
namespace {

// Each test gets its own temp folder; the fixture does not create the home inside it.
struct PreviewCli : ::testing::Test {
    TempDir dir;
    std::string home = (dir / "home").string();
    RunResult cli(std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home, "preview"});
        return run(VXO_CLI_PATH, args, dir.path());
    }
};

TEST_F(PreviewCli, LineSplitAndRescaleAnswerInTheirJsonShapes) {
    // Splitting 10,10 to 0,0 into 3 also drops fractions: 10 − 10/3 is 6.67, giving 6,6. Rescale
    // maps 1000×500 to 1100×550 by 1.1 each way, so 100,50 becomes 110,55 and -10,0 becomes -11,0.
    // A view changed in width only, or a stored size of 0,0, leaves points as given with rescaled
    // false.
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"line", "--normal", "--seg", "10,5,40,5", "--seg", "40,5,50,5"},
         R"({"lights":[[10,5],[25,5],[40,5],[50,5]]})"},
        {{"line", "--pixels", "10", "--seg", "0,0,100,0"},
         R"({"lights":[[0,0],[11,0],[22,0],[33,0],[44,0],[55,0],[66,0],[77,0],[88,0],[100,0]]})"},
        {{"line", "--pixels", "3", "--seg", "0,0,1,0", "--seg", "1,0,2,0", "--seg", "2,0,3,0"},
         R"({"lights":[[0,0],[0,0],[1,0]]})"},
        {{"split", "--from", "0,10", "--to", "100,10", "--channels", "4"},
         "[[0,10,25,10],[25,10,50,10],[50,10,75,10],[75,10,100,10]]"},
        {{"split", "--from", "10,10", "--to", "0,0", "--channels", "3"}, "[[10,10,6,6],[6,6,3,3],[3,3,0,0]]"},
        {{"rescale", "--stored", "1000,500", "--view", "1020,500", "--point", "100,50"},
         R"({"rescaled":false,"points":[[100,50]]})"},
        {{"rescale", "--stored", "1000,500", "--view", "1100,550", "--point", "100,50", "--point", "-10,0"},
         R"({"rescaled":true,"points":[[110,55],[-11,0]]})"},
        {{"rescale", "--stored", "0,0", "--view", "1100,550", "--point", "100,50"},
         R"({"rescaled":false,"points":[[100,50]]})"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c.args);
        EXPECT_EQ(r.exitCode, 0) << c.args[0] << ": " << r.err;
        // Every output is compared whole, including the newline the command ends with.
        EXPECT_EQ(r.out, c.out + "\n") << c.args[0];
    }
}

TEST_F(PreviewCli, BadArgumentsAreRefusedWithUsage) {
    // Each case lacks a mode, names an unknown one, or lacks, doubles or puts out of range a
    // required option: 0 and 100001 pixels, 0 channels, a three-number segment, a non-number size,
    // and lights with no file.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"draw"},
        {"line", "--seg", "0,0,10,0"},
        {"line", "--normal", "--pixels", "3", "--seg", "0,0,10,0"},
        {"line", "--pixels", "0", "--seg", "0,0,10,0"},
        {"line", "--pixels", "100001", "--seg", "0,0,10,0"},
        {"line", "--normal", "--seg", "0,0,10"},
        {"split", "--from", "0,0", "--to", "5,5", "--channels", "0"},
        {"split", "--from", "0,0", "--to", "5,5"},
        {"rescale", "--stored", "10,10", "--view", "20,20"},
        {"rescale", "--stored", "10,x", "--view", "20,20", "--point", "1,1"},
        {"lights"},
    };
    for (const auto& c : cases) {
        const auto r = cli(c);
        EXPECT_EQ(r.exitCode, 2) << (c.empty() ? "" : c[0]);
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find("usage: vxo-cli preview"), std::string::npos);
    }
}

TEST_F(PreviewCli, LightsOfALayoutFileWhichStaysAsItWas) {
    // One universe and start channel block, reused by every object below.
    const std::string uc = "<UnivChan><Univ>1</Univ><StartChan>1</StartChan><ChannelMerge>0</ChannelMerge>"
                           "<UnivMerge> </UnivMerge><ChanMerge> </ChanMerge></UnivChan>";
    const std::string text =
        "<VXOdataPreview>\n<Version>1</Version>\n<DocData><h_LightSize>2</h_LightSize></"
        "DocData>\n<MainObjects>\n"
        "<Object><Name>Roof</Name><Xloc>10</Xloc><Yloc>5</Yloc><h_ObjectType>0</h_ObjectType><LineObject>"
        "<PixelsOrSingle>1</PixelsOrSingle>" +
        uc +
        "<Segments><Segment><X1>10</X1><Y1>5</Y1><X2>40</X2><Y2>5</Y2></Segment></Segments>"
        "<LightPositions><Light><X>0</X><Y>0</Y></Light><Light><X>30</X><Y>0</Y></Light></LightPositions>"
        "</LineObject></Object>\n"
        "<Object><Name>Star</Name><Xloc>50</Xloc><Yloc>60</Yloc><h_ObjectType>1</"
        "h_ObjectType><TriangleObject>"
        "<PA1><PointObject><X>0</X><Y>0</Y></PointObject></PA1><PA2><PointObject><X>4294967286</X><Y>20</Y>"
        "</PointObject></PA2><PA3><PointObject><X>10</X><Y>20</Y></PointObject></PA3>" +
        uc +
        "</TriangleObject></Object>\n"
        "<Object><Name>Window</Name><Xloc>100</Xloc><Yloc>100</Yloc><h_ObjectType>2</"
        "h_ObjectType><CustomObject>"
        "<XSizeBox>3</XSizeBox><YSizeBox>2</YSizeBox><UC><UCdata><Pos>5</Pos>" +
        uc + "</UCdata><UCdata><Pos>0</Pos>" + uc +
        "</UCdata></UC></CustomObject></Object>\n"
        "<Object><Name>Tree</Name><Xloc>200</Xloc><Yloc>0</Yloc><h_ObjectType>3</h_ObjectType><TreeObject>"
        "<XSizeBox>20</XSizeBox><YSizeBox>8</YSizeBox><NumDisplayLines>2</NumDisplayLines><LA>"
        "<LineObject><NumPixels>2</NumPixels>" +
        uc + "</LineObject><LineObject><NumPixels>2</NumPixels>" + uc +
        "</LineObject></LA></TreeObject></Object>\n"
        "</MainObjects>\n</VXOdataPreview>\n";
    const auto file = dir / "House.vxoPreView";
    std::ofstream(file) << text;
    const auto r = cli({"lights", file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Lights are placed relative to each object's Xloc and Yloc: Roof's lights at 0,0 and 30,0
    // land at 10,5 and 40,5. In Window, Pos 5 of a box 3 wide is column 2, row 1, which, doubled
    // by the light size of 2, matches 104,102.
    EXPECT_EQ(r.out, R"({"objects":[{"kind":"line","name":"Roof","lights":[[10,5],[40,5]]},)"
                     R"({"kind":"triangle","name":"Star","lights":[[50,60],[40,80],[60,80]]},)"
                     R"({"kind":"custom","name":"Window","lights":[[100,100],[104,102]]},)"
                     R"({"kind":"tree","name":"Tree","lights":[[200,8],[208,0],[220,8],[210,0]]}]})"
                     "\n");
    // The lights mode only reads: the file's text is unchanged and no .old file appears in the
    // folder.
    EXPECT_EQ(slurp(file), text);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_FALSE(e.path().string().ends_with(".old")) << e.path();

    // A bare name is found in the Library folder.
    std::filesystem::create_directories(std::filesystem::path(home) / "Library");
    std::filesystem::copy_file(file, std::filesystem::path(home) / "Library" / "Yard.vxoPreView");
    // The name is given without its extension, so the command adds .vxoPreView itself and gives
    // the same output.
    const auto byName = cli({"lights", "Yard"});
    EXPECT_EQ(byName.exitCode, 0) << byName.err;
    EXPECT_EQ(byName.out, r.out);
}

TEST_F(PreviewCli, AFileThatIsNoLayoutFailsWithItsMessage) {
    // A file with some other root element exits 1, not the usage code 2, and prints nothing on
    // stdout.
    std::ofstream(dir / "x.vxoPreView") << "<VXO_PlayList/>";
    const auto r = cli({"lights", (dir / "x.vxoPreView").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Does Not Appear to be an VXO Preview File"), std::string::npos);
    const auto missing = cli({"lights", (dir / "none.vxoPreView").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Unable to Open Preview"), std::string::npos);
}

} // namespace
} // namespace vxo::test
