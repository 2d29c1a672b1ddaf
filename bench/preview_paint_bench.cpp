// Painting the channel preview for one playback cell: 5,000 strokes of 250 channels over a
// full-HD photograph, each stroke in its channel's colour at the cell, against plain QPainter
// line drawing of the same 5,000 lines with one pen (flat ends, width 7) over the same
// photograph, in the same run.
#include "preview/PreviewLevels.h"
#include "preview/PreviewPainting.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kChannels = 250;
constexpr int kStrokesPerChannel = 20;
constexpr std::uint32_t kCells = 400;

template <typename F> double millisecondsPerCell(F&& paintCell) {
    double best = 1e9;
    for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        for (std::uint32_t cell = 0; cell < kCells; ++cell)
            paintCell(cell);
        best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / kCells);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(0, kWidth - 1), y(0, kHeight - 1), len(-40, 40), width(3, 12);
    std::uniform_real_distribution<float> level(0.0f, 100.0f);

    auto levels = std::make_shared<vxo::PreviewLevels>();
    levels->image = 0;
    std::vector<QLine> plain;
    for (int c = 0; c < kChannels; ++c) {
        vxo::PreviewChannel ch;
        ch.key = static_cast<vxo::GuidKey>(c + 1);
        ch.rgb = c % 2 == 1;
        ch.colour = 0x30C0FF;
        std::vector<float> lv(kCells);
        std::vector<std::uint32_t> colours(ch.rgb ? kCells : 0);
        for (std::uint32_t i = 0; i < kCells; ++i) {
            lv[i] = i % 10 == 0 ? 100.0f : level(rng);
            if (ch.rgb)
                colours[i] = static_cast<std::uint32_t>(rng()) & 0xFFFFFF;
        }
        ch.levels = std::make_shared<const std::vector<float>>(std::move(lv));
        if (ch.rgb)
            ch.colours = std::make_shared<const std::vector<std::uint32_t>>(std::move(colours));
        for (int s = 0; s < kStrokesPerChannel; ++s) {
            const int x1 = x(rng), y1 = y(rng);
            const vxo::Stroke st{
                {x1, y1}, {x1 + len(rng), y1 + len(rng)}, static_cast<std::uint16_t>(width(rng))};
            ch.strokes.push_back(st);
            plain.emplace_back(st.from.x, st.from.y, st.to.x, st.to.y);
        }
        levels->channels.push_back(std::move(ch));
    }
    QImage photo(kWidth, kHeight, QImage::Format_RGB32);
    for (int py = 0; py < kHeight; ++py) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(py));
        for (int px = 0; px < kWidth; ++px)
            line[px] = qRgb(px * 255 / kWidth, py * 255 / kHeight, 90);
    }
    QImage target(kWidth, kHeight, QImage::Format_RGB32);

    // As the preview window does: the photograph copied into the frame, the strokes filled in.
    const double preview = millisecondsPerCell([&](std::uint32_t cell) {
        std::memcpy(target.bits(), photo.constBits(), static_cast<std::size_t>(photo.sizeInBytes()));
        vxo::paintStrokesAtCell(target, *levels, cell);
    });
    const double baseline = millisecondsPerCell([&](std::uint32_t) {
        QPainter p(&target);
        p.drawImage(0, 0, photo);
        QPen pen(QColor(200, 120, 40));
        pen.setWidth(7);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLines(plain.data(), static_cast<int>(plain.size()));
    });
    std::printf("preview paint, %d strokes over %dx%d: %.3f ms per cell (%.1f %% of a 25 ms cell)\n",
                static_cast<int>(levels->strokeCount()), kWidth, kHeight, preview, preview * 100.0 / 25.0);
    std::printf("baseline, the same lines with one pen: %.3f ms per cell\n", baseline);
    std::printf("ratio preview / baseline: %.2f\n", preview / baseline);
    return 0;
}
