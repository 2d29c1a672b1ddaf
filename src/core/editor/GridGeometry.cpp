/*
 * Maps the grid's cells and rows to client-area pixels and back, holding the scroll position, zoom
 * and size together. Every setter re-clamps both scroll positions through scrollToCell and
 * scrollToRow, because the scroll maxima depend on size, zoom and content. The conversions then
 * read those fields without further checks.
 */
#include "editor/GridGeometry.h"

#include <algorithm>
#include <array>

namespace vxo {

GridBox GridBox::spanning(GridPoint anchor, GridPoint to) {
    return {std::min(anchor.cell, to.cell), std::max(anchor.cell, to.cell), std::min(anchor.row, to.row),
            std::max(anchor.row, to.row)};
}

EffectZone zoneOf(std::uint32_t cell, std::uint32_t firstCell, std::uint32_t lastCell) {
    // First is tested before Last, so a one-cell effect, whose first and last cell are equal,
    // answers First.
    if (cell == firstCell)
        return EffectZone::First;
    return cell == lastCell ? EffectZone::Last : EffectZone::Middle;
}

void GridGeometry::setClientSize(int width, int height) {
    m_width = std::max(0, width);
    m_height = std::max(0, height);
    // Re-clamped because a wider client area lowers horizontalMax and can leave the first cell
    // past it.
    scrollToCell(m_firstCell);
    scrollToRow(static_cast<std::int64_t>(m_firstRow));
}

void GridGeometry::setContent(std::uint32_t cellCount, std::size_t rowCount) {
    m_cellCount = cellCount;
    m_rowCount = rowCount;
    scrollToCell(m_firstCell);
    scrollToRow(static_cast<std::int64_t>(m_firstRow));
}

void GridGeometry::setZoom(int cellWidth, int rowHeight) {
    m_cellWidth = std::max(1, cellWidth);
    m_rowHeight = std::max(1, rowHeight);
    scrollToCell(m_firstCell);
    scrollToRow(static_cast<std::int64_t>(m_firstRow));
}

GridZoom GridGeometry::zoomStep(int steps) const {
    static constexpr std::array<GridZoom, 4> coarseToFine = {kNormalGrid, kMediumGrid, kFineGrid, kVeryFine};
    // From a zoom between the steps, the step of the next larger cell counts as the current one.
    int at = 0;
    // Keeps the last step whose cell width is at least the current one. Example: width 12 fits 20
    // and 15 but not 10, so at is 1 (medium), and one step finer gives fine. A width above 20
    // stays at 0 and one below 5 at 3, and the result is clamped to the four steps.
    for (int i = 0; i < 4; ++i)
        if (m_cellWidth <= coarseToFine[static_cast<std::size_t>(i)].cellWidth)
            at = i;
    return coarseToFine[static_cast<std::size_t>(std::clamp(at + steps, 0, 3))];
}

std::uint32_t GridGeometry::visibleCells() const {
    // Example: 800 pixels at 20 per cell give 40 - 10 = 30 cells. A narrow view that comes to zero
    // or less gives 1.
    const int n = m_width / m_cellWidth - 10;
    return n > 0 ? static_cast<std::uint32_t>(n) : 1u;
}

std::size_t GridGeometry::visibleRows() const {
    const int n = m_height / m_rowHeight - 2;
    return n > 0 ? static_cast<std::size_t>(n) : 1u;
}

std::uint32_t GridGeometry::cellsOnScreen() const {
    // Rounds up to count a partly shown last cell, so 810 pixels at 20 give 41. The count is then
    // capped at the cells left after the first one, and is 0 once the first cell lies past the
    // content.
    const auto n = static_cast<std::uint32_t>((m_width + m_cellWidth - 1) / m_cellWidth);
    return m_firstCell >= m_cellCount ? 0 : std::min(n, m_cellCount - m_firstCell);
}

std::size_t GridGeometry::rowsOnScreen() const {
    const auto n = static_cast<std::size_t>((m_height + m_rowHeight - 1) / m_rowHeight);
    return m_firstRow >= m_rowCount ? 0 : std::min(n, m_rowCount - m_firstRow);
}

std::uint32_t GridGeometry::horizontalMax() const {
    return m_cellCount > visibleCells() ? m_cellCount - visibleCells() : 0;
}

std::size_t GridGeometry::verticalMax() const {
    // A view with fewer than kMinScrollRows rows still scrolls as if it had that many.
    const std::size_t rows = std::max(m_rowCount, kMinScrollRows);
    return rows > visibleRows() ? rows - visibleRows() : 0;
}

void GridGeometry::scrollToCell(std::int64_t cell) {
    // Clamped in 64 bits, so a negative target lands on 0 rather than wrapping.
    m_firstCell = static_cast<std::uint32_t>(std::clamp<std::int64_t>(cell, 0, horizontalMax()));
}

void GridGeometry::scrollToRow(std::int64_t row) {
    m_firstRow = static_cast<std::size_t>(std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(verticalMax())));
}

std::int64_t GridGeometry::cellX(std::uint32_t cell) const {
    return (static_cast<std::int64_t>(cell) - m_firstCell) * m_cellWidth;
}

std::int64_t GridGeometry::rowY(std::size_t row) const {
    return (static_cast<std::int64_t>(row) - static_cast<std::int64_t>(m_firstRow)) * m_rowHeight;
}

std::optional<GridPoint> GridGeometry::pointToCell(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_width || y >= m_height)
        return std::nullopt;
    const std::size_t row = static_cast<std::size_t>(y / m_rowHeight) + m_firstRow;
    // Computed in 64 bits so that adding the first cell cannot wrap before the range check.
    const std::uint64_t cell = static_cast<std::uint64_t>(x / m_cellWidth) + m_firstCell;
    if (row >= m_rowCount || cell >= m_cellCount)
        return std::nullopt;
    return GridPoint{static_cast<std::uint32_t>(cell), row};
}

std::optional<std::uint32_t> GridGeometry::columnToCell(int x) const {
    if (m_cellCount == 0)
        return std::nullopt;
    // Floors for negative x, where plain division would truncate. x = -1 at 20 pixels gives -1,
    // the cell left of the view, not 0. The result is then clamped to the sequence, whose count is
    // nonzero here.
    const std::int64_t cell = (x < 0 ? (x - m_cellWidth + 1) / m_cellWidth : x / m_cellWidth) +
                              static_cast<std::int64_t>(m_firstCell);
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(cell, 0, m_cellCount - 1));
}

bool GridGeometry::cellOnScreen(std::uint32_t cell) const {
    // The first comparison keeps the unsigned subtraction from wrapping.
    return cell >= m_firstCell && cell - m_firstCell < cellsOnScreen();
}

std::optional<PixelRect> GridGeometry::boxFrame(const GridBox& box) const {
    // Example: with first cell 10, box cells 12..14 and width 20, left = 41 and right = cellX(15)
    // - 1 = 99, so the frame is 58 wide.
    const std::int64_t left = std::max<std::int64_t>(0, cellX(box.firstCell) + 1);
    const std::int64_t right = cellX(box.lastCell + 1) - 1;
    const std::int64_t top = rowY(box.firstRow);
    const std::int64_t bottom = rowY(box.lastRow + 1) - 1;
    // bottom <= 0 means the box lies wholly above the view. right <= left covers a box wholly left
    // of it, whose left was clamped to 0.
    if (right <= left || bottom <= 0 || left >= m_width || top >= m_height)
        return std::nullopt;
    const std::int64_t clippedTop = std::max<std::int64_t>(0, top);
    return PixelRect{static_cast<int>(left), static_cast<int>(clippedTop),
                     static_cast<int>(std::min<std::int64_t>(right, m_width) - left),
                     static_cast<int>(std::min<std::int64_t>(bottom, m_height) - clippedTop)};
}

} // namespace vxo
