/*
 * Works out where the lights of preview objects sit. A line's lights are shared among its drawn
 * segments by length and spaced evenly along each segment. Trees are built as fans of such lines,
 * and custom objects as grids of cells. screenLights turns any object's stored, origin-relative
 * positions into screen points. Divisions of signed coordinates go through floorDiv so that they
 * round toward minus infinity.
 */
#include "preview/LightPlacement.h"

#include <algorithm>
#include <cmath>

namespace vxo {

// C++ division truncates toward zero; stepping the quotient down when there is a remainder and the
// signs differ gives the floor, so -7 / 2 yields -4, not -3. b must not be 0.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

namespace {

std::uint32_t segmentLength(const ScreenPoint& a, const ScreenPoint& b) {
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // Whole lengths: exact squares must not come out one short.
    auto len = static_cast<std::uint64_t>(std::sqrt(dx * dx + dy * dy));
    // The loops correct the floating-point root by whole steps until len is the largest number
    // with len * len not above sq. Offsets of 3 and 4 give 5.
    const auto sq = static_cast<std::uint64_t>(dx * dx + dy * dy);
    while ((len + 1) * (len + 1) <= sq)
        ++len;
    while (len > 0 && len * len > sq)
        --len;
    return static_cast<std::uint32_t>(len);
}

} // namespace

std::uint32_t lineLightCount(StringKind kind, std::uint32_t pixelCount, std::uint32_t totalLength) {
    // A Normal string gets one light per 8 length units, so a length of 100 gives 12. Other kinds
    // get their pixel count. Both are capped at kMaxLineLights.
    return std::min(kind == StringKind::Normal ? totalLength / 8 : pixelCount, kMaxLineLights);
}

void placeLine(LineRecord& line, std::span<const LineSegment> drawn, ScreenPoint origin) {
    line.segments.assign(drawn.begin(), drawn.end());
    line.lights.clear();
    std::uint64_t sum = 0;
    line.joints = 0;
    for (std::size_t i = 0; i < line.segments.size(); ++i) {
        LineSegment& s = line.segments[i];
        s.length = segmentLength(s.start, s.end);
        // A segment is joined when it starts exactly where the previous one ended. totalLength
        // subtracts one per joint, so the shared point is counted once.
        s.joined = i > 0 && s.start == line.segments[i - 1].end;
        s.lights = 0;
        sum += s.length;
        line.joints += s.joined ? 1 : 0;
    }
    line.totalLength = static_cast<std::uint32_t>(sum >= line.joints ? sum - line.joints : 0);
    const std::uint32_t count = lineLightCount(line.kind, line.pixelCount, line.totalLength);
    // The totals are set before this return, so a drawing with no segments keeps length 0 and no
    // lights.
    if (line.segments.empty())
        return;

    std::uint64_t given = 0;
    // Every segment but the last gets its proportional share rounded down, never more than what is
    // left. The last segment takes the remainder, so the shares always add up to count. For
    // example, 12 lights over lengths 30 and 70 give 3 and 9.
    for (std::size_t i = 0; i + 1 < line.segments.size(); ++i) {
        LineSegment& s = line.segments[i];
        const std::uint64_t share =
            line.totalLength == 0 ? 0 : static_cast<std::uint64_t>(count) * s.length / line.totalLength;
        s.lights = static_cast<std::uint32_t>(std::min<std::uint64_t>(share, count - given));
        given += s.lights;
    }
    line.segments.back().lights = static_cast<std::uint32_t>(count - given);

    for (std::uint32_t seg = 0; seg < line.segments.size(); ++seg) {
        const LineSegment& s = line.segments[seg];
        if (s.lights == 0)
            continue;
        // A free segment spreads its lights from start to end inclusive, using lights - 1 steps. A
        // joined segment skips its start point, already lit by the previous segment, so it uses
        // lights steps and indices from 1. Three lights on a free segment from x 0 to 10 sit at 0,
        // 5 and 10.
        const std::int64_t steps = s.joined ? s.lights : s.lights - 1;
        const std::int64_t dx = static_cast<std::int64_t>(s.end.x) - s.start.x;
        const std::int64_t dy = static_cast<std::int64_t>(s.end.y) - s.start.y;
        const std::uint32_t first = s.joined ? 1 : 0;
        for (std::uint32_t k = first; k < first + s.lights; ++k) {
            // A single light on a free segment has zero steps and sits at the segment's start.
            const std::int64_t x = s.start.x + (steps == 0 ? 0 : floorDiv(k * dx, steps));
            const std::int64_t y = s.start.y + (steps == 0 ? 0 : floorDiv(k * dy, steps));
            // Positions are stored relative to origin, together with the segment index and the
            // step index.
            line.lights.push_back(
                {static_cast<std::int32_t>(x - origin.x), static_cast<std::int32_t>(y - origin.y), seg, k});
        }
    }
}

std::optional<std::string_view> treeProblem(const TreeInput& in, std::uint32_t width, std::uint32_t height) {
    if (in.strings == 0 || (in.kind == StringKind::Pixels && in.pixelCount == 0))
        return kTreeMissingInfo;
    // Each string needs at least 4 units of height and 6 of width, so 10 strings need a box 40
    // tall and 60 wide. The 64-bit products keep large string counts from wrapping.
    if (static_cast<std::uint64_t>(height) < 4ull * in.strings)
        return kTreeNotTall;
    if (static_cast<std::uint64_t>(width) < 6ull * in.strings)
        return kTreeNotWide;
    return std::nullopt;
}

TreeRecord buildTree(const TreeInput& in, std::uint32_t width, std::uint32_t height,
                     std::uint32_t lightSize) {
    TreeRecord tree;
    tree.width = width;
    tree.height = height;
    const std::int64_t n = in.strings;
    const std::int64_t w = width;
    const std::int64_t s = lightSize;
    for (std::int64_t i = 0; i < n; ++i) {
        LineRecord line;
        line.kind = in.kind;
        line.pixelCount = in.pixelCount;
        // Bottoms are spread evenly from 0 to the full width, and a single string starts at the
        // middle.
        const std::int64_t bottomX = n > 1 ? i * w / (n - 1) : w / 2;
        // Tops are lightSize apart and start at w/2 - (n/2) * lightSize. Width 100, 3 strings and
        // light size 4 give tops 46, 50 and 54 over bottoms 0, 50 and 100.
        const std::int64_t topX = w / 2 - (n / 2) * s + s * i;
        // Each string runs from y = height up to y = 0. The 0,0 origin passed to placeLine leaves
        // positions relative to the tree box.
        const LineSegment seg{{static_cast<std::int32_t>(bottomX), static_cast<std::int32_t>(height)},
                              {static_cast<std::int32_t>(topX), 0}};
        placeLine(line, std::span(&seg, 1), {0, 0});
        tree.strings.push_back(std::move(line));
    }
    return tree;
}

CustomRecord customGrid(std::uint32_t boxWidth, std::uint32_t boxHeight, std::uint32_t lightSize) {
    CustomRecord c;
    // A light size of 0 falls back to the default, which also avoids dividing by zero.
    const std::uint32_t size = lightSize == 0 ? kDefaultLightSize : lightSize;
    c.columns = boxWidth / size;
    c.rows = boxHeight / size;
    // Cells and channels are both sized columns times rows and start empty; a 100 by 50 box at
    // size 10 gives 10 columns, 5 rows and 50 cells.
    c.cells.assign(static_cast<std::size_t>(c.columns) * c.rows, 0);
    c.channels.assign(c.cells.size(), {});
    return c;
}

std::string_view kindName(PreviewObjectKind kind) {
    switch (kind) {
    case PreviewObjectKind::Line:
        return "line";
    case PreviewObjectKind::Triangle:
        return "triangle";
    case PreviewObjectKind::Custom:
        return "custom";
    case PreviewObjectKind::Tree:
        return "tree";
    }
    // Values outside the four listed kinds also read as "line".
    return "line";
}

std::vector<ScreenPoint> screenLights(const PreviewObject& o, std::uint32_t lightSize) {
    std::vector<ScreenPoint> out;
    const std::int32_t ox = static_cast<std::int32_t>(o.originX);
    const std::int32_t oy = static_cast<std::int32_t>(o.originY);
    auto addLine = [&](const LineRecord& l) {
        for (const LightPosition& p : l.lights)
            out.push_back({ox + p.x, oy + p.y});
    };
    if (const auto* l = std::get_if<LineRecord>(&o.data)) {
        addLine(*l);
    } else if (const auto* t = std::get_if<TriangleRecord>(&o.data)) {
        for (const LightPosition& p : t->corners)
            out.push_back({ox + p.x, oy + p.y});
    } else if (const auto* c = std::get_if<CustomRecord>(&o.data)) {
        const std::int32_t size = static_cast<std::int32_t>(lightSize == 0 ? kDefaultLightSize : lightSize);
        for (std::size_t i = 0; i < c->cells.size(); ++i) {
            // Only nonzero cells are lit, and a grid with zero columns gives no points. Cell i
            // sits at column i % columns and row i / columns, one light size apart.
            if (c->cells[i] == 0 || c->columns == 0)
                continue;
            const auto col = static_cast<std::int32_t>(i % c->columns);
            const auto row = static_cast<std::int32_t>(i / c->columns);
            out.push_back({ox + col * size, oy + row * size});
        }
    } else if (const auto* tr = std::get_if<TreeRecord>(&o.data)) {
        for (const LineRecord& s : tr->strings)
            addLine(s);
    }
    return out;
}

} // namespace vxo
