#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

namespace vxo {

// Scales a channel's levels (single colour) or colours (RGB: a non-empty colour array) by a
// lighting channel's levels, cell by cell, wherever the lighting level is 0 or more (below 0:
// no lighting level there). Colour components are truncated after each scaling and kept to
// 0..255, a NaN or infinite product counting as dark; levels may go past 100 (the byte
// arithmetic keeps them in range). The editor's lighting and the compile both scale by this.
inline void scaleByLighting(std::span<float> levels, std::span<std::uint32_t> colors,
                            std::span<const float> lighting) {
    const std::size_t cells = std::min(lighting.size(), levels.size());
    const bool rgb = !colors.empty();
    for (std::size_t i = 0; i < cells; ++i) {
        const float l = lighting[i];
        if (l < 0.0f)
            continue;
        if (!rgb) {
            levels[i] = levels[i] * l / 100.0f;
            continue;
        }
        if (i >= colors.size())
            break;
        std::uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const float v = static_cast<float>((colors[i] >> shift) & 0xFF) * l / 100.0f;
            // NaN fails the comparison: dark, never a float-to-integer conversion out of range.
            const float bounded = v > 0.0f ? std::min(v, 255.0f) : 0.0f;
            out |= static_cast<std::uint32_t>(bounded) << shift;
        }
        colors[i] = out;
    }
}

} // namespace vxo
