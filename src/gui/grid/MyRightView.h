#pragma once

#include "grid/GridPainter.h"
#include "editor/GridEditing.h"
#include "editor/GridGeometry.h"
#include "editor/Renderer.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class Session;
struct GridRows;

// The grid view: one row per channel of the active display group, one column per time cell.
// Paints through GridPainter into a cache the size of the view and draws the play line, the
// selection box and the crosshair over it; the mouse draws boxes and drags effects (click,
// move, click), the keys place effects into the box and scroll.
class MyRightView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MyRightView(Session& session, EffectStore& store, GridRows& rows, QWidget* parent = nullptr);

    const GridGeometry& view() const { return m_view; }
    Renderer& renderer() { return m_renderer; }
    void setZoom(GridZoom zoom);
    // The rows or the sequence changed: size the scroll ranges again and repaint everything.
    void contentChanged();
    // Effects were edited elsewhere: read them again and repaint.
    void effectsChanged();
    void scrollToCell(std::uint32_t cell);
    void scrollToRow(std::size_t row);
    void pageRight();
    // The red play line at a cell, or none.
    void setPlayCell(std::optional<std::uint32_t> cell);
    std::optional<std::uint32_t> playCell() const { return m_playCell; }

    // The selection box, while drawn or active.
    const std::optional<GridBox>& box() const { return m_box; }
    bool boxActive() const { return m_state == State::BoxActive; }
    bool busy() const { return m_state != State::Idle; }
    bool dragging() const { return m_state == State::Dragging; }
    // Esc: ends a drag where it stands, drops the box.
    void cancel();
    // The copy box, marked on the grid until Esc (or the next copy or mirror takes it off).
    void setCopyMark(std::optional<GridBox> box);
    const std::optional<GridBox>& copyMark() const { return m_copyMark; }
    // Places effects of a kind into the active box, then clears it. Nothing without a box.
    std::vector<PlacedEffect> placeInBox(std::uint16_t kind, PlaceColor colorFrom);
    void setCrosshair(bool on);
    bool crosshair() const { return m_crosshair; }
    // The effect colour chosen in the transport panel.
    std::function<std::uint32_t()> chosenColor = [] { return 0x0000FFu; };

    // Opens "Modify Effect" (or "Modify PixelPlane Effect") on the effect at a grid point.
    void modifyEffectAt(GridPoint point);
    // Shows a box as the active one (a group move carries the box along).
    void showBox(const GridBox& box);

    // While set, a left click does nothing but call this, with the cell under it (none off the
    // cells); Esc unsets it in any state of the view.
    std::function<void(std::optional<GridPoint>)> waitingClick;
    // While set, Space over the active box calls this; true (it placed) clears the box.
    std::function<bool(const GridBox&)> spaceKey;

    // Every edit this view makes runs inside this, named and with the channels it may change,
    // so that the undo history records it. Unset, the edit simply runs.
    std::function<void(std::string_view description, const std::vector<RawChan*>& channels,
                       const std::function<void()>& edit)>
        recordEdit;

Q_SIGNALS:
    // Scroll position or zoom changed: the ruler, the channel pane and the audio pane follow.
    void viewChanged();
    // A transport key (1, 2, 3, 4, M, F1, F3, F5, F7, comma, period, slash) with no box and no drag.
    void transportKey(int key);
    // "R%d:C%d" under the mouse, or empty.
    void cursorText(const QString& text);
    void crosshairToggled(bool on);
    // The sequence's effects changed through this view.
    void edited();
    // Esc took the copy box's mark off the grid.
    void copyMarkCleared();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    enum class State { Idle, DrawingBox, BoxActive, Dragging };
    struct Drag {
        GuidKey channel = 0;
        std::size_t row = 0;
        std::uint32_t start = 0;
        DragMode mode = DragMode::Move;
    };

    RawChan* rowChannel(std::size_t row);
    void recorded(std::string_view description, const std::vector<RawChan*>& channels,
                  const std::function<void()>& edit);
    void syncScrollBars();
    void changed(); // the cache must be painted again
    // This view's own edit: the grid repaints, reading again only a rewritten record.
    void afterEdit(GuidKey rewritten = 0);
    void endDrag();
    void reportMissing();
    void showHover(const QPoint& pos, const QPoint& global);

    Session& m_session;
    EffectStore& m_store;
    GridRows& m_rows;
    Renderer m_renderer;
    GridPainter m_painter;
    GridGeometry m_view;
    QImage m_cache;
    bool m_cacheValid = false;
    bool m_syncing = false;
    bool m_missingReported = false;
    State m_state = State::Idle;
    std::optional<GridBox> m_box;
    std::optional<GridBox> m_copyMark;
    GridPoint m_anchor;
    Drag m_drag;
    std::optional<std::uint32_t> m_playCell;
    bool m_crosshair = false;
    std::optional<QPoint> m_mouse;
};

} // namespace vxo
