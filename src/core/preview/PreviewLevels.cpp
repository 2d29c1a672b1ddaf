/*
 * Builds shareable snapshots of the channels a preview shows. buildPreviewLevels picks the
 * channels that have preview points, are marked for preview, can carry strokes and match the
 * image. It orders them by display order and copies their data. withPreviewChannels refreshes
 * chosen channels of an existing snapshot from the table.
 */
#include "preview/PreviewLevels.h"

#include <algorithm>
#include <unordered_set>

namespace vxo {

namespace {

PreviewChannel previewChannel(const RawChan& c) {
    PreviewChannel p;
    p.key = c.key;
    p.colour = c.color;
    p.rgb = c.h_RGB != 0;
    p.strokes = strokesOf(c);
    // Levels go behind a shared pointer to a const vector; colours are copied only for RGB
    // channels.
    p.levels = std::make_shared<const std::vector<float>>(c.levels);
    if (p.rgb)
        p.colours = std::make_shared<const std::vector<std::uint32_t>>(c.colors);
    return p;
}

bool previewed(const RawChan& c, int image) {
    // A negative image accepts matching channels of every image.
    return c.h_NumPreviewPoints > 0 && c.preview && canCarryStrokes(c) &&
           (image < 0 || channelImage(c) == image);
}

} // namespace

std::size_t PreviewLevels::strokeCount() const {
    std::size_t n = 0;
    for (const auto& c : channels)
        n += c.strokes.size();
    return n;
}

std::shared_ptr<const PreviewLevels> buildPreviewLevels(const ChannelTable& channels, int image) {
    std::vector<const RawChan*> shown;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (previewed(channels[i], image))
            shown.push_back(&channels[i]);
    // The stable sort keeps table order among channels with equal display order.
    std::stable_sort(shown.begin(), shown.end(),
                     [](const RawChan* a, const RawChan* b) { return a->displayOrder < b->displayOrder; });
    auto out = std::make_shared<PreviewLevels>();
    out->image = image;
    out->channels.reserve(shown.size());
    for (const RawChan* c : shown)
        out->channels.push_back(previewChannel(*c));
    return out;
}

std::shared_ptr<const PreviewLevels> withPreviewChannels(const PreviewLevels& levels,
                                                         const ChannelTable& channels,
                                                         std::span<const GuidKey> keys) {
    // Only channels already in the snapshot are rebuilt. A key not in it is not added, a key no
    // longer in the table leaves the old entry, and duplicate keys count once.
    const std::unordered_set<GuidKey> wanted(keys.begin(), keys.end());
    auto out = std::make_shared<PreviewLevels>(levels);
    for (PreviewChannel& p : out->channels)
        if (wanted.contains(p.key))
            if (const RawChan* c = channels.findByKey(p.key))
                p = previewChannel(*c);
    return out;
}

} // namespace vxo
