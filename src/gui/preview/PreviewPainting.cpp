/*
 * Turns preview data into pixels. A background photograph is read, scaled to the view by whole
 * percentages with nearest-neighbour sampling, and brightened. Channel strokes are either filled
 * straight into a frame's pixels at a playback cell or drawn with a painter in edit mode. Layout
 * objects are drawn as red triangles and light squares.
 */
#include "preview/PreviewPainting.h"

#include "preview/ChannelVectors.h"
#include "preview/StrokeRaster.h"

#include <QImageReader>
#include <QPainter>
#include <QPolygon>

namespace vxo {

// wholePercentScale gives one percentage per axis; a failed or zero result yields a null image.
// For example, if px is 200 and the source is 400 wide, w becomes 800 and sx = x*100/200, so each
// source column fills two output columns.
QImage scaledBackground(const QImage& source, QSize view, int brightness) {
    if (source.isNull() || view.isEmpty())
        return {};
    const auto px = wholePercentScale(static_cast<std::uint32_t>(view.width()),
                                      static_cast<std::uint32_t>(source.width()));
    const auto py = wholePercentScale(static_cast<std::uint32_t>(view.height()),
                                      static_cast<std::uint32_t>(source.height()));
    if (!px || !py || *px == 0 || *py == 0)
        return {};
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    QImage out(view, QImage::Format_RGB32);
    out.fill(Qt::black);
    // Only the top left part that both the scaled image and the view cover.
    const int w = std::min<int>(view.width(), static_cast<int>(std::int64_t{image.width()} * *px / 100));
    const int h = std::min<int>(view.height(), static_cast<int>(std::int64_t{image.height()} * *py / 100));
    for (int y = 0; y < h; ++y) {
        // The clamp keeps integer scaling from reading past the last source row or column.
        const int sy = std::min(image.height() - 1, static_cast<int>(std::int64_t{y} * 100 / *py));
        const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(sy));
        auto* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int sx = std::min(image.width() - 1, static_cast<int>(std::int64_t{x} * 100 / *px));
            const QRgb c = src[sx];
            dst[x] = qRgb(brightened(static_cast<std::uint8_t>(qRed(c)), brightness),
                          brightened(static_cast<std::uint8_t>(qGreen(c)), brightness),
                          brightened(static_cast<std::uint8_t>(qBlue(c)), brightness));
        }
    }
    return out;
}

QImage previewBackground(const QString& file, QSize view, int brightness) {
    if (file.isEmpty())
        return {};
    QImageReader reader(file);
    // Auto-transform applies the file's orientation metadata. A failed read gives a null image,
    // which scaledBackground turns into a null result.
    reader.setAutoTransform(true);
    return scaledBackground(reader.read(), view, brightness);
}

void paintStrokesAtCell(QImage& frame, const PreviewLevels& levels, std::uint32_t cell) {
    if (frame.isNull())
        return;
    // Other formats are converted so every pixel is one 32-bit word. The row stride is
    // bytesPerLine/4 because lines may be padded.
    if (frame.format() != QImage::Format_RGB32 && frame.format() != QImage::Format_ARGB32)
        frame = frame.convertToFormat(QImage::Format_RGB32);
    PixelRows rows{reinterpret_cast<std::uint32_t*>(frame.bits()), frame.width(), frame.height(),
                   frame.bytesPerLine() / 4};
    // Channels are filled in list order, so a later channel's strokes cover an earlier one's where
    // they overlap.
    for (const PreviewChannel& c : levels.channels) {
        const std::uint32_t pixel = pixelOf(c.colourAt(cell));
        for (const Stroke& s : c.strokes)
            fillStroke(rows, s, pixel);
    }
}

void paintEditStrokes(QPainter& p, const PreviewLevels& levels, GuidKey selected) {
    QPen pen;
    pen.setCapStyle(Qt::RoundCap);
    for (const PreviewChannel& c : levels.channels) {
        pen.setColor(c.key == selected ? QColor(255, 255, 255) : QColor(150, 150, 150));
        for (const Stroke& s : c.strokes) {
            pen.setWidth(s.width);
            p.setPen(pen);
            p.drawLine(s.from.x, s.from.y, s.to.x, s.to.y);
        }
    }
}

// Triangles are filled first, then every object's lights are drawn on top. A light size of 0 draws
// the squares at kDefaultLightSize, but screenLights still receives the raw value.
void paintLayout(QPainter& p, const PreviewDocument& doc) {
    const QColor red(255, 0, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    for (const PreviewObject& o : doc.objects) {
        if (o.kind() == PreviewObjectKind::Triangle) {
            const auto corners = screenLights(o, doc.lightSize);
            QPolygon poly;
            for (const ScreenPoint& c : corners)
                poly << QPoint(c.x, c.y);
            p.drawPolygon(poly);
        }
    }
    const int size = static_cast<int>(doc.lightSize == 0 ? kDefaultLightSize : doc.lightSize);
    for (const PreviewObject& o : doc.objects)
        for (const ScreenPoint& l : screenLights(o, doc.lightSize))
            p.fillRect(l.x, l.y, size, size, red);
}

} // namespace vxo
