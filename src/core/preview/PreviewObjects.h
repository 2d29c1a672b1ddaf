#pragma once

#include "preview/LightPlacement.h"
#include "preview/PreviewDocument.h"
#include "support/UserPrompts.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kNameMissing = "Name Missing";
inline constexpr std::string_view kSelectLineType = "Please Select Type of Line Object";
inline constexpr std::string_view kCombineNeedsChannels =
    "You said to Combine Multiple Channels but Do NOT Identify More than 1";
inline constexpr std::string_view kAssignPixels = "Please Assign Number of Pixels that Make up this Line";
inline constexpr std::string_view kGenerateTree = "Please Generate Tree";

// What the "Line Object" dialog was given.
struct LineInput {
    std::string name;
    std::optional<StringKind> kind; // none chosen yet
    std::uint32_t pixelCount = 0;
    bool multipleChannelsMakeColour = false;
    std::uint16_t channelsPerLight = 1;
};

// "OK" of each object dialog: the object, or the first failing rule told through prompts.
// Shapes are in screen coordinates as drawn; each object's origin is the documented point.
std::optional<PreviewObject> makeLineObject(const LineInput& in, std::span<const LineSegment> drawn,
                                            UserPrompts& prompts);
std::optional<PreviewObject> makeTriangleObject(std::string name, const std::array<ScreenPoint, 3>& corners,
                                                UserPrompts& prompts);
// cells: the cells switched on (row * columns + column) in the grid customGrid gave the box.
std::optional<PreviewObject> makeCustomObject(std::string name, ScreenPoint topLeft, CustomRecord grid,
                                              UserPrompts& prompts);
// tree: the one "Create Tree" built, or none yet.
std::optional<PreviewObject> makeTreeObject(std::string name, ScreenPoint topLeft,
                                            std::optional<TreeRecord> tree, UserPrompts& prompts);

// A box given by two opposite corners: its top left corner, width and height.
struct Box {
    ScreenPoint topLeft;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Box boxOf(ScreenPoint a, ScreenPoint b);

// Appends a finished object and marks the layout changed.
void addObject(PreviewDocument& doc, PreviewObject object);

} // namespace vxo
