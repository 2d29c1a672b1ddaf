#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vxo {

// A cell of the grid: a time cell on a row of the active display group.
struct GridPoint {
    std::uint32_t cell = 0;
    std::size_t row = 0;
    bool operator==(const GridPoint&) const = default;
};

struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// A selection box: first and last cell and row, inclusive and always ordered.
struct GridBox {
    std::uint32_t firstCell = 0;
    std::uint32_t lastCell = 0;
    std::size_t firstRow = 0;
    std::size_t lastRow = 0;

    // The box a drag from the anchor to the point covers, whichever way it was drawn.
    static GridBox spanning(GridPoint anchor, GridPoint to);
    std::uint32_t width() const { return lastCell - firstCell + 1; }
    bool contains(GridPoint p) const {
        return p.cell >= firstCell && p.cell <= lastCell && p.row >= firstRow && p.row <= lastRow;
    }
    bool operator==(const GridBox&) const = default;
};

// Where a point lies on an effect: its first cell, in between, or its last cell. A one-cell
// effect answers First.
enum class EffectZone { First = 1, Middle = 2, Last = 3 };
EffectZone zoneOf(std::uint32_t cell, std::uint32_t firstCell, std::uint32_t lastCell);

// The grid commands' zoom steps: cell width and row height in pixels.
struct GridZoom {
    int cellWidth;
    int rowHeight;
};
inline constexpr GridZoom kVeryFine{5, 10};
inline constexpr GridZoom kFineGrid{10, 20};
inline constexpr GridZoom kMediumGrid{15, 30};
inline constexpr GridZoom kNormalGrid{20, 40};

// The one mapping between the grid's cells and rows and the pixels of its client area: scroll
// positions, zoom and size. Owned by the grid view and handed to the ruler, the channel pane
// and the audio pane, which never keep a time scale of their own.
class GridGeometry {
public:
    // Scrolling a view with fewer rows still offers this many.
    static constexpr std::size_t kMinScrollRows = 24;

    std::uint32_t firstCell() const { return m_firstCell; }
    std::size_t firstRow() const { return m_firstRow; }
    int cellWidth() const { return m_cellWidth; }
    int rowHeight() const { return m_rowHeight; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    std::uint32_t cellCount() const { return m_cellCount; }
    std::size_t rowCount() const { return m_rowCount; }

    void setClientSize(int width, int height);
    // The sequence's cell count and the group's row count; the scroll positions stay in range.
    void setContent(std::uint32_t cellCount, std::size_t rowCount);
    // A zoom of fewer than one pixel per cell or row is taken as one.
    void setZoom(int cellWidth, int rowHeight);
    void setZoom(GridZoom z) { setZoom(z.cellWidth, z.rowHeight); }
    // The next finer (steps > 0) or coarser zoom of the four grid commands, from the current one.
    GridZoom zoomStep(int steps) const;

    // The cells and rows a page covers: width / cell width - 10, height / row height - 2
    // (never below 1).
    std::uint32_t visibleCells() const;
    std::size_t visibleRows() const;
    // Cells and rows at least partly on screen, bounded by the content.
    std::uint32_t cellsOnScreen() const;
    std::size_t rowsOnScreen() const;

    // Scroll ranges: horizontal 0 .. cell count, vertical 0 .. the last row minus a page.
    std::uint32_t horizontalMax() const;
    std::size_t verticalMax() const;
    std::size_t verticalPage() const { return visibleRows() / 2 > 0 ? visibleRows() / 2 : 1; }
    void scrollToCell(std::int64_t cell);
    void scrollToRow(std::int64_t row);
    void scrollCells(std::int64_t by) { scrollToCell(static_cast<std::int64_t>(m_firstCell) + by); }
    void scrollRows(std::int64_t by) { scrollToRow(static_cast<std::int64_t>(m_firstRow) + by); }

    // Pixel column of a cell's left edge and pixel line of a row's top (negative left of or
    // above the view).
    std::int64_t cellX(std::uint32_t cell) const;
    std::int64_t rowY(std::size_t row) const;
    // The cell and row under a pixel; none off the rows, below the last row or past the last
    // cell of the sequence.
    std::optional<GridPoint> pointToCell(int x, int y) const;
    // The cell under a pixel column, clamped to the sequence (for drags that leave the view).
    std::optional<std::uint32_t> columnToCell(int x) const;
    bool cellOnScreen(std::uint32_t cell) const;

    // The frame drawn around a selection box: one pixel inside its cells, the part left of the
    // view clipped to the left edge. Empty when the box lies wholly off screen.
    std::optional<PixelRect> boxFrame(const GridBox& box) const;

private:
    std::uint32_t m_firstCell = 0;
    std::size_t m_firstRow = 0;
    int m_cellWidth = kNormalGrid.cellWidth;
    int m_rowHeight = kNormalGrid.rowHeight;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_cellCount = 0;
    std::size_t m_rowCount = 0;
};

} // namespace vxo
