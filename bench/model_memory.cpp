// Resident memory of a large sequence's channel table, in bytes per channel-cell, against the
// level and colour arrays alone (the floor: 8 bytes per RGB channel-cell).
#include "model/ChannelTable.h"

#include <cstdio>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace {

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

constexpr std::uint32_t kChannels = 5000;
constexpr std::uint32_t kCells = 12000;
constexpr std::uint32_t kEffectEvery = 20;

} // namespace

int main() {
    const double channelCells = double(kChannels) * kCells;

    // Baseline: just the dense level and colour arrays, touched so they are resident.
    long before = residentBytes();
    {
        std::vector<std::vector<float>> levels(kChannels, std::vector<float>(kCells, 0.0f));
        std::vector<std::vector<std::uint32_t>> colors(kChannels, std::vector<std::uint32_t>(kCells, 0u));
        for (auto& l : levels)
            l[kCells - 1] = 1.0f;
        const long baseline = residentBytes() - before;
        std::printf("baseline (levels + colours): %.2f bytes per channel-cell\n", baseline / channelCells);
    }

    before = residentBytes();
    vxo::ChannelTable table;
    vxo::GuidKey key = 1'000'000;
    for (std::uint32_t c = 0; c < kChannels; ++c) {
        vxo::ChannelSpec spec;
        spec.key = c + 1;
        spec.name = "Channel " + std::to_string(c);
        spec.rgb = 1;
        vxo::RawChan& ch = **table.add(spec, kCells);
        // The sequence file's reader knows each channel's count and makes exact room, as here.
        ch.ChanEffects.reserve((kCells - c % kEffectEvery + kEffectEvery - 1) / kEffectEvery);
        for (std::uint32_t cell = c % kEffectEvery; cell < kCells; cell += kEffectEvery)
            ch.ChanEffects.set(cell, ++key);
    }
    const long model = residentBytes() - before;
    const double perCell = model / channelCells;
    std::printf(
        "channel table (%u RGB channels x %u cells, one effect per %u cells): %.2f bytes per channel-cell\n",
        kChannels, kCells, kEffectEvery, perCell);
    std::printf("ratio to levels + colours: %.3f (target: at most 8.5 bytes per channel-cell)\n",
                perCell / 8.0);
    return perCell <= 8.5 ? 0 : 1;
}
