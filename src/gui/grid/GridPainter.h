#pragma once

#include "editor/GridCells.h"
#include "model/GuidKey.h"

#include <QColor>
#include <QRect>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QImage;

namespace vxo {

class EffectStore;
class GridGeometry;
class Session;
struct GridRows;

// Paints the grid's rows and effects from the channels' level and colour arrays into an image
// the size of the view (the view's cache, or an image in the benchmark).
//
// Every row is a handful of distinct scan lines (its top and bottom line, the inner line, and
// the dotted lines of faded pixel-plane effects), so each is composed once in a buffer and
// copied into the image; only the texts go through QPainter.
class GridPainter {
public:
    explicit GridPainter(EffectStore& store) : m_looks(store) {}

    // An effect key found in a row but missing from the store: the view reports and clears it.
    struct Missing {
        GuidKey channel = 0;
        std::uint32_t cell = 0;
    };

    // Paints every pixel of the image. An image not in Format_RGB32 or
    // Format_ARGB32_Premultiplied is replaced by an RGB32 one of the same size.
    void paint(QImage& image, const Session& session, const GridRows& rows, const GridGeometry& view);
    // Effects were added, changed or removed: read them again at the next paint.
    void effectsChanged() { m_looks.clear(); }
    // One effect's record was rewritten (moves and new effects need nothing).
    void effectChanged(GuidKey key) { m_looks.forget(key); }
    std::vector<Missing> takeMissing() { return std::exchange(m_missing, {}); }

private:
    // A span of an inner line drawn in dots, [x0, x1).
    struct DottedSpan {
        int x0;
        int x1;
        QRgb colour;
    };
    struct Text {
        QRect rect; // where the text is laid out
        QRect clip; // what of it stays uncovered by the lines drawn over it; null: all
        int flags;
        QColor background; // invalid: none
        QColor pen;
        QString text;
    };

    // Composes the row's scan lines in the buffers and notes its texts.
    void composeRow(const RawChan& c, const GridGeometry& view, int y);
    void writeRow(QImage& image, int y, int rowHeight);

    EffectLooks m_looks;
    std::vector<RowEffect> m_effects;
    std::vector<std::int64_t> m_outlines; // x of the effects' left and right outline pixels
    std::vector<std::uint32_t> m_missingCells;
    std::vector<Missing> m_missing;
    std::vector<QRgb> m_inner; // a row's inner scan line
    std::vector<QRgb> m_edge;  // its top and bottom line
    std::vector<QRgb> m_dotted[2]; // the inner line's two dotted forms (pattern rows 1, 3, 5 and 2, 4, 6)
    std::vector<DottedSpan> m_dottedSpans;
    std::vector<Text> m_texts;
};

} // namespace vxo
