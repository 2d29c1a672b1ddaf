#pragma once

#include "channels/DisplayGroups.h" // kNoSelectionMade
#include "model/ChannelTable.h"
#include "model/MyDocument.h"
#include "preview/PreviewDocument.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::uint8_t kNoPreviewImage = 100;
inline constexpr std::size_t kMaxPreviewImages = 10;
inline constexpr std::uint16_t kMinPenSize = 3;
inline constexpr std::uint16_t kMaxPenSize = 12;
inline constexpr std::int32_t kMaxImageBrightness = 255;

inline constexpr std::string_view kResolutionChanged =
    "I have detected a change in your Preview Resolution\r\n\r\n Please wait while we reprocess the Preview "
    "Vectors";

struct Stroke {
    ScreenPoint from;
    ScreenPoint to;
    std::uint16_t width = kMinPenSize;
    bool operator==(const Stroke&) const = default;
};

// A stroke across n channels cut into n equal consecutive pieces, piece i from
// from + i (to - from) / n to from + (i + 1) (to - from) / n, rounded down. None for n = 0.
std::vector<Stroke> splitStroke(const Stroke& stroke, std::uint32_t channels);

// The image a channel's strokes belong to: 100 (none) reads as image 0 once it has strokes.
std::uint8_t channelImage(const RawChan& channel);
// Channels that can carry strokes: not segment channels nor special channels.
bool canCarryStrokes(const RawChan& channel);
// Appends a stroke; refused (false) when the channel cannot carry one, is on another image
// than the current one (-1: all) or is full. The channel then belongs to the current image.
bool addStroke(RawChan& channel, const Stroke& stroke, int currentImage);
// Delete key: the last stroke, or all of them (the channel then has no image).
void removeStrokes(RawChan& channel, bool lastOnly);
// Removes image slot index and the strokes of every channel on it; true when anything changed.
bool deleteImage(MyDocument& doc, ChannelTable& channels, std::size_t index);
// "Add Preview Image": the first empty slot, or none when all ten are taken.
std::optional<std::size_t> addImage(MyDocument& doc, std::string path);

// The strokes of a channel in use, in order.
std::vector<Stroke> strokesOf(const RawChan& channel);

// Moves every coordinate of the strokes in use by (dx, dy); true when any channel has strokes.
bool moveStrokes(ChannelTable& channels, std::int32_t dx, std::int32_t dy);

// Whether a view of this size needs the strokes drawn for the stored size rescaled: a
// difference of more than 3 % (whole part) in width or height. Never for a stored size of 0.
bool needsRescale(std::uint32_t storedW, std::uint32_t storedH, std::uint32_t viewW, std::uint32_t viewH);
ScreenPoint rescalePoint(ScreenPoint p, std::uint32_t storedW, std::uint32_t storedH, std::uint32_t viewW,
                         std::uint32_t viewH);

// Edit-mode painting step 1: stores the view rectangle when none is stored; rescales every
// stroke and stores the new one when the view moved past the threshold. True when rescaled.
bool fitStrokesToView(MyDocument& doc, ChannelTable& channels, std::uint32_t viewW, std::uint32_t viewH);

// The colour a stroke is drawn in at this level (percent) of a 0x00BBGGRR colour: unchanged at
// exactly 100, black below 1, else each component times the level / 100, rounded down.
std::uint32_t strokeColour(float level, std::uint32_t colour);

// The whole-percent scale factor an image of this size is drawn at in a view; none for an
// image or a view of size 0.
std::optional<std::uint32_t> wholePercentScale(std::uint32_t view, std::uint32_t image);
// One colour component brightened (brightness kept to -255..255), kept to 0..255.
inline std::uint8_t brightened(std::uint8_t v, std::int32_t brightness) {
    const std::int32_t b = brightness < -255 ? -255 : brightness > 255 ? 255 : brightness;
    const std::int32_t r = v + b;
    return static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

} // namespace vxo

namespace vxo {

inline constexpr std::string_view kStartEndNotSelected = "Start and End Channels not Selected";
inline constexpr std::string_view kStartEndSame = "Start and End Channels are the SAME";
inline constexpr std::string_view kStartAfterEnd = "Start Greater than End Channel";
inline constexpr std::string_view kDeletePreviewChannel =
    "Are You Sure You Want to Delete This Preview Channel?";
inline constexpr std::string_view kDeleteSingleOrAll =
    "Delete Last Single Vector or All of Them?\n\r\n\rYES = Single,  NO = ALL";
inline constexpr std::string_view kDeleteImageQuestion =
    "This Will Remove BitMapImage AND ALL Associated Channel Vectors\r\n\r\nReally Want to Delete?";
inline constexpr std::string_view kAlignQuestion =
    "We will move the Preview Vectors so as to ReAlign them with the Image\r\n\r\nContinue?";
inline constexpr std::string_view kAlignTipQuestion = "Left Mouse Click on the tip of a Vector that you want "
                                                      "to slide to a new position\r\n\r\nWe will be stuck in "
                                                      "this process until you do!!!\r\n\r\nContinue?";
inline constexpr std::string_view kAlignTargetQuestion =
    "Left Mouse Click on the Image where you want the Vector tip to move to\r\n\r\nContinue?";

// "OK" of "Preview Vector across Multiple Channels" (positions in display order): the message
// refusing it, or none.
std::optional<std::string_view> multiChannelProblem(std::optional<std::size_t> start,
                                                    std::optional<std::size_t> end);

} // namespace vxo
