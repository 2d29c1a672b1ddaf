/*
 * Tests GridGeometry, which maps the grid's client area to cells and rows. The tests cover how
 * many cells and rows fit at each zoom, where scrolling may go, and which cell a pixel falls on.
 * They also cover how a selection box is framed and how zoom steps between the four grids. The
 * view helper sets zoom, then content, then client size before the results are read. On the normal
 * grid the point cases show 20 pixels per cell and 40 per row.
 */
#include "editor/GridGeometry.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

GridGeometry view(int width, int height, GridZoom zoom, std::uint32_t cells, std::size_t rows) {
    GridGeometry g;
    g.setZoom(zoom);
    g.setContent(cells, rows);
    g.setClientSize(width, height);
    return g;
}

TEST(GridGeometry, PageSizesFollowWidthAndZoom) {
    struct Case {
        int width, height;
        GridZoom zoom;
        std::uint32_t cells;
        std::size_t rows;
    };
    // With 20-pixel cells, 1000 pixels hold 50 cells, yet the page counts 40, leaving ten cells'
    // width empty. At 215 pixels only 10 fit, and the count is held at 1 instead of 0.
    const Case cases[] = {
        {1000, 400, kNormalGrid, 40, 8},  {1000, 400, kVeryFine, 190, 38}, {1000, 400, kFineGrid, 90, 18},
        {215, 90, kNormalGrid, 1, 1}, // narrower than ten cells: still one
    };
    for (const Case& c : cases) {
        const GridGeometry g = view(c.width, c.height, c.zoom, 10000, 100);
        EXPECT_EQ(g.visibleCells(), c.cells) << c.width << " " << c.zoom.cellWidth;
        EXPECT_EQ(g.visibleRows(), c.rows) << c.height << " " << c.zoom.rowHeight;
    }
}

TEST(GridGeometry, PageRightOnTheNormalGridMovesFortyCells) {
    GridGeometry g = view(1000, 400, kNormalGrid, 10000, 10);
    g.scrollCells(g.visibleCells());
    EXPECT_EQ(g.firstCell(), 40u);
}

TEST(GridGeometry, PointToCellOnScrolledViewsAndEdges) {
    // Scrolled to the end: ten empty cells' width lies past the last cell.
    GridGeometry g = view(1000, 400, kNormalGrid, 80, 5);
    // Although the page counts 40 cells, 1000 pixels show 50. From cell 30, points therefore reach
    // cell 79 at x 999, and x 1000 lies past it.
    g.scrollToCell(30);
    struct Case {
        int x, y;
        std::optional<GridPoint> expected;
    };
    const Case cases[] = {
        {0, 0, GridPoint{30, 0}},
        {19, 39, GridPoint{30, 0}},
        {20, 40, GridPoint{31, 1}},
        {(79 - 30) * 20 + 19, 4 * 40 + 1, GridPoint{79, 4}}, // the last cell of the last row
        {(80 - 30) * 20, 0, std::nullopt},                    // past the last cell
        {0, 5 * 40, std::nullopt},                            // below the last row
        {-1, 0, std::nullopt},
        {0, 400, std::nullopt}, // below the client area
    };
    for (const Case& c : cases)
        EXPECT_EQ(g.pointToCell(c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(GridGeometry, ScrollPositionsStayInRangeThroughZoomAndContentChanges) {
    GridGeometry g = view(1000, 400, kNormalGrid, 1000, 100);
    // A scroll past the end is clamped to 1000 - 40 = 960, the start of the last full page.
    g.scrollToCell(5000);
    EXPECT_EQ(g.firstCell(), g.horizontalMax());
    EXPECT_EQ(g.horizontalMax(), 1000u - 40u);
    // Finer cells show more of the song: the same first cell can no longer be the last page.
    g.setZoom(kVeryFine);
    // The very fine page is 190 cells, so the 960 is pulled back to 1000 - 190 = 810.
    EXPECT_EQ(g.firstCell(), 1000u - 190u);
    // Negative positions clamp to 0.
    g.scrollToCell(-3);
    EXPECT_EQ(g.firstCell(), 0u);
    g.setZoom(kNormalGrid);

    g.scrollToRow(1000);
    EXPECT_EQ(g.firstRow(), 100u - g.visibleRows());
    g.setContent(1000, 3); // fewer rows than a screen: the range still spans 24 rows
    EXPECT_EQ(g.verticalMax(), 24u - g.visibleRows());
    // firstRow, clamped into the 24-row range, still lies past the three rows, so none shows until
    // the view scrolls back to 0.
    EXPECT_EQ(g.rowsOnScreen(), 0u);
    g.scrollToRow(0);
    EXPECT_EQ(g.rowsOnScreen(), 3u);
}

TEST(GridGeometry, ZoomStepsGoThroughTheFourGrids) {
    GridGeometry g;
    const std::pair<GridZoom, int> steps[] = {
        {kMediumGrid, 1}, {kFineGrid, 1}, {kVeryFine, 1}, {kVeryFine, 1}, {kFineGrid, -1}, {kNormalGrid, -5}};
    for (const auto& [expected, step] : steps) {
        const GridZoom z = g.zoomStep(step);
        EXPECT_EQ(z.cellWidth, expected.cellWidth);
        g.setZoom(z);
    }
}

TEST(GridGeometry, BoxesAreOrderedAndFramedInsideTheirCells) {
    // spanning orders the corners whichever one comes first.
    EXPECT_EQ(GridBox::spanning({9, 4}, {2, 1}), (GridBox{2, 9, 1, 4}));
    EXPECT_EQ(GridBox::spanning({2, 4}, {9, 1}), (GridBox{2, 9, 1, 4}));

    GridGeometry g = view(1000, 400, kNormalGrid, 1000, 20);
    g.scrollToCell(10);
    // Scrolled to cell 10, the box on cells 12..13 and rows 1..2 begins 40 pixels right of the
    // left edge and 40 down. The expected frame keeps inside those cells.
    EXPECT_EQ(g.boxFrame({12, 13, 1, 2}), (PixelRect{41, 40, 38, 79}));
    EXPECT_EQ(g.boxFrame({5, 11, 0, 0}), (PixelRect{0, 0, 39, 39})); // left part clipped
    // A box ending at cell 8, left of the first visible cell 10, has no frame.
    EXPECT_EQ(g.boxFrame({2, 8, 0, 0}), std::nullopt);
}

TEST(GridGeometry, ZonesOfAnEffect) {
    // The cases call zoneOf with a cell, then the effect's first and last cells; the only cell of
    // a one-cell effect counts as First.
    EXPECT_EQ(zoneOf(5, 5, 9), EffectZone::First);
    EXPECT_EQ(zoneOf(7, 5, 9), EffectZone::Middle);
    EXPECT_EQ(zoneOf(9, 5, 9), EffectZone::Last);
    EXPECT_EQ(zoneOf(5, 5, 5), EffectZone::First);
}

} // namespace
} // namespace vxo
