#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

class ChannelTable;
struct RawChan;
struct MyDocument;

// One pixel column of the waveform: a line up from the middle and one down.
struct WaveColumn {
    int x = 0;
    int up = 0;
    int down = 0;
};

struct WaveView {
    std::uint32_t firstCell = 0;
    int cellWidth = 20; // pixels per cell
    int width = 0;      // pane pixels
    int height = 0;
    std::uint16_t gridCode = 2;
    std::int16_t scale = 0; // the sequence's largest sample magnitude; 0 draws as 32767
    bool operator==(const WaveView&) const = default;
};

// For each visible cell and each pixel column in it: 100 frames from that column's share of the
// cell; the largest and the most negative left samples scaled to half the height.
std::vector<WaveColumn> waveformColumns(const std::filesystem::path& pcm, const WaveView& view);

// Where the red play-position line goes for a song position, and whether the grid must page right.
struct PlayMark {
    std::optional<int> x; // pixel column, when the cell is visible
    bool pageRight = false;
};
PlayMark playMarkFor(std::uint64_t songPosition, const WaveView& view);

// Channels offered by "Select Beat Track Channel": single channels in use, not RGB, not
// segment channels and without the special flags.
struct BeatTrackChoice {
    std::string name;
    std::uint64_t key = 0;
};
std::vector<BeatTrackChoice> beatTrackChoices(const ChannelTable& channels);
bool beatTrackEligible(const RawChan& channel);

} // namespace vxo
