/*
 * Draws the effect grid. paint() clears to black and walks the visible rows. paintRow() fills each
 * effect's cells and appends grid lines and effect outlines to member vectors, and paint() then
 * draws these in two batched calls so they lie over the fills. Effect looks come from the m_looks
 * cache, which effectsChanged() clears. Cells whose effect is missing collect in m_missing until
 * takeMissing(). Dotted brushes are cached per colour in m_dotted.
 */
#include "GridPainter.h"

#include "BgrColor.h"
#include "channels/DisplayGroups.h"
#include "editor/GridEditing.h"
#include "editor/GridGeometry.h"
#include "model/EffectData.h"
#include "session/Session.h"

#include <QImage>
#include <QPainter>

namespace vxo {

namespace {

const QColor kGridGrey(128, 128, 128);

// Control kinds from Eye on show no effects.
bool showsNoEffects(const RawChan& c) {
    return isControlRow(c) && c.h_SpecialChannel >= 4;
}

} // namespace

// An 8 x 8 dot pattern: rows 0 and 7 empty, rows 1..6 alternately 0x2A and 0x54; the empty
// bits show the cell's colour, the set ones black.
const QBrush& GridPainter::dottedBrush(std::uint32_t bgr) {
    // One tile is built per colour and then reused.
    if (const auto it = m_dotted.find(bgr); it != m_dotted.end())
        return it->second;
    QImage tile(8, 8, QImage::Format_RGB32);
    const QRgb colour = fromBgr(bgr).rgb();
    for (int y = 0; y < 8; ++y) {
        // Bit 7 is the leftmost pixel. For example, row 1 uses 0x2A, which blacks out x = 2, 4 and
        // 6, while row 2 uses 0x54, which blacks out x = 1, 3 and 5.
        const int bits = y == 0 || y == 7 ? 0 : (y % 2 == 1 ? 0x2A : 0x54);
        for (int x = 0; x < 8; ++x)
            tile.setPixel(x, y, (bits >> (7 - x)) & 1 ? qRgb(0, 0, 0) : colour);
    }
    // References to unordered_map elements stay valid through rehashing, so the returned brush
    // reference remains usable.
    return m_dotted.emplace(bgr, QBrush(tile)).first->second;
}

void GridPainter::paint(QPainter& p, const Session& session, const GridRows& rows, const GridGeometry& view) {
    p.fillRect(0, 0, view.width(), view.height(), Qt::black);
    // After a channel deletion the grid stays black until the program restarts.
    if (session.flags().channelsRemoved)
        return;
    // Cleared on each paint because paintRow() only appends to them.
    m_gridLines.clear();
    m_outlines.clear();
    const std::size_t end = view.firstRow() + view.rowsOnScreen();
    // Stops at the last row even when the screen has room for more.
    for (std::size_t r = view.firstRow(); r < end && r < rows.rows.size(); ++r) {
        const RawChan* c = rows.rowChannel(session, r);
        if (!c)
            continue;
        const int y = static_cast<int>(view.rowY(r));
        // An inactive channel gets a text row instead, with no grid lines and no outlines.
        if (c->active == 0) {
            p.setPen(Qt::white);
            p.drawText(QRect(4, y, view.width(), view.rowHeight()), Qt::AlignVCenter,
                       QString::fromUtf8(kChannelDeletedRow.data(), static_cast<qsizetype>(kChannelDeletedRow.size())));
            continue;
        }
        paintRow(p, *c, view, y);
    }
    // Lines and outlines are drawn after every fill, so fills cannot cover them.
    p.setPen(kGridGrey);
    p.drawLines(m_gridLines.data(), static_cast<int>(m_gridLines.size()));
    p.setPen(Qt::white);
    p.setBrush(Qt::NoBrush);
    p.drawRects(m_outlines.data(), static_cast<int>(m_outlines.size()));
}

void GridPainter::paintRow(QPainter& p, const RawChan& c, const GridGeometry& view, int y) {
    const int rh = view.rowHeight();
    const int cw = view.cellWidth();
    const int w = view.width();
    // Top and bottom border lines of the row.
    m_gridLines.emplace_back(0, y, w, y);
    m_gridLines.emplace_back(0, y + rh - 1, w, y + rh - 1);
    const std::uint32_t first = view.firstCell();
    const std::uint32_t onScreen = view.cellsOnScreen();
    if (onScreen == 0)
        return;
    // The last cell is inclusive: with first 10 and 20 cells on screen, it is cell 29.
    const std::uint32_t last = first + onScreen - 1;
    m_effects.clear();
    // Rows that show no effects leave m_effects empty, so only the cell lines are drawn for them.
    if (!showsNoEffects(c)) {
        m_missingCells.clear();
        rowEffects(c, m_looks, first, last, m_effects, m_missingCells);
        // Missing cells are tagged with the channel key and build up across paints until they are
        // taken.
        for (std::uint32_t cell : m_missingCells)
            m_missing.push_back({c.key, cell});
    }
    auto cellLine = [&](std::uint32_t from, std::uint32_t to) { // cells [from, to)
        for (std::uint32_t cell = from; cell < to; ++cell) {
            const int x = static_cast<int>(view.cellX(cell));
            m_gridLines.emplace_back(x, y, x, y + rh - 1);
        }
    };
    const bool trigger = isTriggerRow(c);
    const bool control = isControlRow(c);
    const bool rgb = c.h_RGB != 0 && !c.colors.empty();
    std::uint32_t next = first;
    for (const RowEffect& e : m_effects) {
        if (e.first < next)
            continue; // overlapped by the effect before it
        // Cell divider lines are drawn only in the gaps between effects.
        cellLine(next, e.first);
        const int x0 = static_cast<int>(view.cellX(e.first));
        const int x1 = static_cast<int>(view.cellX(e.last + 1));
        const std::uint16_t cmd = e.look->cmd;
        const bool pixelPlane = cmd == kPixelPlane || cmd == kPixelPlaneAllOff;
        if (trigger || control || pixelPlane) {
            // A pixel plane effect whose channel colour is black in its low 24 bits is drawn
            // white. A fade effect uses the dotted brush.
            const std::uint32_t colour = pixelPlane && (c.color & 0xFFFFFF) == 0 ? 0xFFFFFF : c.color;
            if (e.look->fade)
                p.fillRect(x0, y, x1 - x0, rh, dottedBrush(colour));
            else
                p.fillRect(x0, y, x1 - x0, rh, fromBgr(colour));
        } else {
            // Runs of cells of one colour are filled at once.
            std::uint32_t runStart = e.first;
            std::uint32_t runColour = 0;
            // The loop goes one cell past the effect so the last run is flushed. For example,
            // cells 5 to 7 coloured A, A, B fill cells 5 to 6 at cell 7, then cell 7 at cell 8.
            for (std::uint32_t cell = e.first; cell <= e.last + 1; ++cell) {
                std::uint32_t colour = 0;
                if (cell <= e.last) {
                    // RGB rows take each cell's own colour where the array reaches that cell;
                    // other cells use the channel colour. A missing level counts as 0.
                    const std::uint32_t base = rgb && cell < c.colors.size() ? c.colors[cell] : c.color;
                    colour = levelScaledColor(base, cell < c.levels.size() ? c.levels[cell] : 0.0f);
                }
                if (cell == e.first) {
                    runColour = colour;
                } else if (cell > e.last || colour != runColour) {
                    const int rx = static_cast<int>(view.cellX(runStart));
                    p.fillRect(rx, y, static_cast<int>(cell - runStart) * cw, rh, fromBgr(runColour));
                    runStart = cell;
                    runColour = colour;
                }
            }
        }
        // The outline is one pixel smaller in each direction, so it stays inside the effect.
        m_outlines.emplace_back(x0, y, x1 - x0 - 1, rh - 1);
        // Only pixel plane and control effects get a text label. Trigger rows indent it by 10
        // pixels.
        if (!e.look->label.empty() && (pixelPlane || control)) {
            p.setPen(Qt::black);
            p.setBackgroundMode(Qt::OpaqueMode);
            p.setBackground(fromBgr(c.color));
            const int indent = trigger ? 10 : 1;
            p.drawText(QRect(x0 + indent, y, x1 - x0 - indent, rh), Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(e.look->label));
            p.setBackgroundMode(Qt::TransparentMode);
        }
        next = e.last + 1;
    }
    // Cell lines are drawn for any cells left after the last effect, up to the screen's last cell.
    if (next <= last)
        cellLine(next, last + 1);
}

} // namespace vxo
