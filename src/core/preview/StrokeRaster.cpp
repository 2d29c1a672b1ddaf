#include "preview/StrokeRaster.h"

#include <algorithm>
#include <cmath>

namespace vxo {

namespace {

// The whole number a pixel-centre bound rounds to, kept far inside int for strokes read from
// a damaged file.
int pixelBound(double v) {
    return static_cast<int>(std::ceil(std::clamp(v, -1e9, 1e9) - 0.5));
}

} // namespace

void fillStroke(PixelRows& rows, const Stroke& s, std::uint32_t pixel) {
    if (!rows.pixels || rows.width <= 0 || rows.height <= 0)
        return;
    const double half = std::max<double>(s.width, 1.0) / 2.0;
    const double x1 = s.from.x + 0.5, y1 = s.from.y + 0.5, x2 = s.to.x + 0.5, y2 = s.to.y + 0.5;
    double dx = x2 - x1, dy = y2 - y1;
    const double len = std::hypot(dx, dy);
    if (len > 0) {
        dx /= len;
        dy /= len;
    } else {
        dx = 1;
        dy = 0;
    }
    // Along (dx, dy) by half the width past each end; across by half the width.
    const double ax = dx * half, ay = dy * half, nx = -dy * half, ny = dx * half;
    const double px[4] = {x1 - ax + nx, x2 + ax + nx, x2 + ax - nx, x1 - ax - nx};
    const double py[4] = {y1 - ay + ny, y2 + ay + ny, y2 + ay - ny, y1 - ay - ny};
    const double top = std::min({py[0], py[1], py[2], py[3]});
    const double bottom = std::max({py[0], py[1], py[2], py[3]});
    const int rowFirst = std::max(0, pixelBound(top));
    const int rowLast = std::min(rows.height - 1, pixelBound(bottom) - 1);
    for (int y = rowFirst; y <= rowLast; ++y) {
        const double yc = y + 0.5;
        double left = 1e18, right = -1e18;
        for (int e = 0; e < 4; ++e) {
            const int f = (e + 1) % 4;
            const double ya = py[e], yb = py[f];
            if ((yc < ya) == (yc < yb))
                continue; // the edge does not cross this row's centre line
            const double x = px[e] + (yc - ya) * (px[f] - px[e]) / (yb - ya);
            left = std::min(left, x);
            right = std::max(right, x);
        }
        if (left > right)
            continue;
        const int first = std::max(0, pixelBound(left));
        const int last = std::min(rows.width - 1, pixelBound(right) - 1);
        if (first > last)
            continue;
        std::uint32_t* row = rows.pixels + y * rows.stride;
        std::fill(row + first, row + last + 1, pixel);
    }
}

} // namespace vxo
