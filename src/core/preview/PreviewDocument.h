#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace vxo {

inline constexpr std::string_view kPreviewExtension = ".vxoPreView";
inline constexpr std::string_view kPreviewFolderName = "Library";

inline constexpr std::uint32_t kMinPreviewWidth = 680;
inline constexpr std::uint32_t kMaxPreviewWidth = 2500;
inline constexpr std::uint32_t kMinPreviewHeight = 420;
inline constexpr std::uint32_t kMaxPreviewHeight = 2000;
inline constexpr std::int32_t kMaxPreviewBrightness = 200;
inline constexpr std::uint32_t kDefaultLightSize = 4;
inline constexpr std::size_t kMaxLineSegments = 24;

// A screen position (or one relative to an object's origin).
struct ScreenPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const ScreenPoint&) const = default;
};

// Where a light's levels come from: a universe and start channel, with merged extras.
struct ChannelAssignment {
    std::uint16_t universe = 0;     // Univ
    std::uint16_t startChannel = 0; // StartChan
    std::vector<std::uint16_t> mergedUniverses;
    std::vector<std::uint16_t> mergedChannels;
    bool operator==(const ChannelAssignment&) const = default;
};

struct LightPosition {
    std::int32_t x = 0; // relative to the object's origin
    std::int32_t y = 0;
    std::uint32_t segment = 0;
    std::uint32_t step = 0;
    bool operator==(const LightPosition&) const = default;
};

struct LineSegment {
    ScreenPoint start;
    ScreenPoint end;
    bool joined = false; // starts where the previous segment ended
    std::uint32_t length = 0;
    std::uint32_t lights = 0;
    bool operator==(const LineSegment&) const = default;
};

enum class StringKind : std::uint32_t { Pixels = 0, Normal = 1 };

// A line string, also each string of a tree.
struct LineRecord {
    std::uint32_t totalLength = 0; // NumberScreenPixels
    std::uint32_t joints = 0;      // NumCommon
    StringKind kind = StringKind::Pixels;
    std::uint32_t pixelCount = 0;
    std::uint16_t multipleChannelsMakeColour = 0;
    std::uint16_t channelsPerLight = 1;
    ChannelAssignment channels;
    std::vector<LineSegment> segments;
    std::vector<LightPosition> lights;
    bool operator==(const LineRecord&) const = default;
};

struct TriangleRecord {
    std::array<LightPosition, 3> corners{}; // relative to the origin, the first corner
    ChannelAssignment channels;
    bool operator==(const TriangleRecord&) const = default;
};

struct CustomRecord {
    std::uint32_t columns = 0;               // XSizeBox
    std::uint32_t rows = 0;                  // YSizeBox
    std::vector<std::uint8_t> cells;         // row * columns + column; 1 = a light
    std::vector<ChannelAssignment> channels; // one per cell
    bool operator==(const CustomRecord&) const = default;
};

struct TreeRecord {
    std::uint32_t width = 0;         // XSizeBox, screen pixels
    std::uint32_t height = 0;        // YSizeBox
    std::vector<LineRecord> strings; // NumDisplayLines of them
    bool operator==(const TreeRecord&) const = default;
};

enum class PreviewObjectKind : std::uint32_t { Line = 0, Triangle = 1, Custom = 2, Tree = 3 };

struct PreviewObject {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t originX = 0;
    std::uint32_t originY = 0;
    std::variant<LineRecord, TriangleRecord, CustomRecord, TreeRecord> data;

    PreviewObjectKind kind() const { return static_cast<PreviewObjectKind>(data.index()); }
    bool operator==(const PreviewObject& o) const {
        return name == o.name && originX == o.originX && originY == o.originY && data == o.data;
    }
};

std::string_view kindName(PreviewObjectKind kind); // "line", "triangle", "custom", "tree"

// A layout of lights over a photograph, as the tool bar edits it.
struct PreviewDocument {
    std::filesystem::path file;
    bool isNew = false;
    std::uint32_t version = 1;
    std::uint32_t width = 640;
    std::uint32_t height = 480;
    std::string background;
    std::int32_t brightness = 0;
    bool locked = false;
    std::uint32_t lightSize = kDefaultLightSize;
    bool changed = false;
    // Loading stopped at a bad object: saving would lose what came after it.
    bool loadedInPart = false;
    std::vector<PreviewObject> objects;
};

// Each light of an object in screen pixels, in placement order (triangle: its corners).
std::vector<ScreenPoint> screenLights(const PreviewObject& object, std::uint32_t lightSize);

} // namespace vxo
