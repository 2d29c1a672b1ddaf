#pragma once

#include "preview/PreviewDocument.h"

#include <optional>
#include <span>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kTreeMissingInfo = "Missing Some Info";
inline constexpr std::string_view kTreeNotTall = "Box is not Tall Enough for Specified Tree";
inline constexpr std::string_view kTreeNotWide = "Box is not Wide Enough for Specified Tree";

// Floor division for signed values (rounds toward minus infinity).
std::int64_t floorDiv(std::int64_t a, std::int64_t b);

// Segment lengths, joints, total length, light shares and light positions of a line drawn as
// these segments (screen coordinates), placed relative to origin. The light count is the
// pixel count for a string of pixels, one light every 8 screen pixels for a normal string.
// Shares are capped so they never add up past the count; a segment without a share gets no
// light, and a line of total length 0 puts all its lights on its last segment.
void placeLine(LineRecord& line, std::span<const LineSegment> drawn, ScreenPoint origin);

// No string holds more lights than this: a damaged file or a mistyped count cannot make a
// line of billions of lights.
inline constexpr std::uint32_t kMaxLineLights = 100000;

// The light count the line would get (before placing), at most kMaxLineLights.
std::uint32_t lineLightCount(StringKind kind, std::uint32_t pixelCount, std::uint32_t totalLength);

struct TreeInput {
    std::uint32_t strings = 0; // N
    StringKind kind = StringKind::Pixels;
    std::uint32_t pixelCount = 0;
};

// The mega-tree's strings in a box: string i from the bottom edge at x = i W / (N - 1) to the
// top edge at x = W / 2 - (N / 2) s + s i, lights from the bottom up. One string runs up the
// middle. An error text when the input or the box does not allow the tree.
std::optional<std::string_view> treeProblem(const TreeInput& in, std::uint32_t width, std::uint32_t height);
TreeRecord buildTree(const TreeInput& in, std::uint32_t width, std::uint32_t height, std::uint32_t lightSize);

// Columns and rows of a custom box drawn this size.
CustomRecord customGrid(std::uint32_t boxWidth, std::uint32_t boxHeight, std::uint32_t lightSize);

} // namespace vxo
