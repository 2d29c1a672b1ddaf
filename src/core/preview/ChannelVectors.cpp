/*
 * Edits and reads the preview strokes stored on raw channels. It adds, removes and lists them, and
 * ties each channel to one of ten preview image slots. It shifts and rescales all stroke points
 * when the view changes, and supplies the colour, scale and range checks the preview dialog uses.
 * A channel's strokes live in its preview block, where only the first h_NumPreviewPoints entries
 * count, and h_WhichPreviewBitMapFile names the image slot, with kNoPreviewImage meaning none.
 * Coordinate maths goes through floorDiv so that negative offsets round down rather than toward
 * zero.
 */
#include "preview/ChannelVectors.h"

#include "preview/LightPlacement.h"

#include <algorithm>
#include <cmath>

namespace vxo {

// Each piece ends exactly where the next one starts. From (0,0) to (10,0) over 3 channels, the cut
// points are x 0, 3, 6 and 10.
std::vector<Stroke> splitStroke(const Stroke& s, std::uint32_t channels) {
    std::vector<Stroke> out;
    if (channels == 0)
        return out;
    const std::int64_t n = channels;
    const std::int64_t dx = static_cast<std::int64_t>(s.to.x) - s.from.x;
    const std::int64_t dy = static_cast<std::int64_t>(s.to.y) - s.from.y;
    // floorDiv on i times the offset makes at(n) land exactly on the stroke's end, and a leftward
    // stroke rounds toward the smaller coordinate, just as a rightward one does.
    auto at = [&](std::int64_t i) {
        return ScreenPoint{static_cast<std::int32_t>(s.from.x + floorDiv(i * dx, n)),
                           static_cast<std::int32_t>(s.from.y + floorDiv(i * dy, n))};
    };
    for (std::int64_t i = 0; i < n; ++i)
        out.push_back({at(i), at(i + 1), s.width});
    return out;
}

std::uint8_t channelImage(const RawChan& c) {
    if (c.h_WhichPreviewBitMapFile == kNoPreviewImage && c.h_NumPreviewPoints > 0)
        return 0;
    return c.h_WhichPreviewBitMapFile;
}

bool canCarryStrokes(const RawChan& c) {
    return c.h_SegmentChannel == 0 && c.h_SpecialChannel == 0 && c.h_LightingSegment == 0;
}

bool addStroke(RawChan& c, const Stroke& s, int currentImage) {
    if (!canCarryStrokes(c) || c.h_NumPreviewPoints >= PreviewStrokes::kMaxPoints)
        return false;
    const std::uint8_t image = channelImage(c);
    // With currentImage -1 any channel is accepted. Otherwise a channel already tied to a
    // different image is refused, while one with no image joins the current image.
    if (currentImage >= 0 && image != kNoPreviewImage && image != currentImage)
        return false;
    // The stroke block is created on first use and reused for later strokes.
    if (!c.preview)
        c.preview = std::make_unique<PreviewStrokes>();
    // The count doubles as the next free entry; the check above keeps it below kMaxPoints.
    const std::size_t i = c.h_NumPreviewPoints;
    c.preview->h_MoveTo[i] = {s.from.x, s.from.y};
    c.preview->h_LineTo[i] = {s.to.x, s.to.y};
    c.preview->h_PenWidth[i] = s.width;
    ++c.h_NumPreviewPoints;
    if (currentImage >= 0)
        c.h_WhichPreviewBitMapFile = static_cast<std::uint8_t>(currentImage);
    return true;
}

void removeStrokes(RawChan& c, bool lastOnly) {
    // Only the count shrinks, and the point data stays in the block. With a single stroke left,
    // lastOnly falls through to the full clear, so the image link is dropped too.
    if (lastOnly && c.h_NumPreviewPoints > 1) {
        --c.h_NumPreviewPoints;
        return;
    }
    c.h_NumPreviewPoints = 0;
    c.h_WhichPreviewBitMapFile = kNoPreviewImage;
}

// Returns false only for an index past the slot count; an already empty slot is still cleared and
// still returns true.
bool deleteImage(MyDocument& doc, ChannelTable& channels, std::size_t index) {
    if (index >= kMaxPreviewImages)
        return false;
    doc.BitMapForPreviewFileName[index].clear();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        // Goes through channelImage, so channels that have strokes but no image (read as 0) are
        // cleared along with slot 0.
        if (c.h_NumPreviewPoints > 0 && channelImage(c) == index)
            removeStrokes(c, false);
    }
    return true;
}

std::optional<std::size_t> addImage(MyDocument& doc, std::string path) {
    for (std::size_t i = 0; i < kMaxPreviewImages; ++i) {
        if (doc.BitMapForPreviewFileName[i].empty()) {
            doc.BitMapForPreviewFileName[i] = std::move(path);
            return i;
        }
    }
    return std::nullopt;
}

std::vector<Stroke> strokesOf(const RawChan& c) {
    std::vector<Stroke> out;
    if (!c.preview)
        return out;
    // Reads at most kMaxPoints entries, even when the stored count is larger.
    const std::size_t n = std::min<std::size_t>(c.h_NumPreviewPoints, PreviewStrokes::kMaxPoints);
    for (std::size_t i = 0; i < n; ++i)
        out.push_back({{c.preview->h_MoveTo[i].x, c.preview->h_MoveTo[i].y},
                       {c.preview->h_LineTo[i].x, c.preview->h_LineTo[i].y},
                       c.preview->h_PenWidth[i]});
    return out;
}

namespace {

// Calls f on both ends of every stroke in use on every channel. Returns whether any channel had
// strokes at all.
template <typename F> bool forEachStrokePoint(ChannelTable& channels, F&& f) {
    bool any = false;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        RawChan& c = channels[i];
        if (!c.preview || c.h_NumPreviewPoints == 0)
            continue;
        any = true;
        const std::size_t n = std::min<std::size_t>(c.h_NumPreviewPoints, PreviewStrokes::kMaxPoints);
        for (std::size_t k = 0; k < n; ++k) {
            f(c.preview->h_MoveTo[k]);
            f(c.preview->h_LineTo[k]);
        }
    }
    return any;
}

} // namespace

bool moveStrokes(ChannelTable& channels, std::int32_t dx, std::int32_t dy) {
    return forEachStrokePoint(channels, [&](PreviewPoint& p) {
        p.x += dx;
        p.y += dy;
    });
}

bool needsRescale(std::uint32_t storedW, std::uint32_t storedH, std::uint32_t viewW, std::uint32_t viewH) {
    if (storedW == 0 || storedH == 0 || viewW == 0 || viewH == 0)
        return false;
    const auto beyond = [](std::uint32_t stored, std::uint32_t now) {
        // The slack is truncated to a whole number. A stored width of 1000 gives 30, so a view of
        // 1030 keeps the strokes while 1031 triggers a rescale.
        const std::uint32_t slack = static_cast<std::uint32_t>(0.03 * stored);
        const std::uint32_t diff = stored > now ? stored - now : now - stored;
        return diff > slack;
    };
    return beyond(storedW, viewW) || beyond(storedH, viewH);
}

ScreenPoint rescalePoint(ScreenPoint p, std::uint32_t storedW, std::uint32_t storedH, std::uint32_t viewW,
                         std::uint32_t viewH) {
    if (storedW == 0 || storedH == 0)
        return p;
    // Each coordinate is scaled by view over stored using 64-bit products and rounded down. x 500
    // on a stored width of 1000 becomes 400 in an 800-wide view.
    return {static_cast<std::int32_t>(floorDiv(static_cast<std::int64_t>(p.x) * viewW, storedW)),
            static_cast<std::int32_t>(floorDiv(static_cast<std::int64_t>(p.y) * viewH, storedH))};
}

bool fitStrokesToView(MyDocument& doc, ChannelTable& channels, std::uint32_t viewW, std::uint32_t viewH) {
    const auto clampU16 = [](std::uint32_t v) {
        return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
    };
    // A reversed or empty stored rectangle reads as size 0.
    const std::uint32_t storedW = doc.MyPreviewScreenSizeBRX > doc.MyPreviewScreenSizeTLX
                                      ? doc.MyPreviewScreenSizeBRX - doc.MyPreviewScreenSizeTLX
                                      : 0;
    const std::uint32_t storedH = doc.MyPreviewScreenSizeBRY > doc.MyPreviewScreenSizeTLY
                                      ? doc.MyPreviewScreenSizeBRY - doc.MyPreviewScreenSizeTLY
                                      : 0;
    auto store = [&] {
        doc.MyPreviewScreenSizeTLX = 0;
        doc.MyPreviewScreenSizeTLY = 0;
        doc.MyPreviewScreenSizeBRX = clampU16(viewW);
        doc.MyPreviewScreenSizeBRY = clampU16(viewH);
    };
    // With nothing stored, the view is recorded without touching the strokes, so later calls
    // compare against it.
    if (storedW == 0 || storedH == 0) {
        if (viewW > 0 && viewH > 0)
            store();
        return false;
    }
    if (!needsRescale(storedW, storedH, viewW, viewH))
        return false;
    forEachStrokePoint(channels, [&](PreviewPoint& p) {
        const ScreenPoint r = rescalePoint({p.x, p.y}, storedW, storedH, viewW, viewH);
        p = {r.x, r.y};
    });
    // The stored rectangle becomes the view, anchored at 0,0, with its sides clamped to 16 bits.
    store();
    return true;
}

// For example, level 50 on 0x00FF8040 gives 0x007F4020, since each byte is halved and rounded
// down.
std::uint32_t strokeColour(float level, std::uint32_t colour) {
    if (level == 100.0f)
        return colour & 0xFFFFFF;
    // The negated comparison sends NaN to black as well as levels below 1.
    if (!(level >= 1.0f))
        return 0;
    const double l = std::min(level, 100.0f);
    std::uint32_t out = 0;
    for (unsigned shift : {0u, 8u, 16u}) {
        const auto c = static_cast<std::uint32_t>(std::floor(((colour >> shift) & 0xFF) * l / 100.0));
        out |= std::min<std::uint32_t>(c, 255) << shift;
    }
    return out;
}

std::optional<std::uint32_t> wholePercentScale(std::uint32_t view, std::uint32_t image) {
    if (view == 0 || image == 0)
        return std::nullopt;
    // The 64-bit product keeps 100 times the view from wrapping. A view of 800 on an image of 1000
    // gives 80.
    return static_cast<std::uint32_t>(std::uint64_t{100} * view / image);
}

} // namespace vxo

namespace vxo {

std::optional<std::string_view> multiChannelProblem(std::optional<std::size_t> start,
                                                    std::optional<std::size_t> end) {
    // The checks run in order, so equal positions are reported before the order of start and end
    // is checked.
    if (!start || !end)
        return kStartEndNotSelected;
    if (*start == *end)
        return kStartEndSame;
    if (*start > *end)
        return kStartAfterEnd;
    return std::nullopt;
}

} // namespace vxo
