#include "grid/GridPainter.h"

#include "qt/BgrColor.h"
#include "channels/DisplayGroups.h"
#include "editor/GridEditing.h"
#include "editor/GridGeometry.h"
#include "model/EffectData.h"
#include "session/Session.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>

namespace vxo {

namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kGrey = 0xFF808080u;
constexpr QRgb kWhite = 0xFFFFFFFFu;

// The dot pattern's rows 1, 3, 5 and 2, 4, 6 (rows 0 and 7 are empty); set bits are black,
// the empty ones show the cell's colour. The pattern is anchored at the image's corner.
constexpr int kDotRows[2] = {0x2A, 0x54};

// An opaque pixel of a 0x00BBGGRR colour.
QRgb pixelOf(std::uint32_t bgr) {
    return kBlack | (bgr & 0xFFu) << 16 | (bgr & 0xFF00u) | (bgr >> 16 & 0xFFu);
}

// Pixels [x0, x1) of the line, the part inside it.
void fillSpan(std::vector<QRgb>& line, std::int64_t x0, std::int64_t x1, QRgb colour) {
    x0 = std::max<std::int64_t>(x0, 0);
    x1 = std::min<std::int64_t>(x1, static_cast<std::int64_t>(line.size()));
    if (x0 < x1)
        std::fill(line.begin() + x0, line.begin() + x1, colour);
}

void setPixel(std::vector<QRgb>& line, std::int64_t x, QRgb colour) {
    if (x >= 0 && x < static_cast<std::int64_t>(line.size()))
        line[static_cast<std::size_t>(x)] = colour;
}

// Control kinds from Eye on show no effects.
bool showsNoEffects(const RawChan& c) {
    return isControlRow(c) && c.h_SpecialChannel >= 4;
}

} // namespace

void GridPainter::paint(QImage& image, const Session& session, const GridRows& rows, const GridGeometry& view) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = QImage(image.size(), QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    if (width <= 0 || height <= 0)
        return;
    m_inner.resize(static_cast<std::size_t>(width));
    m_edge.resize(static_cast<std::size_t>(width));
    m_texts.clear();
    // Scan lines from here to the next painted row are black.
    int blackFrom = 0;
    auto fillBlack = [&](int to) {
        for (int sy = blackFrom; sy < to; ++sy) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(sy));
            std::fill(line, line + width, kBlack);
        }
        blackFrom = std::max(blackFrom, to);
    };
    // After a channel deletion the grid stays black until the program restarts.
    if (!session.flags().channelsRemoved) {
        const EffectLooks::ReadBatch reads(m_looks);
        const int rh = view.rowHeight();
        const std::size_t end = view.firstRow() + view.rowsOnScreen();
        for (std::size_t r = view.firstRow(); r < end && r < rows.rows.size(); ++r) {
            const RawChan* c = rows.rowChannel(session, r);
            if (!c)
                continue;
            const int y = static_cast<int>(view.rowY(r));
            if (y >= height)
                break;
            if (c->active == 0) {
                m_texts.push_back({QRect(4, y, view.width(), rh), QRect(), Qt::AlignVCenter, QColor(), QColor(Qt::white),
                                   QString::fromUtf8(kChannelDeletedRow.data(),
                                                     static_cast<qsizetype>(kChannelDeletedRow.size()))});
                continue;
            }
            fillBlack(y);
            composeRow(*c, view, y);
            writeRow(image, y, rh);
            blackFrom = std::min(height, y + rh);
        }
    }
    fillBlack(height);
    if (m_texts.empty())
        return;
    QPainter p(&image);
    for (const Text& t : m_texts) {
        if (t.clip.isNull())
            p.setClipping(false);
        else
            p.setClipRect(t.clip);
        p.setPen(t.pen);
        p.setBackgroundMode(t.background.isValid() ? Qt::OpaqueMode : Qt::TransparentMode);
        if (t.background.isValid())
            p.setBackground(t.background);
        p.drawText(t.rect, t.flags, t.text);
    }
}

void GridPainter::composeRow(const RawChan& c, const GridGeometry& view, int y) {
    const int rh = view.rowHeight();
    const int cw = view.cellWidth();
    // Black, then the effects, the grey lines at empty cells and the white outlines. The top
    // and bottom lines are grey across the view and white over the effects.
    std::fill(m_inner.begin(), m_inner.end(), kBlack);
    const auto lineEnd = std::min<std::int64_t>(static_cast<std::int64_t>(m_edge.size()), std::int64_t{view.width()} + 1);
    std::fill(m_edge.begin(), m_edge.begin() + lineEnd, kGrey);
    std::fill(m_edge.begin() + lineEnd, m_edge.end(), kBlack);
    m_dottedSpans.clear();
    const std::uint32_t first = view.firstCell();
    const std::uint32_t onScreen = view.cellsOnScreen();
    if (onScreen == 0)
        return;
    const std::uint32_t last = first + onScreen - 1;
    m_effects.clear();
    m_outlines.clear();
    if (!showsNoEffects(c)) {
        m_missingCells.clear();
        rowEffects(c, m_looks, first, last, m_effects, m_missingCells);
        for (std::uint32_t cell : m_missingCells)
            m_missing.push_back({c.key, cell});
    }
    auto gridLines = [&](std::uint32_t from, std::uint32_t to) { // at the cells [from, to)
        for (std::uint32_t cell = from; cell < to; ++cell)
            setPixel(m_inner, view.cellX(cell), kGrey);
    };
    const bool trigger = isTriggerRow(c);
    const bool control = isControlRow(c);
    const bool rgb = c.h_RGB != 0 && !c.colors.empty();
    const auto width = static_cast<std::int64_t>(m_inner.size());
    std::uint32_t next = first;
    for (const RowEffect& e : m_effects) {
        // Effects that overlap (in sequences written before that was kept out) are all drawn,
        // the later over the earlier, as their levels are rendered.
        if (e.first > next)
            gridLines(next, e.first);
        const std::int64_t x0 = view.cellX(e.first);
        const std::int64_t x1 = view.cellX(e.last + 1);
        const std::uint16_t cmd = e.look->cmd;
        const bool pixelPlane = cmd == kPixelPlane || cmd == kPixelPlaneAllOff;
        // Pixel planes on a black channel show white.
        const std::uint32_t flat = pixelPlane && (c.color & 0xFFFFFF) == 0 ? 0xFFFFFF : c.color;
        if (trigger || control || pixelPlane) {
            const QRgb colour = pixelOf(flat);
            fillSpan(m_inner, x0, x1, colour);
            if (e.look->fade && x0 + 1 < std::min(x1 - 1, width))
                m_dottedSpans.push_back({static_cast<int>(x0 + 1), static_cast<int>(std::min(x1 - 1, width)), colour});
        } else {
            std::int64_t x = x0;
            for (std::uint32_t cell = e.first; cell <= e.last; ++cell, x += cw) {
                const std::uint32_t base = rgb && cell < c.colors.size() ? c.colors[cell] : c.color;
                fillSpan(m_inner, x, x + cw,
                         pixelOf(levelScaledColor(base, cell < c.levels.size() ? c.levels[cell] : 0.0f)));
            }
        }
        // Outlines go over every fill, so an effect drawn over part of another keeps both edges.
        m_outlines.push_back(x0);
        m_outlines.push_back(x1 - 1);
        fillSpan(m_edge, x0, x1, kWhite);
        // The texts sit on the effect's own colour, so a file name stays readable on white.
        if (!e.look->label.empty() && (pixelPlane || control)) {
            const int left = static_cast<int>(x0);
            const int right = static_cast<int>(std::min(x1, width + 1)) - 1;
            const int indent = trigger ? 10 : 1;
            // Only the text inside the outline shows.
            const QRect inside(QPoint(left + 1, y + 1), QPoint(right - 1, y + rh - 2));
            if (!inside.isEmpty())
                m_texts.push_back({QRect(left + indent, y, static_cast<int>(x1 - x0) - indent, rh), inside,
                                   Qt::AlignVCenter | Qt::TextSingleLine, fromBgr(flat), QColor(Qt::black),
                                   QString::fromStdString(e.look->label)});
        }
        next = std::max(next, e.last + 1);
    }
    if (next <= last)
        gridLines(next, last + 1);
    for (std::int64_t x : m_outlines)
        setPixel(m_inner, x, kWhite);
}

void GridPainter::writeRow(QImage& image, int y, int rowHeight) {
    if (!m_dottedSpans.empty())
        for (int form = 0; form < 2; ++form) {
            std::vector<QRgb>& line = m_dotted[form];
            line = m_inner;
            for (const DottedSpan& s : m_dottedSpans)
                for (int x = s.x0; x < s.x1; ++x)
                    line[static_cast<std::size_t>(x)] = (kDotRows[form] >> (7 - (x & 7))) & 1 ? kBlack : s.colour;
        }
    const std::size_t bytes = m_inner.size() * sizeof(QRgb);
    const int end = std::min(image.height(), y + rowHeight);
    for (int sy = y; sy < end; ++sy) {
        const QRgb* line = m_inner.data();
        if (sy == y || sy == y + rowHeight - 1) {
            line = m_edge.data();
        } else if (!m_dottedSpans.empty()) {
            const int dotRow = sy & 7;
            if (dotRow != 0 && dotRow != 7)
                line = m_dotted[dotRow % 2 == 1 ? 0 : 1].data();
        }
        std::memcpy(image.scanLine(sy), line, bytes);
    }
}

} // namespace vxo
