/*
 * Checks the preview file. savePreview writes a document through writePreviewFile and reports by
 * prompt. loadPreview reads it back, stops at the first bad object and flags a partial load. The
 * fixture gives each test a temporary folder, scripted prompts and a fixed clock, whose time names
 * the .old copies a save keeps of the file it replaces. sampleLayout builds one object of each
 * kind, so round trips cover lines, triangles, custom grids and trees.
 */
#include "preview/PreviewFile.h"
#include "preview/LightPlacement.h"
#include "support/DateTime.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

// The file lies in the temporary folder, so each test starts without it.
struct PreviewFileFixture : ::testing::Test {
    test::TempDir dir;
    ScriptedPrompts prompts;
    FixedClock clock{LocalTime{2026, 12, 14, 21, 30, 5}};
    std::filesystem::path file = dir / "House.vxoPreView";

    // Overwrites the file with the given text, so a test can load hand-written content.
    void put(const std::string& text) { std::ofstream(file) << text; }
    // Lists the backup copies in the folder, found by their .old ending.
    std::vector<std::filesystem::path> olds() const {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().string().ends_with(".old"))
                out.push_back(e.path());
        return out;
    }
};

// The background and the line name hold & and quotes, to show how special characters are written.
// The line has merged universes and channels, one custom cell carries a channel, and one tree
// string has its own channels.
PreviewDocument sampleLayout(const std::filesystem::path& file) {
    PreviewDocument d;
    d.file = file;
    d.width = 1200;
    d.height = 800;
    d.background = "C:\\Pics\\House & Yard.bmp";
    d.brightness = -35;
    d.locked = true;
    d.lightSize = 3;

    PreviewObject eaves;
    eaves.name = "Eaves \"front\"";
    eaves.originX = 10;
    eaves.originY = 5;
    LineRecord l;
    l.kind = StringKind::Normal;
    l.channelsPerLight = 3;
    l.multipleChannelsMakeColour = 1;
    l.channels = {2, 17, {3, 4}, {100, 200}};
    const LineSegment segs[] = {{{10, 5}, {40, 5}}, {{40, 5}, {50, 5}}};
    placeLine(l, segs, {10, 5});
    eaves.data = l;

    PreviewObject star;
    star.name = "Star";
    star.originX = 300;
    star.originY = 40;
    TriangleRecord t;
    t.corners = {LightPosition{0, 0, 0, 0}, {-20, 30, 0, 1}, {20, 30, 0, 2}};
    t.channels = {1, 9, {}, {}};
    star.data = t;

    PreviewObject window;
    window.name = "Window";
    window.originX = 500;
    window.originY = 400;
    // With light size 3 a 12x8 box gives 4 columns and 2 rows. Cell 1 is row 0, column 1, and cell
    // 6 is row 1, column 2.
    CustomRecord c = customGrid(12, 8, 3); // 4 x 2
    c.cells[1] = 1;
    c.cells[6] = 1;
    c.channels[6] = {5, 60, {}, {}};
    window.data = c;

    PreviewObject mega;
    mega.name = "Mega Tree";
    mega.originX = 700;
    mega.originY = 200;
    // Four pixel strings of 6 lights, built by the tree rule in a 60x100 box.
    TreeRecord tr = buildTree({4, StringKind::Pixels, 6}, 60, 100, 3);
    tr.strings[2].channels = {7, 1, {}, {}};
    mega.data = tr;

    d.objects = {eaves, star, window, mega};
    return d;
}

// A save clears changed and reports kPreviewSaved. Loading the file back shows no prompt and is
// not partial.
TEST_F(PreviewFileFixture, EveryKindComesBackWithItsGeometry) {
    PreviewDocument d = sampleLayout(file);
    d.changed = true;
    ASSERT_TRUE(savePreview(d, clock, prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kPreviewSaved)});
    EXPECT_FALSE(d.changed);

    prompts.clear();
    const auto back = loadPreview(file, prompts);
    ASSERT_TRUE(back);
    EXPECT_TRUE(prompts.entries().empty());
    EXPECT_FALSE(back->loadedInPart);
    EXPECT_EQ(back->background, "C:\\Pics\\House   Yard.bmp"); // specials written as blanks
    EXPECT_EQ(back->width, 1200u);
    EXPECT_EQ(back->brightness, -35);
    EXPECT_TRUE(back->locked);
    EXPECT_EQ(back->lightSize, 3u);
    ASSERT_EQ(back->objects.size(), 4u);
    EXPECT_EQ(back->objects[0].name, "Eaves  front ");
    // The name lost its quotes, so the first object is compared by its data only. The others must
    // match in full.
    EXPECT_EQ(back->objects[0].data, d.objects[0].data);
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_EQ(back->objects[i], d.objects[i]) << i;

    // Loading then saving keeps every object: the same file again.
    const std::string first = *readWholeFile(file);
    // Saving the loaded document again must give the same bytes, so the round trip neither loses
    // nor reorders anything.
    PreviewDocument again = *back;
    ASSERT_TRUE(savePreview(again, clock, prompts));
    EXPECT_EQ(*readWholeFile(file), first);
}

// Checks the layout the writer produces. There is one tag per line, and each corner is a
// PointObject with X, Y, Seg and Pix. Merge lists give each value followed by a blank, and an
// empty list is a single blank. Custom cells sit under UC with their position, and tree strings
// sit under LA after the box and string count.
TEST_F(PreviewFileFixture, TheFileHasTheDocumentedShape) {
    const PreviewDocument d = sampleLayout(file);
    ASSERT_EQ(writePreviewFile(d, clock), PreviewWrite::Saved);
    const std::string text = *readWholeFile(file);
    EXPECT_TRUE(text.starts_with("<VXOdataPreview>\n<Version>1</Version>\n<DocData>\n"));
    EXPECT_NE(text.find("<h_Brightness>-35</h_Brightness>\n"), std::string::npos);
    EXPECT_NE(
        text.find("<TriangleObject>\n<PA1>\n<PointObject>\n<X>0</X>\n<Y>0</Y>\n<Seg>0</Seg>\n<Pix>0</Pix>\n"
                  "</PointObject>\n</PA1>\n<PA2>\n<PointObject>\n<X>-20</X>"),
        std::string::npos);
    EXPECT_NE(
        text.find(
            "<ChannelMerge>2</ChannelMerge>\n<UnivMerge>3 4 </UnivMerge>\n<ChanMerge>100 200 </ChanMerge>"),
        std::string::npos);
    EXPECT_NE(text.find("<ChannelMerge>0</ChannelMerge>\n<UnivMerge> </UnivMerge>\n<ChanMerge> </ChanMerge>"),
              std::string::npos);
    EXPECT_NE(text.find("<UC>\n<UCdata>\n<Pos>1</Pos>\n<UnivChan>"), std::string::npos);
    EXPECT_NE(text.find("<TreeObject>\n<XSizeBox>60</XSizeBox>\n<YSizeBox>100</YSizeBox>\n"
                        "<NumDisplayLines>4</NumDisplayLines>\n<LA>\n<LineObject>"),
              std::string::npos);
}

// The hand-written file has no light size, so kDefaultLightSize applies. The tree's five strings
// carry only channels, and their lights are rebuilt by the tree rule from the 40x20 box. The
// corners 4294967286 and 4294967295 are 2^32 - 10 and 2^32 - 1, and they load as -10 and -1.
TEST_F(PreviewFileFixture, AnOldFileLoadsItsTreeByTheRuleAndWrappedCornersAsNegative) {
    std::string tree = "<TreeObject>\n<XSizeBox>40</XSizeBox>\n<YSizeBox>20</YSizeBox>\n<NumDisplayLines>5</"
                       "NumDisplayLines>\n<LA>\n";
    for (int i = 0; i < 5; ++i)
        tree += "<LineObject>\n<NumberScreenPixels>0</NumberScreenPixels>\n<NumCommon>0</NumCommon>\n"
                "<PixelsOrSingle>0</PixelsOrSingle>\n<NumPixels>3</NumPixels>\n<MultipleCombinedChannels>0</"
                "MultipleCombinedChannels>\n"
                "<h_NumMultipleChan>1</h_NumMultipleChan>\n<NumSegs>1</NumSegs>\n<NumLights>3</NumLights>\n"
                "<UnivChan>\n<Univ>1</Univ>\n<StartChan>" +
                std::to_string(1 + 3 * i) +
                "</StartChan>\n<ChannelMerge>0</ChannelMerge>\n<UnivMerge> </UnivMerge>\n<ChanMerge> "
                "</ChanMerge>\n</UnivChan>\n"
                "</LineObject>\n";
    tree += "</LA>\n</TreeObject>\n";
    const std::string uc =
        "<UnivChan>\n<Univ>1</Univ>\n<StartChan>1</StartChan>\n<ChannelMerge>0</ChannelMerge>\n"
        "<UnivMerge> </UnivMerge>\n<ChanMerge> </ChanMerge>\n</UnivChan>\n";
    put("<VXOdataPreview>\n<Version>1</Version>\n<DocData>\n<h_BackGroundBitMap>C:\\house.bmp</"
        "h_BackGroundBitMap>\n"
        "<h_Width>800</h_Width>\n<h_Height>600</h_Height>\n<h_FileLocked>1</h_FileLocked>\n<h_Brightness>10</"
        "h_Brightness>\n"
        "</DocData>\n<MainObjects>\n"
        "<Object>\n<Name>Roof</Name>\n<Xloc>5</Xloc>\n<Yloc>6</Yloc>\n<h_ObjectType>0</"
        "h_ObjectType>\n<LineObject>\n"
        "<NumberScreenPixels>100</NumberScreenPixels>\n<NumCommon>0</NumCommon>\n<PixelsOrSingle>1</"
        "PixelsOrSingle>\n"
        "<NumPixels>0</NumPixels>\n<MultipleCombinedChannels>0</"
        "MultipleCombinedChannels>\n<h_NumMultipleChan>1</h_NumMultipleChan>\n"
        "<NumSegs>1</NumSegs>\n<NumLights>12</NumLights>\n" +
        uc +
        "</LineObject>\n</Object>\n"
        "<Object>\n<Name>Star</Name>\n<Xloc>50</Xloc>\n<Yloc>60</Yloc>\n<h_ObjectType>1</"
        "h_ObjectType>\n<TriangleObject>\n"
        "<PA1>\n<PointObject>\n<X>0</X>\n<Y>0</Y>\n<Seg>0</Seg>\n<Pix>0</Pix>\n</PointObject>\n</PA1>\n"
        "<PA2>\n<PointObject>\n<X>4294967286</X>\n<Y>20</Y>\n<Seg>0</Seg>\n<Pix>1</Pix>\n</PointObject>\n</"
        "PA2>\n"
        "<PA3>\n<PointObject>\n<X>10</X>\n<Y>4294967295</Y>\n<Seg>0</Seg>\n<Pix>2</Pix>\n</PointObject>\n</"
        "PA3>\n" +
        uc +
        "</TriangleObject>\n</Object>\n"
        "<Object>\n<Name>Tree</Name>\n<Xloc>100</Xloc>\n<Yloc>200</Yloc>\n<h_ObjectType>3</h_ObjectType>\n" +
        tree +
        "</Object>\n"
        "</MainObjects>\n</VXOdataPreview>\n");
    const auto d = loadPreview(file, prompts);
    ASSERT_TRUE(d);
    EXPECT_TRUE(prompts.entries().empty());
    EXPECT_EQ(d->lightSize, kDefaultLightSize);
    ASSERT_EQ(d->objects.size(), 3u);
    const auto& roof = std::get<LineRecord>(d->objects[0].data);
    EXPECT_EQ(roof.kind, StringKind::Normal);
    EXPECT_TRUE(roof.lights.empty()) << "an old line has no geometry to show";
    // Corners are origin-relative: (50 - 10, 60 + 20) = (40, 80) and (50 + 10, 60 - 1) = (60, 59).
    EXPECT_EQ(screenLights(d->objects[1], 4), (std::vector<ScreenPoint>{{50, 60}, {40, 80}, {60, 59}}));
    const auto& tree5 = std::get<TreeRecord>(d->objects[2].data);
    ASSERT_EQ(tree5.strings.size(), 5u);
    // String 3 keeps its written start channel, 1 + 3*3 = 10.
    EXPECT_EQ(tree5.strings[3].channels.startChannel, 10);
    // Five strings of three lights give 15 points in string order, so string 4 starts at index 12.
    const auto lights = screenLights(d->objects[2], d->lightSize);
    ASSERT_EQ(lights.size(), 15u);
    // String 0 from (0, 20) to (40/2 - 2*4, 0), string 4 from (40, 20) to (20 - 8 + 16, 0).
    EXPECT_EQ(lights[0], (ScreenPoint{100, 220}));
    EXPECT_EQ(lights[2], (ScreenPoint{112, 200}));
    EXPECT_EQ(lights[12], (ScreenPoint{140, 220}));
    EXPECT_EQ(lights[14], (ScreenPoint{128, 200}));
}

// Each broken file fails with one message. The cases are text that does not parse, the wrong root
// element, no Version, and no MainObjects.
TEST_F(PreviewFileFixture, FilesThatCannotBeUsed) {
    struct Case {
        const char* text;
        std::string_view message;
    } cases[] = {
        {"<VXOdataPreview><Version>1</Ver", kPreviewOpenError},
        {"<VXO_PlayList/>", kNotAPreview},
        {"<VXOdataPreview><DocData/></VXOdataPreview>", kPreviewVersionMissing},
        {"<VXOdataPreview><Version>1</Version></VXOdataPreview>", kPreviewNoObjects},
    };
    for (const auto& c : cases) {
        put(c.text);
        prompts.clear();
        EXPECT_FALSE(loadPreview(file, prompts)) << c.text;
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(c.message)}) << c.text;
    }
}

// A bad object sits between two good ones. Loading keeps the first, stops at the bad one with its
// message, drops the rest and marks the result as loaded in part. The cases cover a missing name,
// a missing type, a missing body, a line without its channel element, and a triangle missing a
// corner. They also cover a cell position outside the grid, a tree declaring three strings but
// giving one, and an unknown type.
TEST_F(PreviewFileFixture, ABadObjectEndsTheLoadingAndKeepsWhatCameBefore) {
    // Empty corner and channel elements still load, while a triangle missing its third corner does
    // not.
    const std::string good =
        "<Object><Name>Star</Name><h_ObjectType>1</h_ObjectType><TriangleObject>"
        "<PA1><PointObject><X>0</X></PointObject></PA1><PA2/><PA3/><UnivChan/></TriangleObject></Object>";
    struct Case {
        std::string object;
        std::string_view message;
    } cases[] = {
        {"<Object><Xloc>1</Xloc></Object>", kPreviewObjectMissing},
        {"<Object><Name>Roof</Name></Object>", kPreviewTypeMissing},
        {"<Object><Name>Roof</Name><h_ObjectType>0</h_ObjectType></Object>", kPreviewBadLine},
        {"<Object><Name>Roof</Name><h_ObjectType>0</h_ObjectType><LineObject/></Object>",
         kPreviewBadUnivChan},
        {"<Object><Name>Star</Name><h_ObjectType>1</h_ObjectType></Object>", kPreviewBadTriangle},
        {"<Object><Name>Star</Name><h_ObjectType>1</h_ObjectType><TriangleObject><PA1/><PA2/></"
         "TriangleObject></Object>",
         kPreviewBadPoint},
        {"<Object><Name>Win</Name><h_ObjectType>2</h_ObjectType><CustomObject><XSizeBox>3</XSizeBox>"
         "<YSizeBox>2</YSizeBox><UC><UCdata><Pos>6</Pos><UnivChan/></UCdata></UC></CustomObject></Object>",
         kPreviewBadCell},
        {"<Object><Name>Tree</Name><h_ObjectType>3</h_ObjectType><TreeObject><XSizeBox>60</XSizeBox>"
         "<YSizeBox>60</YSizeBox><NumDisplayLines>3</NumDisplayLines><LA><LineObject><UnivChan/></"
         "LineObject></LA>"
         "</TreeObject></Object>",
         kPreviewTreeStrings},
        {"<Object><Name>Odd</Name><h_ObjectType>7</h_ObjectType></Object>", kPreviewBadType},
    };
    for (const auto& c : cases) {
        put("<VXOdataPreview><Version>1</Version><MainObjects>" + good + c.object + good +
            "</MainObjects></VXOdataPreview>");
        prompts.clear();
        const auto d = loadPreview(file, prompts);
        ASSERT_TRUE(d) << c.object;
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(c.message)}) << c.object;
        EXPECT_EQ(d->objects.size(), 1u) << c.object;
        EXPECT_TRUE(d->loadedInPart) << c.object;
    }
}

// The first save has no file to keep. Each later save keeps the replaced file as
// file.<day>_<seconds>.old, where the seconds are the clock's time of day: 21*3600 + 30*60 + 5 =
// 77405. A second save in the same second makes another copy rather than overwriting the first. No
// .saving file is left behind.
TEST_F(PreviewFileFixture, SavingKeepsOldCopiesAndAsksBeforeOverwritingAPartialLoad) {
    PreviewDocument d = sampleLayout(file);
    ASSERT_TRUE(savePreview(d, clock, prompts));
    EXPECT_TRUE(olds().empty()) << "nothing to keep the first time";
    const std::string first = *readWholeFile(file);
    d.objects.pop_back();
    ASSERT_TRUE(savePreview(d, clock, prompts));
    d.objects.pop_back();
    ASSERT_TRUE(savePreview(d, clock, prompts)); // same second: a second copy, not over the first
    const auto kept = olds();
    ASSERT_EQ(kept.size(), 2u);
    const std::string day = std::to_string(dayNumber(clock.now()));
    EXPECT_TRUE(std::filesystem::exists(file.string() + "." + day + "_77405.old"));
    EXPECT_EQ(*readWholeFile(file.string() + "." + day + "_77405.old"), first);
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".saving"), std::string::npos) << e.path();

    const std::string before = *readWholeFile(file);
    // A partly loaded document asks before saving. Answering No saves nothing and leaves the file
    // as it was.
    d.loadedInPart = true;
    prompts.clear();
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(savePreview(d, clock, prompts));
    EXPECT_EQ(prompts.entries().at(0).text, kPreviewPartialSave);
    EXPECT_EQ(*readWholeFile(file), before);

    // A document without a file name is refused with kPreviewNoFile.
    PreviewDocument none;
    prompts.clear();
    EXPECT_FALSE(savePreview(none, clock, prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kPreviewNoFile)});
}

// When the folder does not exist the save fails with kPreviewCreateError.
TEST_F(PreviewFileFixture, AFolderThatCannotBeWrittenLeavesTheFileAlone) {
    PreviewDocument d = sampleLayout(dir / "missing" / "House.vxoPreView");
    EXPECT_FALSE(savePreview(d, clock, prompts));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kPreviewCreateError)});
}

} // namespace
} // namespace vxo
