#pragma once

#include "model/ChannelTable.h"
#include "preview/ChannelVectors.h"

#include <memory>
#include <span>
#include <vector>

namespace vxo {

// One previewed channel as published: its strokes and its level and colour arrays, owned and
// never changed once published. Painting reads this, never the arrays the editor renders.
struct PreviewChannel {
    GuidKey key = 0;
    std::uint32_t colour = 0xFFFFFF; // the channel's colour (single-colour channels)
    bool rgb = false;
    std::vector<Stroke> strokes;
    std::shared_ptr<const std::vector<float>> levels;
    std::shared_ptr<const std::vector<std::uint32_t>> colours; // RGB channels: per cell

    // The colour its strokes are drawn in at a cell (black past the last cell).
    std::uint32_t colourAt(std::uint32_t cell) const {
        if (!levels || cell >= levels->size())
            return 0;
        const std::uint32_t c = rgb && colours && cell < colours->size() ? (*colours)[cell] : colour;
        return strokeColour((*levels)[cell], c);
    }
};

// The channels a preview paints, in display order: every channel with strokes on the image
// (all of them for image -1) that can carry strokes.
struct PreviewLevels {
    int image = -1;
    std::vector<PreviewChannel> channels;
    std::size_t strokeCount() const;
};

std::shared_ptr<const PreviewLevels> buildPreviewLevels(const ChannelTable& channels, int image);
// A copy with the listed channels taken again from their arrays; the others shared.
std::shared_ptr<const PreviewLevels>
withPreviewChannels(const PreviewLevels& levels, const ChannelTable& channels, std::span<const GuidKey> keys);

} // namespace vxo
