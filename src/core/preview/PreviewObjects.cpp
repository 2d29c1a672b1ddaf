#include "preview/PreviewObjects.h"

#include <algorithm>
#include <atomic>

namespace vxo {

namespace {

std::uint32_t nextId() {
    static std::atomic<std::uint32_t> counter{1u << 20}; // apart from the ids loading gives
    return ++counter;
}

std::uint32_t originCoordinate(std::int32_t v) {
    return static_cast<std::uint32_t>(std::max(v, 0));
}

} // namespace

std::optional<PreviewObject> makeLineObject(const LineInput& in, std::span<const LineSegment> drawn,
                                            UserPrompts& prompts) {
    if (in.name.size() <= 2) {
        prompts.message(kNameMissing);
        return std::nullopt;
    }
    if (!in.kind) {
        prompts.message(kSelectLineType);
        return std::nullopt;
    }
    if (*in.kind == StringKind::Normal && in.multipleChannelsMakeColour && in.channelsPerLight < 2) {
        prompts.message(kCombineNeedsChannels);
        return std::nullopt;
    }
    if (*in.kind == StringKind::Pixels && in.pixelCount == 0) {
        prompts.message(kAssignPixels);
        return std::nullopt;
    }
    if (drawn.empty())
        return std::nullopt;
    PreviewObject o;
    o.id = nextId();
    o.name = in.name;
    const ScreenPoint origin = drawn.front().start;
    o.originX = originCoordinate(origin.x);
    o.originY = originCoordinate(origin.y);
    LineRecord l;
    l.kind = *in.kind;
    l.pixelCount = in.pixelCount;
    l.multipleChannelsMakeColour = in.multipleChannelsMakeColour ? 1 : 0;
    l.channelsPerLight = in.channelsPerLight == 0 ? 1 : in.channelsPerLight;
    placeLine(l, drawn, {static_cast<std::int32_t>(o.originX), static_cast<std::int32_t>(o.originY)});
    o.data = std::move(l);
    return o;
}

std::optional<PreviewObject> makeTriangleObject(std::string name, const std::array<ScreenPoint, 3>& corners,
                                                UserPrompts& prompts) {
    if (name.size() <= 2) {
        prompts.message(kNameMissing);
        return std::nullopt;
    }
    PreviewObject o;
    o.id = nextId();
    o.name = std::move(name);
    o.originX = originCoordinate(corners[0].x);
    o.originY = originCoordinate(corners[0].y);
    TriangleRecord t;
    for (std::uint32_t i = 0; i < 3; ++i)
        t.corners[i] = {corners[i].x - static_cast<std::int32_t>(o.originX),
                        corners[i].y - static_cast<std::int32_t>(o.originY), 0, i};
    o.data = std::move(t);
    return o;
}

std::optional<PreviewObject> makeCustomObject(std::string name, ScreenPoint topLeft, CustomRecord grid,
                                              UserPrompts& prompts) {
    if (name.size() <= 2) {
        prompts.message(kNameMissing);
        return std::nullopt;
    }
    PreviewObject o;
    o.id = nextId();
    o.name = std::move(name);
    o.originX = originCoordinate(topLeft.x);
    o.originY = originCoordinate(topLeft.y);
    grid.channels.resize(grid.cells.size());
    o.data = std::move(grid);
    return o;
}

std::optional<PreviewObject> makeTreeObject(std::string name, ScreenPoint topLeft,
                                            std::optional<TreeRecord> tree, UserPrompts& prompts) {
    if (name.size() <= 2) {
        prompts.message(kNameMissing);
        return std::nullopt;
    }
    if (!tree || tree->strings.empty()) {
        prompts.message(kGenerateTree);
        return std::nullopt;
    }
    PreviewObject o;
    o.id = nextId();
    o.name = std::move(name);
    o.originX = originCoordinate(topLeft.x);
    o.originY = originCoordinate(topLeft.y);
    o.data = std::move(*tree);
    return o;
}

Box boxOf(ScreenPoint a, ScreenPoint b) {
    Box box;
    box.topLeft = {std::min(a.x, b.x), std::min(a.y, b.y)};
    box.width = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(b.x) - a.x));
    box.height = static_cast<std::uint32_t>(std::abs(static_cast<std::int64_t>(b.y) - a.y));
    return box;
}

void addObject(PreviewDocument& doc, PreviewObject object) {
    doc.objects.push_back(std::move(object));
    doc.changed = true;
}

} // namespace vxo
