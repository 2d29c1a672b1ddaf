#pragma once

#include "preview/ChannelVectors.h"

#include <cstddef>
#include <cstdint>

namespace vxo {

// 32-bit pixels in rows (0xAARRGGBB, as Qt's RGB32 images hold them).
struct PixelRows {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t stride = 0; // pixels from one row to the next
};

// A 0x00BBGGRR colour as an opaque 0xFFRRGGBB pixel.
inline std::uint32_t pixelOf(std::uint32_t bgr) {
    return 0xFF000000u | ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

// Fills the stroke as a band of its width with square ends (a width x width square for a
// stroke of no length), every pixel whose centre lies inside, clipped to the rows. Painting
// thousands of strokes a cell this way costs a fraction of QPainter's wide pens.
void fillStroke(PixelRows& rows, const Stroke& stroke, std::uint32_t pixel);

} // namespace vxo
