#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Renderer;
struct RawChan;

inline constexpr std::string_view kNutCrackerOpenError = "Unable to Open NutCracker File";
inline constexpr std::string_view kDefaultLevelQuestion =
    "Make Sure Your Default LEVEL Intensity level is Set Properly\r\n\r\nContinue with Process";
inline constexpr std::string_view kAllRgbQuestion =
    "This Operations requires that ALL Viewable channels be of type RGB.\r\n\r\nMake sure you have enough "
    "channels to acquire the whole effect\r\n\r\nContinue with Process";
inline constexpr std::string_view kNotAllRgb = "Not All Viewable Channels are of Type RGB";
inline constexpr std::string_view kStartStopQuestion =
    "Make Sure the Start and Stop (if Required) TICS are on the Time Ruler to define location to Place "
    "Effect "
    "and Width Restriction (if Stop Tic Identified)\r\n\r\nContine?";
inline constexpr std::string_view kStartTicNotSet =
    "Sorry - But Start Time Tic has not been SET - Please try again after it is SET";
inline constexpr std::string_view kMakeQuestion =
    "This Operations requires that ALL Viewable channels be of type RGB.\r\n\r\nMake sure you have set the "
    "Start AND Stop flag on the Audio Ruler since it defines the Bounds to Save the Effect\r\n\r\nContinue "
    "with "
    "Process";
inline constexpr std::string_view kMakeFileError = "ERROR Open File";
inline constexpr std::string_view kDropOverEffects =
    "The Pixel Plane Effect would Cover Effects already on the Channels - Remove them First - Nothing was "
    "Dropped";

// A pixel-plane effect file's values: one line per pixel, one 0xRRGGBB value per cell.
struct PixelPlaneFile {
    std::vector<std::vector<std::uint32_t>> lines;
    std::size_t columns() const { return lines.empty() ? 0 : lines.front().size(); }
};

// Reads a file of the NutCracker folder by its bare name; shows the message and gives
// nothing when the name is too short or the file cannot be read.
std::optional<PixelPlaneFile> readPixelPlaneFile(Session& session, std::string_view name,
                                                 std::string_view openError);

// "Add Pixel Panel Effect" on a pixel-plane row at a cell, from a file of NutCracker.
bool addPixelPanelEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& plane,
                         std::uint32_t cell, std::string_view fileName);

// "Drop Pixel Plane Effect onto RGB Channels": every grid row must be RGB; line k goes to
// row k from the play mark, bounded by the loop-end mark when set. Refused as a whole when any
// of its effects would cover an effect already there.
bool dropPixelPlaneEffect(Session& session, EffectStore& store, Renderer& renderer,
                          const std::vector<GuidKey>& rows, std::string_view fileName);

// "Make Pixel Plane Effect from RGB Channels": writes the rows' colours between the marks.
bool makePixelPlaneEffect(Session& session, const std::vector<GuidKey>& rows, std::string_view fileName);

} // namespace vxo
