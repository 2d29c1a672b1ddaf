#pragma once

#include "preview/PreviewDocument.h"
#include "preview/PreviewLevels.h"

#include <QImage>
#include <QString>
#include <optional>

class QPainter;

namespace vxo {

// A background photograph (BMP, PNG, JPEG: whatever Qt reads) scaled to the view by whole
// percentages with nearest-neighbour sampling and brightened; a null image when the file cannot
// be read or has no pixels. The result is the view's size: what the scaled image leaves
// uncovered is black.
QImage previewBackground(const QString& file, QSize view, int brightness);
// The same for an image already read.
QImage scaledBackground(const QImage& image, QSize view, int brightness);

// Playback: the strokes of every channel in its colour at the cell, filled straight into the
// frame's pixels (an RGB32 or ARGB32 image; other formats are converted first).
void paintStrokesAtCell(QImage& frame, const PreviewLevels& levels, std::uint32_t cell);

// Edit mode: strokes in grey, the selected channel's in white.
void paintEditStrokes(QPainter& p, const PreviewLevels& levels, GuidKey selected);

// A layout: every triangle filled red, every light a red square of the light size, each
// light's square starting at its position.
void paintLayout(QPainter& p, const PreviewDocument& doc);

// The RGB of a 0x00BBGGRR colour.
inline QColor colourOf(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

} // namespace vxo
