/*
 * Turns a PCM file into per-pixel peak columns for the waveform pane, finds where the
 * play-position line falls, and lists the channels offered as beat tracks. The first two functions
 * share WaveView: framesPerCell(gridCode) gives frames per cell, and firstCell with cellWidth maps
 * cells to pixel columns.
 */
#include "audio/Waveform.h"

#include "audio/PcmFile.h"
#include "model/ChannelTable.h"

#include <algorithm>
#include <cmath>

namespace vxo {

std::vector<WaveColumn> waveformColumns(const std::filesystem::path& pcm, const WaveView& view) {
    std::vector<WaveColumn> out;
    auto reader = PcmReader::open(pcm);
    if (!reader || view.cellWidth <= 0 || view.height <= 0)
        return out;
    // A zero scale draws against 32767, and a negative scale is used by its magnitude.
    const double scale = view.scale == 0 ? 32767.0 : std::abs(double(view.scale));
    // Height 100 gives half 49, so a column stays one pixel inside each edge.
    const int half = view.height / 2 - 1;
    const double perCell = framesPerCell(view.gridCode);
    // Rounded up, so a partial last cell is drawn: width 105 with cellWidth 20 gives 6 cells, and
    // the break below stops at pixel 105.
    const int cells = (view.width + view.cellWidth - 1) / view.cellWidth;
    // Samples come in interleaved pairs, and only the even slots are measured below.
    std::vector<std::int16_t> frames(200);
    for (int c = 0; c < cells; ++c) {
        const double cellStart = (view.firstCell + c) * perCell;
        for (int px = 0; px < view.cellWidth; ++px) {
            const int x = c * view.cellWidth + px;
            if (x >= view.width)
                break;
            // Each pixel starts its share of the cell: with 1000 frames per cell and cellWidth 20,
            // pixel 3 starts 150 frames into the cell.
            const auto at = static_cast<std::uint64_t>(cellStart + px * perCell / view.cellWidth);
            // A failed seek or an empty read ends the drawing and keeps the columns already made.
            if (!reader->seekFrame(at))
                return out;
            const std::size_t got = reader->read(frames);
            if (got == 0)
                return out;
            // Both start at 0, so up and down are never negative even when every sample has the
            // same sign.
            int hi = 0, lo = 0;
            for (std::size_t i = 0; i < got; ++i) {
                hi = std::max<int>(hi, frames[2 * i]);
                lo = std::min<int>(lo, frames[2 * i]);
            }
            WaveColumn col;
            col.x = x;
            col.up = std::min(half, static_cast<int>(half * hi / scale));
            col.down = std::min(half, static_cast<int>(half * -lo / scale));
            out.push_back(col);
        }
    }
    return out;
}

PlayMark playMarkFor(std::uint64_t songPosition, const WaveView& view) {
    PlayMark m;
    const double perCell = framesPerCell(view.gridCode);
    // A quarter cell is added, so the mark moves to the next cell once a position is three
    // quarters through it: with 100 frames per cell, position 75 gives cell 1.
    const auto cell = static_cast<std::uint64_t>((songPosition + perCell / 4) / perCell);
    // Only whole cells count here, unlike the rounded-up count in waveformColumns.
    const int visibleCells = view.cellWidth > 0 ? view.width / view.cellWidth : 0;
    // A position left of the view gets no mark and no page turn.
    if (cell < view.firstCell)
        return m;
    if (cell >= view.firstCell + static_cast<std::uint64_t>(visibleCells)) {
        m.pageRight = true;
        return m;
    }
    m.x = static_cast<int>(cell - view.firstCell) * view.cellWidth;
    return m;
}

bool beatTrackEligible(const RawChan& c) {
    return c.active && c.h_RGB == 0 && c.h_SegmentChannel == 0 && c.h_SpecialChannel == 0 &&
           c.h_LightingSegment == 0 && c.pixelPlane == 0;
}

std::vector<BeatTrackChoice> beatTrackChoices(const ChannelTable& channels) {
    std::vector<BeatTrackChoice> out;
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (beatTrackEligible(channels[i]))
            out.push_back({channels[i].name, channels[i].key});
    return out;
}

} // namespace vxo
