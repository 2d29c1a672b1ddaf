#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kCurveXmlError =
    "Unable to Open Dimming Curve File - Maybe Bad XML content - Error %d";
inline constexpr std::string_view kNotACurveFile = "Does Not Appear to be a VXO Dimming Curve File";
inline constexpr std::string_view kCurveCreateError = "Error Opening Dimming Curve File";
inline constexpr std::string_view kCurveWriteError = "Error Saving Dimming Curve Data";
inline constexpr std::string_view kRgbOpenError = "Open Error";
inline constexpr std::string_view kRgbLineError = "Error obtaining RGBDC Line";
inline constexpr std::string_view kRgbTokenError = "Error obtaining RGBDC Token";
inline constexpr std::string_view kRgbSaveError = "Unable to Save";

// A level byte (index) to the byte sent to the controller.
using CurveTable = std::array<std::uint8_t, 256>;
CurveTable identityCurve();

// One point of a single curve: sequence value to controller value.
struct CurvePoint {
    std::uint8_t sequence = 0;
    std::uint8_t controller = 0;
    bool operator==(const CurvePoint&) const = default;
};

struct CurveRead {
    std::vector<CurvePoint> points; // in file order
    std::size_t skipped = 0;        // entries unreadable or outside 0..255
};

// Reads a ".vxoDC" file. The error is the message to show (the XML one with the parser's
// error number filled in).
std::expected<CurveRead, std::string> readCurveFile(const std::filesystem::path& file);

// Writes a ".vxoDC" file, one line per sequence value that has a point, in place or not at
// all. The error is the message to show.
std::expected<void, std::string> writeCurveFile(const std::filesystem::path& file,
                                                const std::array<std::optional<std::uint8_t>, 256>& points);

// The table a curve file gives: the identity overwritten by the file's points, later points
// winning.
CurveTable tableOf(const CurveRead& read);

// An RGB curve: per colour (red, green, blue) whether it is linear and its curve file name
// (a ".vxoDC" file inside DimmingCurves).
struct RgbCurve {
    std::array<bool, 3> linear{true, true, true};
    std::array<std::string, 3> names;
    bool operator==(const RgbCurve&) const = default;
};

// The ".vxoRGBDC" text: "RGBDC", then per colour its letter, the linear number and the
// curve's path inside the data folder's DimmingCurves folder.
std::string rgbCurveText(const RgbCurve& curve, const std::filesystem::path& dataFolder);
// Reads it back. A colour line's path is the rest of the line (it may hold blanks); its last
// component, after '/' or '\', is the curve's name. The error is the message to show.
std::expected<RgbCurve, std::string> readRgbCurveFile(const std::filesystem::path& file);
std::expected<RgbCurve, std::string> parseRgbCurve(std::string_view text);
std::expected<void, std::string> writeRgbCurveFile(const std::filesystem::path& file, const RgbCurve& curve,
                                                   const std::filesystem::path& dataFolder);

} // namespace vxo
