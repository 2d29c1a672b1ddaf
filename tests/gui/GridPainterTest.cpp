#include "grid/GridPainter.h"
#include "qt/BgrColor.h"
#include "channels/DisplayGroups.h"
#include "editor/GridCells.h"
#include "editor/GridEditing.h"
#include "editor/GridGeometry.h"
#include "editor/Renderer.h"
#include "model/EffectData.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vxo::test {
namespace {

// The grid drawn the plain way: one QPainter call per cell and per line, in the order the
// picture is layered (fills and labels, then the grey lines, then the white outlines). The
// grid painter's fast path must give the same bytes.
class CellByCellPainter {
public:
    explicit CellByCellPainter(EffectStore& store) : m_looks(store) {}

    void paint(QImage& image, const Session& session, const GridRows& rows, const GridGeometry& view) {
        QPainter p(&image);
        p.fillRect(0, 0, view.width(), view.height(), Qt::black);
        if (session.flags().channelsRemoved)
            return;
        std::vector<QLine> grey;
        std::vector<QLine> white;
        const int rh = view.rowHeight();
        const int cw = view.cellWidth();
        for (std::size_t r = view.firstRow(); r < view.firstRow() + view.rowsOnScreen(); ++r) {
            const RawChan* c = rows.rowChannel(session, r);
            if (!c)
                continue;
            const int y = static_cast<int>(view.rowY(r));
            if (c->active == 0) {
                p.setPen(Qt::white);
                p.drawText(QRect(4, y, view.width(), rh), Qt::AlignVCenter, QString::fromUtf8(kChannelDeletedRow));
                continue;
            }
            grey.emplace_back(0, y, view.width(), y);
            grey.emplace_back(0, y + rh - 1, view.width(), y + rh - 1);
            const std::uint32_t first = view.firstCell();
            const std::uint32_t last = first + view.cellsOnScreen() - 1;
            std::vector<RowEffect> effects;
            std::vector<std::uint32_t> missing;
            if (!(isControlRow(*c) && c->h_SpecialChannel >= 4))
                rowEffects(*c, m_looks, first, last, effects, missing);
            const auto x = [&](std::uint32_t cell) { return static_cast<int>(view.cellX(cell)); };
            std::uint32_t next = first;
            for (const RowEffect& e : effects) {
                for (; next < e.first; ++next)
                    grey.emplace_back(x(next), y, x(next), y + rh - 1);
                const bool pixelPlane = e.look->cmd == kPixelPlane || e.look->cmd == kPixelPlaneAllOff;
                const bool flat = isControlRow(*c) || pixelPlane;
                for (std::uint32_t cell = e.first; cell <= e.last; ++cell) {
                    std::uint32_t colour = c->color;
                    if (pixelPlane && (c->color & 0xFFFFFF) == 0)
                        colour = 0xFFFFFF;
                    if (!flat) {
                        const std::uint32_t base = c->h_RGB && cell < c->colors.size() ? c->colors[cell] : c->color;
                        colour = levelScaledColor(base, cell < c->levels.size() ? c->levels[cell] : 0.0f);
                    }
                    if (flat && e.look->fade)
                        p.fillRect(x(cell), y, cw, rh, dotted(colour));
                    else
                        p.fillRect(x(cell), y, cw, rh, fromBgr(colour));
                }
                const int x0 = x(e.first);
                const int x1 = x(e.last + 1) - 1;
                white.emplace_back(x0, y, x1, y);
                white.emplace_back(x0, y + rh - 1, x1, y + rh - 1);
                white.emplace_back(x0, y, x0, y + rh - 1);
                white.emplace_back(x1, y, x1, y + rh - 1);
                if (!e.look->label.empty() && flat) {
                    const int indent = isTriggerRow(*c) ? 10 : 1;
                    p.setPen(Qt::black);
                    p.setBackgroundMode(Qt::OpaqueMode);
                    p.setBackground(fromBgr(pixelPlane && (c->color & 0xFFFFFF) == 0 ? 0xFFFFFF : c->color));
                    p.drawText(QRect(x0 + indent, y, x1 + 1 - x0 - indent, rh), Qt::AlignVCenter | Qt::TextSingleLine,
                               QString::fromStdString(e.look->label));
                    p.setBackgroundMode(Qt::TransparentMode);
                }
                next = std::max(next, e.last + 1);
            }
            for (; next <= last; ++next)
                grey.emplace_back(x(next), y, x(next), y + rh - 1);
        }
        p.setPen(QColor(128, 128, 128));
        p.drawLines(grey.data(), static_cast<int>(grey.size()));
        p.setPen(Qt::white);
        p.drawLines(white.data(), static_cast<int>(white.size()));
    }

private:
    // 8 x 8 dots: rows 0 and 7 empty, then 0x2A and 0x54 by turns; set bits black.
    static QBrush dotted(std::uint32_t bgr) {
        QImage tile(8, 8, QImage::Format_RGB32);
        for (int ty = 0; ty < 8; ++ty) {
            const int bits = ty == 0 || ty == 7 ? 0 : ty % 2 == 1 ? 0x2A : 0x54;
            for (int tx = 0; tx < 8; ++tx)
                tile.setPixel(tx, ty, bits & (0x80 >> tx) ? qRgb(0, 0, 0) : fromBgr(bgr).rgb());
        }
        return QBrush(tile);
    }

    EffectLooks m_looks;
};

// Rows of every kind the grid shows, short enough that the view also has room to the right
// of the sequence and below the last row.
class GridPainterTest : public ::testing::Test {
protected:
    static constexpr std::uint32_t kCells = 90;

    TempDir dir;
    App app{dir / "home"};
    GridRows rows;

    void SetUp() override {
        app.session.document().h_SizeOfDataArrayForAudioAndOutput = kCells;
        app.store.open(dir.path(), "Paint");
        EffectStore::Batch batch(app.store);

        // A red channel: a ramp from 0 to 100 over 5 cells (black, 63, 127, 191, 255), a gap,
        // a level of 50 and a ramp down back to back, an effect starting inside the one before
        // (a sequence written before that was refused): both are drawn, each with its outline.
        RawChan& red = channel({.name = "Red", .color = 0x0000FF});
        put(red, 0, effect(kRampUp, 5, 0, 100));
        put(red, 8, effect(kLevel, 4, 50, 50));
        put(red, 12, effect(kRampDown, 7, 100, 0));
        put(red, 16, effect(kLevel, 3, 80, 80)); // inside the ramp down: drawn over it
        put(red, 20, effect(kLevel, 40, 100, 100));
        put(red, 70, effect(kRampUp, 30, 20, 90)); // runs past the sequence's end

        // RGB: the colour array from each effect's colour.
        RawChan& rgb = channel({.name = "RGB", .color = 0x3080FF, .rgb = 1});
        for (std::uint32_t cell = 0, n = 0; cell < kCells; cell += 2 + n % 3, ++n) {
            EffectData e = effect(n % 3 == 0 ? kLevel : n % 3 == 1 ? kRampUp : kRampDown, 2 + n % 3, 10, 100);
            e.E_LevelValue = 70;
            e.E_RGBcolor = 0x00FF00u + n * 0x0A0B03u;
            put(rgb, cell, e);
        }

        // Pixel planes: a channel colour of 0 draws white, also under the name; a fade draws
        // dots; names are labels.
        RawChan& plane = channel({.name = "Plane", .color = 0});
        put(plane, 2, pixelPlane("Snow.vxoPP", 12, true));
        put(plane, 14, pixelPlane("", 6, false));
        put(plane, 30, pixelPlane("Stars", 25, false));
        RawChan& plane2 = channel({.name = "Plane 2", .color = 0x40C020});
        put(plane2, 1, pixelPlane("Wave", 17, true));
        EffectData allOff = pixelPlane("Off", 9, true);
        allOff.E_Cmd = kPixelPlaneAllOff;
        put(plane2, 40, allOff);

        // A trigger row covers 10 cells whatever the record says; its text sits 10 pixels in.
        RawChan& trigger = channel({.name = "Trigger", .color = 0xFFFF00, .special = 1});
        put(trigger, 3, word(kLevel, "Go", 2));
        put(trigger, 25, word(kLevel, "A long trigger text", 2));
        // A word row: the word 1 pixel in, in black on the channel colour.
        RawChan& words = channel({.name = "Words", .color = 0xC0C0C0, .special = 2});
        put(words, 0, word(kLevel, "Hello", 6));
        put(words, 6, word(kLevel, "world", 1));
        put(words, 20, word(kLevel, "", 5));
        // An Eye row shows no effects, only the grid.
        RawChan& eye = channel({.name = "Eye", .color = 0xFFFFFF, .special = 4});
        put(eye, 4, word(kLevel, "Blink", 5));
        // A channel deleted after the group was chosen.
        RawChan& gone = channel({.name = "Gone", .color = 0xFFFFFF});
        put(gone, 0, effect(kLevel, 10, 100, 100));
        gone.active = 0;
        // A key the store does not hold, and a channel shorter than the sequence.
        RawChan& lostRow = channel({.name = "Lost", .color = 0x00FFFF, .cellCount = 30});
        put(lostRow, 25, effect(kLevel, 20, 100, 100));
        // A row whose channel no longer exists at all.
        rows.rows.push_back(424242);
        RawChan& last = channel({.name = "Last", .color = 0xFF00FF});
        put(last, 0, effect(kLevel, kCells, 60, 60));
        batch.commit();

        Renderer renderer(app.session, app.store);
        for (std::size_t i = 0; i < app.session.channels().size(); ++i)
            renderer.renderChannel(app.session.channels()[i]);
        lostRow.ChanEffects.set(5, 987654); // rendering would have cleared it
    }

    RawChan& channel(ChannelSpec spec) {
        spec.key = 100 + rows.rows.size();
        RawChan& c = *app.session.addChannel(spec);
        rows.rows.push_back(c.key);
        return c;
    }
    static EffectData effect(std::uint16_t kind, std::uint16_t length, float start, float end) {
        EffectData e;
        e.E_Cmd = kind;
        e.E_Length = length;
        e.E_StartValue = start;
        e.E_EndValue = end;
        e.E_LevelValue = end;
        return e;
    }
    static EffectData pixelPlane(const std::string& name, std::uint16_t length, bool fade) {
        EffectData e = effect(kPixelPlane, length, 100, 100);
        e.setName(name);
        e.E_StartPixelPlaneRUIntensityLength = fade ? 3 : 0;
        return e;
    }
    static EffectData word(std::uint16_t kind, const std::string& text, std::uint16_t length) {
        EffectData e = effect(kind, length, 100, 100);
        e.setAnimationWord(text);
        return e;
    }
    void put(RawChan& c, std::uint32_t cell, EffectData e) {
        e.E_Guid = app.session.keys().next();
        app.store.addEffect(e);
        c.ChanEffects.set(cell, e.E_Guid);
    }

    // Where the two pictures first differ, or empty.
    static std::string firstDifference(const QImage& a, const QImage& b) {
        if (a.size() != b.size())
            return "sizes differ";
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y))
                    return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                           QColor(a.pixel(x, y)).name().toStdString() + " instead of " +
                           QColor(b.pixel(x, y)).name().toStdString();
        return {};
    }
};

TEST_F(GridPainterTest, PaintsTheSamePictureAsOneCallPerCell) {
    struct Case {
        const char* name;
        int cellWidth;
        int rowHeight;
        std::uint32_t firstCell;
        std::size_t firstRow;
        int width;
        int height;
        QImage::Format format;
    };
    const Case cases[] = {
        {"very fine, whole sequence and room around it", 5, 10, 0, 0, 640, 200, QImage::Format_RGB32},
        {"fine, premultiplied image", 10, 20, 0, 0, 700, 300, QImage::Format_ARGB32_Premultiplied},
        {"medium, scrolled into effects", 15, 30, 22, 2, 613, 250, QImage::Format_RGB32},
        {"normal, scrolled one cell into a trigger", 20, 40, 4, 0, 410, 333, QImage::Format_RGB32},
        {"normal, a trigger's last cell on the left edge", 20, 40, 12, 4, 400, 300, QImage::Format_RGB32},
        {"very fine, a trigger's text starting past its one cell", 5, 10, 12, 4, 300, 100, QImage::Format_RGB32},
        {"odd zoom, a cell cut by the right edge", 7, 13, 1, 0, 333, 171, QImage::Format_RGB32},
        {"rows two pixels high", 3, 2, 0, 0, 300, 40, QImage::Format_RGB32},
        {"rows one pixel high", 2, 1, 0, 0, 200, 20, QImage::Format_RGB32},
        {"last rows cut by the bottom edge", 5, 10, 0, 5, 500, 45, QImage::Format_RGB32},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        GridGeometry view;
        view.setZoom(k.cellWidth, k.rowHeight);
        view.setClientSize(k.width, k.height);
        view.setContent(kCells, rows.rows.size());
        view.scrollToCell(k.firstCell);
        view.scrollToRow(static_cast<std::int64_t>(k.firstRow));
        ASSERT_EQ(view.firstCell(), k.firstCell);
        ASSERT_EQ(view.firstRow(), k.firstRow);

        QImage expected(k.width, k.height, k.format);
        CellByCellPainter(app.store).paint(expected, app.session, rows, view);
        QImage painted(k.width, k.height, k.format);
        painted.fill(Qt::green); // nothing of the old picture may show through
        GridPainter painter(app.store);
        painter.paint(painted, app.session, rows, view);
        const std::string difference = firstDifference(painted, expected);
        EXPECT_EQ(difference, "");
        if (!difference.empty()) {
            painted.save(QString::fromStdString((dir / "painted.png").string()));
            expected.save(QString::fromStdString((dir / "expected.png").string()));
        }
        // The missing key is reported once per paint, at its cell.
        const std::vector<GridPainter::Missing> missing = painter.takeMissing();
        if (k.firstRow <= 8 && k.firstCell <= 5) {
            ASSERT_EQ(missing.size(), 1u);
            EXPECT_EQ(missing[0].cell, 5u);
        }
    }
}

// Black text on the black of the channel colour would hide the name.
TEST_F(GridPainterTest, APixelPlaneNameOnABlackChannelIsReadable) {
    GridGeometry view;
    view.setZoom(kFineGrid);
    view.setClientSize(700, 300);
    view.setContent(kCells, rows.rows.size());
    QImage painted(700, 300, QImage::Format_RGB32);
    GridPainter(app.store).paint(painted, app.session, rows, view);
    // Around the start of "Stars" (cell 30 of the third row), at mid-row.
    const int x0 = 30 * 10 + 2;
    const int mid = 2 * 20 + 10;
    int black = 0;
    int all = 0;
    for (int y = mid - 3; y <= mid + 3; ++y)
        for (int x = x0; x < x0 + 20; ++x, ++all)
            black += painted.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_LT(black * 2, all);
}

TEST_F(GridPainterTest, AfterAChannelDeletionTheGridStaysBlack) {
    app.session.flags().channelsRemoved = true;
    GridGeometry view;
    view.setZoom(kFineGrid);
    view.setClientSize(300, 200);
    view.setContent(kCells, rows.rows.size());
    QImage painted(300, 200, QImage::Format_RGB32);
    painted.fill(Qt::green);
    GridPainter(app.store).paint(painted, app.session, rows, view);
    QImage black(300, 200, QImage::Format_RGB32);
    black.fill(Qt::black);
    EXPECT_EQ(firstDifference(painted, black), "");
}

} // namespace
} // namespace vxo::test
