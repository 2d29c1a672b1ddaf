/*
 * Checks how preview objects place their lights. Lines spread a string's lights over drawn
 * segments, trees build strings from a box and a fixed rule, and custom objects form a grid of
 * cells. The make*Object calls refuse bad dialog input by showing one message through scripted
 * prompts. Light positions are stored relative to the object's origin, and screenLights adds the
 * origin back.
 */
#include "preview/LightPlacement.h"
#include "preview/PreviewObjects.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using Points = std::vector<std::pair<int, int>>;

// Turns origin-relative light offsets into screen points by adding the origin.
Points screenOf(const LineRecord& l, ScreenPoint origin) {
    Points p;
    for (const auto& light : l.lights)
        p.push_back({origin.x + light.x, origin.y + light.y});
    return p;
}

// Places a line of the given kind and pixel count. The origin is the first segment's start, or a
// default point when there are no segments.
LineRecord line(StringKind kind, std::uint32_t pixels, std::vector<LineSegment> segs) {
    LineRecord l;
    l.kind = kind;
    l.pixelCount = pixels;
    placeLine(l, segs, segs.empty() ? ScreenPoint{} : segs.front().start);
    return l;
}

LineSegment seg(int x1, int y1, int x2, int y2) {
    return {{x1, y1}, {x2, y2}};
}

// Lengths are truncated, so (0,0)-(3,4) is 5. Joined segments count their shared point once, so 30
// + 10 gives 39. Pixel lights are spread evenly with the last one on the end: 10 lights on 100
// step by 100/9 = 11.1, giving 0, 11, 22, ... 88, then 100. Segments apart from each other restart
// at their own start. When segments are too short, the whole count goes to the first one. A normal
// string under 8 long gets no light, and a count above kMaxLineLights is held at it.
TEST(LinePlacement, TableOfStrings) {
    struct Case {
        const char* what;
        StringKind kind;
        std::uint32_t pixels;
        std::vector<LineSegment> segs;
        std::uint32_t total;
        std::vector<std::uint32_t> shares;
        Points lights;
    } cases[] = {
        {"joined 30 + 10 normal: 3 lights then 1 at the end",
         StringKind::Normal,
         0,
         {seg(10, 5, 40, 5), seg(40, 5, 50, 5)},
         39,
         {3, 1},
         {{10, 5}, {25, 5}, {40, 5}, {50, 5}}},
        {"10 pixels on 100",
         StringKind::Pixels,
         10,
         {seg(0, 0, 100, 0)},
         100,
         {10},
         {{0, 0}, {11, 0}, {22, 0}, {33, 0}, {44, 0}, {55, 0}, {66, 0}, {77, 0}, {88, 0}, {100, 0}}},
        {"right to left rounds down",
         StringKind::Pixels,
         4,
         {seg(10, 0, 0, 0)},
         10,
         {4},
         {{10, 0}, {6, 0}, {3, 0}, {0, 0}}},
        {"diagonal length rounds down", StringKind::Pixels, 2, {seg(0, 0, 3, 4)}, 5, {2}, {{0, 0}, {3, 4}}},
        {"one pixel sits on the start", StringKind::Pixels, 1, {seg(5, 5, 50, 5)}, 45, {1}, {{5, 5}}},
        {"apart segments each start at their start",
         StringKind::Pixels,
         4,
         {seg(0, 0, 10, 0), seg(0, 20, 10, 20)},
         20,
         {2, 2},
         {{0, 0}, {10, 0}, {0, 20}, {10, 20}}},
        {"shares capped: no segment past the count",
         StringKind::Pixels,
         10,
         {seg(0, 0, 1, 0), seg(1, 0, 2, 0), seg(2, 0, 3, 0)},
         1,
         {10, 0, 0},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}},
        {"total length 0: pixels on the last segment",
         StringKind::Pixels,
         3,
         {seg(7, 7, 7, 7)},
         0,
         {3},
         {{7, 7}, {7, 7}, {7, 7}}},
        {"total length 0: a normal string has no light",
         StringKind::Normal,
         0,
         {seg(7, 7, 7, 7)},
         0,
         {0},
         {}},
        {"normal string shorter than 8", StringKind::Normal, 0, {seg(0, 0, 7, 0)}, 7, {0}, {}},
        {"a count past the cap", StringKind::Pixels, 4000000000u, {seg(0, 0, 0, 0)}, 0, {kMaxLineLights}, {}},
    };
    for (const auto& c : cases) {
        const LineRecord l = line(c.kind, c.pixels, c.segs);
        EXPECT_EQ(l.totalLength, c.total) << c.what;
        std::vector<std::uint32_t> shares;
        for (const auto& s : l.segments)
            shares.push_back(s.lights);
        EXPECT_EQ(shares, c.shares) << c.what;
        // At the cap only the number of lights is checked.
        if (shares.front() == kMaxLineLights) {
            EXPECT_EQ(l.lights.size(), kMaxLineLights) << c.what;
        } else {
            EXPECT_EQ(screenOf(l, c.segs.front().start), c.lights) << c.what;
        }
    }
}

// Each light keeps its offset from the origin plus its segment and step index. The third light is
// step 2 on segment 0 at x 30, and the last is step 1 on the joined second segment at x 40.
TEST(LinePlacement, LightsKeepSegmentAndStepRelativeToTheOrigin) {
    const LineRecord l = line(StringKind::Normal, 0, {seg(10, 5, 40, 5), seg(40, 5, 50, 5)});
    ASSERT_EQ(l.lights.size(), 4u);
    EXPECT_EQ(l.joints, 1u);
    EXPECT_TRUE(l.segments[1].joined);
    EXPECT_EQ(l.lights[0], (LightPosition{0, 0, 0, 0}));
    EXPECT_EQ(l.lights[2], (LightPosition{30, 0, 0, 2}));
    EXPECT_EQ(l.lights[3], (LightPosition{40, 0, 1, 1}));
}

// A tree needs at least one string and, for pixel strings, a pixel count. For five strings a 30x20
// box passes, and one less in either size fails.
TEST(TreePlacement, BoxChecksAndThePinnedRule) {
    struct Case {
        std::uint32_t n, w, h;
        StringKind kind;
        std::uint32_t pixels;
        std::optional<std::string_view> problem;
    } cases[] = {
        {5, 30, 19, StringKind::Pixels, 10, kTreeNotTall},
        {5, 30, 20, StringKind::Pixels, 10, std::nullopt},
        {5, 29, 20, StringKind::Pixels, 10, kTreeNotWide},
        {0, 100, 100, StringKind::Pixels, 10, kTreeMissingInfo},
        {5, 100, 100, StringKind::Pixels, 0, kTreeMissingInfo},
        {5, 100, 100, StringKind::Normal, 0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(treeProblem({c.n, c.kind, c.pixels}, c.w, c.h), c.problem)
            << c.n << " " << c.w << "x" << c.h;

    // Strings start evenly along the bottom, 40/4 = 10 apart at y 20. They end at the top, centred
    // on 40/2 = 20 and spaced by the light size, so the tops run from 20 - 2*4 = 12 up to 28.
    const TreeRecord t = buildTree({5, StringKind::Pixels, 3}, 40, 20, 4);
    ASSERT_EQ(t.strings.size(), 5u);
    const int bottoms[] = {0, 10, 20, 30, 40};
    const int tops[] = {12, 16, 20, 24, 28};
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& l = t.strings[i].lights;
        ASSERT_EQ(l.size(), 3u);
        EXPECT_EQ(l.front().x, bottoms[i]);
        EXPECT_EQ(l.front().y, 20) << "placed from the bottom up";
        EXPECT_EQ(l.back().x, tops[i]);
        EXPECT_EQ(l.back().y, 0);
    }
}

// With one string there is no spacing to divide, so it runs from the bottom middle (15, 40) to the
// top middle.
TEST(TreePlacement, OneStringRunsUpTheMiddle) {
    const TreeRecord t = buildTree({1, StringKind::Pixels, 2}, 30, 40, 4);
    ASSERT_EQ(t.strings.size(), 1u);
    EXPECT_EQ(screenOf(t.strings[0], {0, 0}), (Points{{15, 40}, {15, 0}}));
}

// The grid has box/lightSize columns and rows: 100/4 = 25 and 40/4 = 10, so 250 cells. Only set
// cells give lights, at column and row times the light size passed to screenLights. Cell 5 of a
// 3x2 grid is column 2, row 1, so it lands at (8, 4) at size 4 and (4, 2) at size 2.
TEST(CustomPlacement, GridOfTheBoxAndCellsAtLightSizeSteps) {
    const CustomRecord g = customGrid(100, 40, 4);
    EXPECT_EQ(g.columns, 25u);
    EXPECT_EQ(g.rows, 10u);
    EXPECT_EQ(g.cells.size(), 250u);

    PreviewObject o;
    o.originX = 100;
    o.originY = 50;
    CustomRecord c = customGrid(12, 8, 4); // 3 x 2
    c.cells = {1, 0, 0, 0, 0, 1};
    o.data = c;
    EXPECT_EQ(screenLights(o, 4), (std::vector<ScreenPoint>{{100, 50}, {108, 54}}));
    EXPECT_EQ(screenLights(o, 2), (std::vector<ScreenPoint>{{100, 50}, {104, 52}}));
}

// Each refusal shows exactly one message and returns no object. The cases are a two-letter name,
// no line type, combining with a single channel, and a pixel string with no pixels.
TEST(ObjectDialogs, OkRefusesWhatTheRulesRefuse) {
    ScriptedPrompts prompts;
    const std::vector<LineSegment> drawn{seg(0, 0, 80, 0)};
    struct Case {
        LineInput in;
        std::string_view message;
    } cases[] = {
        {{"ab", StringKind::Pixels, 5}, kNameMissing},
        {{"Eaves", std::nullopt, 5}, kSelectLineType},
        {{"Eaves", StringKind::Normal, 0, true, 1}, kCombineNeedsChannels},
        {{"Eaves", StringKind::Pixels, 0}, kAssignPixels},
    };
    for (const auto& c : cases) {
        prompts.clear();
        EXPECT_FALSE(makeLineObject(c.in, drawn, prompts));
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(c.message)});
    }
    prompts.clear();
    const auto ok = makeLineObject({"Eaves", StringKind::Normal, 0, true, 3}, drawn, prompts);
    ASSERT_TRUE(ok);
    EXPECT_EQ(std::get<LineRecord>(ok->data).lights.size(), 10u);

    EXPECT_FALSE(makeTriangleObject("", {ScreenPoint{0, 0}, {5, 5}, {0, 5}}, prompts));
    EXPECT_EQ(prompts.messages().back(), kNameMissing);
    // A tree without generated strings is refused with kGenerateTree.
    EXPECT_FALSE(makeTreeObject("Mega", {0, 0}, std::nullopt, prompts));
    EXPECT_EQ(prompts.messages().back(), kGenerateTree);
    EXPECT_FALSE(makeCustomObject("St", {0, 0}, customGrid(8, 8, 4), prompts));
    EXPECT_EQ(prompts.messages().back(), kNameMissing);

    // Triangle corners are stored relative to the first: (40, 80) minus (50, 60) is (-10, 20).
    // screenLights adds the origin back.
    const auto tri = makeTriangleObject("Star", {ScreenPoint{50, 60}, {40, 80}, {70, 55}}, prompts);
    ASSERT_TRUE(tri);
    const auto& corners = std::get<TriangleRecord>(tri->data).corners;
    EXPECT_EQ(corners[1].x, -10);
    EXPECT_EQ(corners[2].y, -5);
    EXPECT_EQ(screenLights(*tri, 4), (std::vector<ScreenPoint>{{50, 60}, {40, 80}, {70, 55}}));
}

} // namespace
} // namespace vxo
