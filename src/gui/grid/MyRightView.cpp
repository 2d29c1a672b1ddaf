/*
 * Drives the grid view from the user's input and keeps its painted image current. m_view (a
 * GridGeometry) holds the zoom, the scroll position and the client size, and the scroll bars are
 * set from it. Every change marks the cached image stale, and paintEvent repaints it through
 * GridPainter, then draws the play line, the copy mark, the box and the crosshair over it. Mouse
 * presses step a small state machine: Idle to DrawingBox to BoxActive, or Idle to Dragging and
 * back on a second click. Each edit runs through recorded() and ends in afterEdit(), which decides
 * how much the painter must read again.
 */
#include "grid/MyRightView.h"

#include "grid/EffectDialogs.h"
#include "channels/DisplayGroups.h"
#include "editor/EffectEditor.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "store/StoreMessages.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <mutex>

namespace vxo {

MyRightView::MyRightView(Session& session, EffectStore& store, GridRows& rows, QWidget* parent)
    : QAbstractScrollArea(parent), m_session(session), m_store(store), m_rows(rows), m_renderer(session, store),
      m_painter(store) {
    setObjectName("MyRightView");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    // Drags and boxes are click, move, click with no button held, so move events must arrive
    // without a press; the cursor text and the crosshair need them too.
    viewport()->setMouseTracking(true);
    // paintEvent covers the whole viewport with the cache, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Scroll bar values are cells and rows (see syncScrollBars), so one step moves one cell or one
    // row.
    horizontalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setSingleStep(1);
    m_view.setZoom(static_cast<int>(session.document().h_NumPixelsTimeunit), 40);
}

// Null for a row past the end, for a key the channel list doesn't find, or for a channel whose
// active flag is 0; callers treat all three as an empty row.
RawChan* MyRightView::rowChannel(std::size_t row) {
    if (row >= m_rows.rows.size())
        return nullptr;
    RawChan* c = m_session.channels().findByKey(m_rows.rows[row]);
    return c && c->active != 0 ? c : nullptr;
}

void MyRightView::setZoom(GridZoom zoom) {
    m_view.setZoom(zoom);
    syncScrollBars();
    changed();
}

void MyRightView::contentChanged() {
    m_view.setContent(m_session.document().numberOfTimeCells(), m_rows.rows.size());
    // A box reaching past the new last row is dropped; cancel() also ends a drag if one is
    // running.
    if (m_box && (m_box->lastRow >= m_rows.rows.size()))
        cancel();
    effectsChanged();
}

void MyRightView::effectsChanged() {
    m_painter.effectsChanged();
    syncScrollBars();
    changed();
}

// A key of 0 means no single record was rewritten, so the painter keeps all it has read and only
// the cache is repainted.
void MyRightView::afterEdit(GuidKey rewritten) {
    if (rewritten != 0)
        m_painter.effectChanged(rewritten);
    changed();
}

void MyRightView::changed() {
    m_cacheValid = false;
    viewport()->update();
}

void MyRightView::syncScrollBars() {
    // Setting the scroll bars' values calls scrollContentsBy, which would write those values back
    // into m_view; m_syncing makes it return at once, so the bars follow m_view and never the
    // other way.
    m_syncing = true;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, static_cast<int>(m_view.horizontalMax()));
    h->setPageStep(static_cast<int>(m_view.visibleCells()));
    h->setValue(static_cast<int>(m_view.firstCell()));
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, static_cast<int>(m_view.verticalMax()));
    v->setPageStep(static_cast<int>(m_view.verticalPage()));
    v->setValue(static_cast<int>(m_view.firstRow()));
    m_syncing = false;
    Q_EMIT viewChanged();
}

// Runs when the user moves a scroll bar. dx and dy are unused because the whole cache is repainted
// from the bars' values.
void MyRightView::scrollContentsBy(int, int) {
    if (m_syncing)
        return;
    m_view.scrollToCell(horizontalScrollBar()->value());
    m_view.scrollToRow(verticalScrollBar()->value());
    changed();
    Q_EMIT viewChanged();
}

void MyRightView::scrollToCell(std::uint32_t cell) {
    m_view.scrollToCell(cell);
    syncScrollBars();
    changed();
}

void MyRightView::scrollToRow(std::size_t row) {
    m_view.scrollToRow(static_cast<std::int64_t>(row));
    syncScrollBars();
    changed();
}

void MyRightView::pageRight() {
    if (m_state == State::Dragging)
        return; // never under a drag
    scrollToCell(m_view.firstCell() + m_view.visibleCells());
}

// The play line is drawn over the cache, so the cache stays valid and only a 3-pixel strip around
// the old and the new line is repainted; for a cell at x = 100 that is update(99, 0, 3, height).
void MyRightView::setPlayCell(std::optional<std::uint32_t> cell) {
    if (cell == m_playCell)
        return;
    auto strip = [this](std::optional<std::uint32_t> c) {
        if (c && m_view.cellOnScreen(*c))
            viewport()->update(static_cast<int>(m_view.cellX(*c)) - 1, 0, 3, viewport()->height());
    };
    strip(m_playCell);
    m_playCell = cell;
    strip(m_playCell);
}

void MyRightView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    m_view.setClientSize(viewport()->width(), viewport()->height());
    m_view.setContent(m_session.document().numberOfTimeCells(), m_rows.rows.size());
    syncScrollBars();
    changed();
}

void MyRightView::paintEvent(QPaintEvent*) {
    // The image is made again only when the viewport's size changed; a stale cache of the right
    // size is painted over in place.
    if (!m_cacheValid || m_cache.size() != viewport()->size()) {
        if (m_cache.size() != viewport()->size())
            m_cache = QImage(viewport()->size(), QImage::Format_RGB32);
        m_view.setClientSize(viewport()->width(), viewport()->height());
        m_painter.paint(m_cache, m_session, m_rows, m_view);
        m_cacheValid = true;
        // Effect keys that the store lacks are cleared later on a zero-delay timer rather than
        // during the paint. The lambda holds its own copy of the list, and channels no longer
        // found are skipped.
        if (std::vector<GridPainter::Missing> missing = m_painter.takeMissing(); !missing.empty())
            QTimer::singleShot(0, this, [this, missing] {
                for (const auto& m : missing) {
                    RawChan* c = m_session.channels().findByKey(m.channel);
                    if (!c)
                        continue;
                    // The message is shown once per view; m_missingReported is never reset here,
                    // so later missing keys are cleared without a message.
                    if (!m_missingReported) {
                        m_missingReported = true;
                        m_session.prompts().message(
                            formatMessage(kPaintGuidNotFound.data(), c->name.c_str(), static_cast<int>(m.cell)));
                    }
                    // Clears the cell's effect key, then effectsChanged() makes the painter read
                    // the effects again and repaint.
                    c->ChanEffects.set(m.cell, 0);
                }
                effectsChanged();
            });
    }
    QPainter p(viewport());
    p.drawImage(0, 0, m_cache);
    if (m_playCell && m_view.cellOnScreen(*m_playCell)) {
        const int x = static_cast<int>(m_view.cellX(*m_playCell));
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(x, 0, x, viewport()->height());
    }
    if (m_copyMark)
        if (const auto r = m_view.boxFrame(*m_copyMark)) {
            p.setPen(QPen(QColor(255, 215, 0), 2, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r->x, r->y, r->width, r->height);
        }
    // The box and the crosshair are XORed into the pixels under them, so they show over any
    // colour. The play line and the copy mark are drawn before this, in plain colours.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    if (m_box)
        if (const auto r = m_view.boxFrame(*m_box)) {
            p.setPen(QPen(Qt::white, 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r->x, r->y, r->width, r->height);
        }
    if (m_crosshair && m_mouse) {
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(m_mouse->x(), 0, m_mouse->x(), viewport()->height());
        p.drawLine(0, m_mouse->y(), viewport()->width(), m_mouse->y());
    }
}

void MyRightView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    const QPoint pos = event->position().toPoint();
    const auto point = m_view.pointToCell(pos.x(), pos.y());
    if (waitingClick) {
        // The copy also keeps the function alive while it runs, even if the call clears
        // waitingClick.
        const auto call = waitingClick; // the call may unset it
        // A click below the last row is passed on as no point, like a click off the cells.
        call(point && point->row < m_rows.rows.size() ? point : std::nullopt);
        return;
    }
    // While dragging, a press drops the effect where it is. While drawing, a press fixes the box.
    // With a box active, only a press on its last corner reopens it from its first corner; other
    // presses leave it alone.
    switch (m_state) {
    case State::Dragging:
        endDrag();
        return;
    case State::DrawingBox:
        m_state = State::BoxActive;
        viewport()->update();
        return;
    case State::BoxActive:
        if (point && m_box && point->cell == m_box->lastCell && point->row == m_box->lastRow) {
            m_anchor = {m_box->firstCell, m_box->firstRow};
            m_state = State::DrawingBox;
        }
        return;
    case State::Idle:
        break;
    }
    if (!point)
        return;
    RawChan* c = rowChannel(point->row);
    if (!c)
        return;
    const auto startBox = [&] {
        m_anchor = *point;
        m_box = GridBox::spanning(*point, *point);
        m_state = State::DrawingBox;
        viewport()->update();
    };
    // Ctrl starts a box even over an effect.
    if (event->modifiers() & Qt::ControlModifier)
        return startBox();
    const auto hit = effectAt(m_renderer, *c, point->cell);
    if (!hit)
        return startBox();
    const auto found = m_store.effect(hit->key);
    // An effect key missing from the store is only dragged on a trigger row, with a default
    // EffectData standing in.
    if (!found && !isTriggerRow(*c))
        return;
    const EffectData e = found.value_or(EffectData{});
    const bool oneCell = hit->first == hit->last;
    // A one-cell effect with Shift held is resized. A press on an effect's last zone resizes it
    // and a press on its first zone moves it. A press anywhere else on the effect does nothing.
    DragMode mode = DragMode::Move;
    if (oneCell && (event->modifiers() & Qt::ShiftModifier))
        mode = DragMode::Resize;
    else if (hit->zone == EffectZone::Last)
        mode = DragMode::Resize;
    else if (hit->zone != EffectZone::First)
        return; // the middle of an effect
    if (!dragAllowed(*c, e, mode))
        return;
    // The channel is kept by key, not by pointer, and looked up on each move. start is the
    // effect's first cell.
    m_drag = {c->key, point->row, hit->first, mode};
    m_state = State::Dragging;
}

void MyRightView::endDrag() {
    m_state = State::Idle;
    // If the channel is gone, only the repaint and edited() remain.
    if (RawChan* c = m_session.channels().findByKey(m_drag.channel))
        endEffectDrag(m_renderer, *c);
    afterEdit();
    Q_EMIT edited();
}

void MyRightView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    const auto point = m_view.pointToCell(pos.x(), pos.y());
    // Rows are shown 1-based and cells as they are: row 0, cell 12 gives "R1:C12".
    Q_EMIT cursorText(point ? QString("R%1:C%2").arg(point->row + 1).arg(point->cell) : QString());
    if (m_crosshair) {
        m_mouse = pos;
        viewport()->update();
    }
    const auto cell = m_view.columnToCell(pos.x());
    if (m_state == State::DrawingBox && cell) {
        // The box's row comes from y alone and is clamped to the last row, so the box keeps
        // following below the rows. With 8 rows, firstRow 2, rowHeight 20 and y = 130, 2 + 6 = 8
        // is clamped to 7; a y above the view counts as 0.
        const std::size_t lastRow = m_rows.rows.empty() ? 0 : m_rows.rows.size() - 1;
        const auto row = static_cast<std::size_t>(std::clamp<std::int64_t>(
            m_view.firstRow() + static_cast<std::int64_t>(std::max(0, pos.y()) / m_view.rowHeight()), 0,
            static_cast<std::int64_t>(lastRow)));
        m_box = GridBox::spanning(m_anchor, {*cell, row});
        viewport()->update();
    } else if (m_state == State::Dragging && cell) {
        RawChan* c = m_session.channels().findByKey(m_drag.channel);
        if (!c)
            return;
        if (m_drag.mode == DragMode::Move) {
            // moveEffect returns the effect's first cell after the move. The drag starts the next
            // move from there, and only a real move repaints.
            const std::uint32_t now = moveEffect(m_session, m_store, m_renderer, *c, m_drag.start, *cell);
            if (now != m_drag.start)
                afterEdit();
            m_drag.start = now;
        } else if (resizeEffect(m_session, m_store, m_renderer, *c, m_drag.start, *cell)) {
            // A segment parent's members were rewritten too.
            if (c->h_SegmentChannel != 0)
                m_painter.effectsChanged();
            // The resized effect's record was rewritten, so the painter forgets just the key now
            // at the drag's start cell.
            afterEdit(c->ChanEffects.at(m_drag.start));
        }
    } else if (m_state == State::Idle && (event->modifiers() & Qt::ShiftModifier)) {
        showHover(pos, event->globalPosition().toPoint());
    }
}

void MyRightView::showHover(const QPoint& pos, const QPoint& global) {
    const auto point = m_view.pointToCell(pos.x(), pos.y());
    RawChan* c = point ? rowChannel(point->row) : nullptr;
    const auto hit = c ? effectAt(m_renderer, *c, point->cell) : std::nullopt;
    // With no effect under the mouse the tooltip is hidden. An effect missing from the store
    // leaves the current tooltip as it is.
    if (!hit) {
        QToolTip::hideText();
        return;
    }
    const auto found = m_store.effect(hit->key);
    if (!found)
        return;
    const EffectData& e = *found;
    QString text = QString::fromStdString(effectDescription(e, *c, hit->first, m_session.document()));
    // The description may use CRLF line ends, and they are turned into LF for the tooltip.
    text.replace("\r\n", "\n");
    QToolTip::showText(global, text, this);
}

void MyRightView::leaveEvent(QEvent* event) {
    Q_EMIT cursorText(QString());
    QAbstractScrollArea::leaveEvent(event);
}

void MyRightView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The first click of the pair may have taken hold of the effect, or started a box: both
    // are let go without a change.
    if (m_state == State::Dragging || m_state == State::DrawingBox) {
        m_state = State::Idle;
        m_box.reset();
        viewport()->update();
    }
    const QPoint pos = event->position().toPoint();
    if (const auto point = m_view.pointToCell(pos.x(), pos.y()))
        modifyEffectAt(*point);
}

void MyRightView::modifyEffectAt(GridPoint point) {
    // Nothing is edited in show mode.
    if (m_session.flags().showMode)
        return;
    RawChan* c = rowChannel(point.row);
    const auto hit = c ? effectAt(m_renderer, *c, point.cell) : std::nullopt;
    if (!hit)
        return;
    const auto found = m_store.effect(hit->key);
    if (!found)
        return;
    const EffectData& e = *found;
    if (!effectEditable(*c, e))
        return;
    // Set only inside the edit lambda, and it decides whether the painter, the cache and edited()
    // hear of the edit.
    bool changedAny = false;
    if (e.E_Cmd == kPixelPlane) {
        PixelPlaneEditorModel model(e);
        ModifyPixelPlaneDialog dialog(model, m_session.prompts(), this);
        if (dialog.exec() == QDialog::Accepted)
            recorded("Modify PixelPlane Effect", {c}, [&] {
                changedAny = applyEffectEdit(m_session, m_store, m_renderer, *c, hit->first, model.result());
                if (changedAny)
                    m_renderer.renderChannel(*c);
            });
    } else {
        EffectEditorModel model(e, m_session.document(), c->h_RGB != 0, EffectEditorModel::Mode::Effect,
                                isPixelPlane(*c));
        model.longest = longestEffectAt(m_session, m_renderer, *c, hit->first);
        ModifyEffectDialog dialog(model, m_session.prompts(), this);
        if (dialog.exec() == QDialog::Accepted)
            recorded(dialog.deleteRequested() ? "Delete Effect" : "Modify Effect", {c}, [&] {
                changedAny = dialog.deleteRequested() ? deleteEffectAt(m_session, *c, hit->first)
                                                      : applyEffectEdit(m_session, m_store, m_renderer, *c,
                                                                        hit->first, model.result());
                // A shorter or deleted effect leaves levels behind; the channel is rendered whole.
                if (changedAny)
                    m_renderer.renderChannel(*c);
            });
    }
    if (!changedAny)
        return;
    if (c->h_SegmentChannel != 0)
        m_painter.effectsChanged(); // the members' records were rewritten too
    // hit->key is the record that was edited or deleted, and the painter drops what it read of it.
    afterEdit(hit->key);
    Q_EMIT edited();
}

void MyRightView::recorded(std::string_view description, const std::vector<RawChan*>& channels,
                           const std::function<void()>& edit) {
    // With recordEdit set, that function is what runs the edit, so whether and when edit() runs is
    // up to it.
    if (recordEdit)
        recordEdit(description, channels, edit);
    else
        edit();
}

void MyRightView::showBox(const GridBox& box) {
    // A drag keeps its own state, so a box shown by others is ignored until the drag ends.
    if (m_state == State::Dragging)
        return;
    m_box = box;
    m_state = State::BoxActive;
    viewport()->update();
}

void MyRightView::cancel() {
    // endDrag() commits the effect at its current cells; nothing is moved back.
    if (m_state == State::Dragging)
        endDrag(); // the effect stays where it was taken to; its old cells go dark
    m_state = State::Idle;
    m_box.reset();
    viewport()->update();
}

void MyRightView::setCopyMark(std::optional<GridBox> box) {
    if (box == m_copyMark)
        return;
    m_copyMark = box;
    viewport()->update();
}

std::vector<PlacedEffect> MyRightView::placeInBox(std::uint16_t kind, PlaceColor colorFrom) {
    if (!m_box || m_state == State::Dragging || m_session.flags().showMode)
        return {};
    // The box is copied first because cancel() resets m_box.
    const GridBox box = *m_box;
    cancel();
    std::vector<RawChan*> channels;
    // Rows past the end are skipped, and so are rows whose channel isn't found. Unlike rowChannel,
    // inactive channels are kept.
    for (std::size_t r = box.firstRow; r <= box.lastRow && r < m_rows.rows.size(); ++r)
        if (RawChan* c = m_session.channels().findByKey(m_rows.rows[r]))
            channels.push_back(c);
    std::vector<PlacedEffect> placed;
    recorded("Place", channels, [&] {
        placed = placeEffects(m_session, m_store, m_renderer, m_rows, box, kind, colorFrom, chosenColor());
    });
    // The view repaints even when nothing was placed; edited() is sent only when something was.
    afterEdit();
    if (!placed.empty())
        Q_EMIT edited();
    return placed;
}

void MyRightView::setCrosshair(bool on) {
    if (on == m_crosshair)
        return;
    m_crosshair = on;
    // Without the reset, switching the crosshair on again would draw it at the old mouse position
    // until the mouse moves.
    if (!on)
        m_mouse.reset();
    viewport()->update();
    Q_EMIT crosshairToggled(on);
}

// Keys are tried in order: Space over the active box, then U, D and L to place into it, then Esc
// and scrolling in any state, then the transport keys and T only when idle. With Ctrl held, only
// Esc and scrolling act. Unhandled keys are ignored so the parent gets them.
void MyRightView::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (m_state == State::BoxActive && !ctrl && key == Qt::Key_Space && spaceKey && m_box) {
        if (spaceKey(*m_box))
            cancel();
        return;
    }
    if (m_state == State::BoxActive && !ctrl) {
        const std::pair<int, std::uint16_t> kinds[] = {{Qt::Key_U, kRampUp}, {Qt::Key_D, kRampDown}, {Qt::Key_L, kLevel}};
        for (const auto& [k, kind] : kinds)
            if (key == k) {
                placeInBox(kind, PlaceColor::Chosen);
                return;
            }
    }
    switch (key) {
    case Qt::Key_Escape:
        waitingClick = nullptr;
        cancel();
        if (m_copyMark) {
            setCopyMark(std::nullopt);
            Q_EMIT copyMarkCleared();
        }
        return;
    case Qt::Key_PageUp:
        // Clamped at 0 so the unsigned cell can't wrap: with firstCell 30 and 50 visible cells,
        // the view goes to cell 0.
        return scrollToCell(m_view.firstCell() > m_view.visibleCells() ? m_view.firstCell() - m_view.visibleCells() : 0);
    case Qt::Key_PageDown:
        return scrollToCell(m_view.firstCell() + m_view.visibleCells());
    case Qt::Key_Left:
        return scrollToCell(m_view.firstCell() > 0 ? m_view.firstCell() - 1 : 0);
    case Qt::Key_Right:
        return scrollToCell(m_view.firstCell() + 1);
    case Qt::Key_Up:
        return scrollToRow(m_view.firstRow() > m_view.verticalPage() ? m_view.firstRow() - m_view.verticalPage() : 0);
    case Qt::Key_Down:
        return scrollToRow(m_view.firstRow() + m_view.verticalPage());
    case Qt::Key_Home:
        return scrollToRow(0);
    case Qt::Key_End:
        return scrollToRow(m_rows.rows.size());
    default:
        break;
    }
    if (m_state == State::Idle && !ctrl) {
        const int transport[] = {Qt::Key_1,  Qt::Key_2,  Qt::Key_3,  Qt::Key_4,     Qt::Key_M,      Qt::Key_F1,
                                 Qt::Key_F3, Qt::Key_F5, Qt::Key_F7, Qt::Key_Comma, Qt::Key_Period, Qt::Key_Slash};
        for (int k : transport)
            if (key == k) {
                Q_EMIT transportKey(key);
                return;
            }
        if (key == Qt::Key_T) {
            setCrosshair(!m_crosshair);
            return;
        }
    }
    event->ignore();
}

void MyRightView::wheelEvent(QWheelEvent* event) {
    // Whole notches only: deltas under 120, as from fine-grained touchpads, give 0 and are
    // dropped.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    if (event->modifiers() & Qt::ControlModifier) {
        const GridZoom z = m_view.zoomStep(steps);
        // The new cell width is written into the document, which the constructor reads for the
        // starting zoom.
        m_session.document().h_NumPixelsTimeunit = static_cast<std::uint32_t>(z.cellWidth);
        setZoom(z);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // One page of cells per notch, with the sign flipped: a notch toward the user (steps = -1)
        // with 40 visible cells moves firstCell from 100 to 140.
        const std::int64_t by = -static_cast<std::int64_t>(steps) * m_view.visibleCells();
        scrollToCell(static_cast<std::uint32_t>(std::max<std::int64_t>(0, m_view.firstCell() + by)));
    } else {
        // One row per notch, clamped at row 0.
        scrollToRow(static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(m_view.firstRow()) - steps)));
    }
    event->accept();
}

} // namespace vxo
