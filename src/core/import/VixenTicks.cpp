/*
 * Turns one channel's tick bytes into planned effects in a single left-to-right scan. Dark ticks
 * are skipped, runs of one value become Levels, and strictly monotone runs become ramps. Anything
 * else becomes a one-cell Level. Two lambdas append to the shared output vector, and each branch
 * moves the index past the cells it covered.
 */
#include "import/VixenTicks.h"

#include <limits>

namespace vxo {

namespace {
// Longest effect in cells, the largest 16-bit value. Both run scans stop here, so a longer run is
// split into effects that follow each other.
constexpr std::size_t kLongest = std::numeric_limits<std::uint16_t>::max();
}

float vixenPercent(std::uint8_t value) {
    // 255 gives 100 and 0 gives 0; 128 gives about 50.2.
    return static_cast<float>(value) / 255.0f * 100.0f;
}

std::vector<PlannedEffect> vixenTicksToEffects(std::span<const std::uint8_t> v) {
    std::vector<PlannedEffect> out;
    const std::size_t n = v.size();
    auto level = [&](std::size_t first, std::size_t count, std::uint8_t value) {
        out.push_back(plannedLevel(static_cast<std::int64_t>(first), static_cast<std::int64_t>(count),
                                   vixenPercent(value)));
    };
    auto ramp = [&](std::size_t first, std::size_t last, float from, std::uint8_t to) {
        out.push_back(plannedRamp(static_cast<std::int64_t>(first),
                                  static_cast<std::int64_t>(last - first + 1), from, vixenPercent(to)));
    };
    // The last index of the strictly rising (or falling) run from i, no further than a record
    // reaches from first.
    auto runEnd = [&](std::size_t i, std::size_t first, bool rising) {
        std::size_t t = i;
        while (t + 1 < n && t + 1 - first < kLongest && (rising ? v[t + 1] > v[t] : v[t + 1] < v[t]))
            ++t;
        return t;
    };
    auto monotone = [&](std::size_t j) {
        return (v[j] < v[j + 1] && v[j + 1] < v[j + 2]) || (v[j] > v[j + 1] && v[j + 1] > v[j + 2]);
    };

    std::size_t i = 0;
    while (i < n) {
        if (v[i] == 0) {
            ++i;
            continue;
        }
        if (i + 1 == n) {
            level(i, 1, v[i]);
            break;
        }
        if (v[i + 1] == v[i]) {
            std::size_t j = i + 1;
            while (j + 1 < n && v[j + 1] == v[i] && j + 1 - i < kLongest)
                ++j;
            // True only when the scan stopped at kLongest. The run then goes on in the next
            // effect, and no hand-off to a ramp is tried.
            const bool runGoesOn = j + 1 < n && v[j + 1] == v[i];
            // Example 50,50,60,70,80: the run covers cells 0..1 and monotone(1) sees 50<60<70. A
            // one-cell Level covers cell 0, and the ramp from cell 1 reaches 80 at cell 4.
            if (!runGoesOn && j + 3 < n && monotone(j)) {
                level(i, j - i, v[i]); // the run's last cell starts the ramp that follows
                i = j;
            } else {
                level(i, j - i + 1, v[i]);
                i = j + 1;
            }
            continue;
        }
        // After a dark tick, two rising values are enough: 0,40,80,x ramps from cell 0 at 0
        // percent, so the dark cell is covered too.
        if (i >= 1 && v[i - 1] == 0 && i + 2 < n && v[i + 1] > v[i]) {
            const std::size_t t = runEnd(i, i - 1, true);
            ramp(i - 1, t, 0.0f, v[t]);
            i = t + 1;
        } else if (i + 3 < n && v[i] < v[i + 1] && v[i + 1] < v[i + 2]) {
            const std::size_t t = runEnd(i, i, true);
            ramp(i, t, vixenPercent(v[i]), v[t]);
            i = t + 1;
        } else if (i + 3 < n && v[i] > v[i + 1] && v[i + 1] > v[i + 2]) {
            const std::size_t b = runEnd(i, i, false);
            ramp(i, b, vixenPercent(v[i]), v[b]);
            i = b + 1;
        } else {
            level(i, 1, v[i]);
            ++i;
        }
    }
    return out;
}

} // namespace vxo
