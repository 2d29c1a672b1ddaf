/*
 * Draws the strip above the grid and lets a right click move the play mark or the loop end.
 * paintEvent reads the session's document and the grid geometry (cell width, first visible cell),
 * so its columns line up with the grid's. mousePressEvent maps a click back to a cell through the
 * same geometry and edits the document. It then marks the session modified, repaints and emits
 * both signals so other panes can follow.
 */
#include "grid/TimeRulerPane.h"

#include "editor/GridGeometry.h"
#include "editor/TimeRuler.h"
#include "model/PlayMark.h"
#include "session/Session.h"

#include <QMouseEvent>
#include <QPainter>

namespace vxo {

TimeRulerPane::TimeRulerPane(Session& session, const GridGeometry& view, QWidget* parent)
    : QWidget(parent), m_session(session), m_view(view) {
    setObjectName("TimeRuler");
    setMinimumHeight(30);
    QFont f("Times New Roman");
    f.setPixelSize(14);
    setFont(f);
}

void TimeRulerPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const MyDocument& doc = m_session.document();
    const int h = height();
    const int cw = m_view.cellWidth();
    const std::uint32_t first = m_view.firstCell();
    const std::uint32_t cells = m_session.document().numberOfTimeCells();
    // A mark is drawn only when it is set, not scrolled off to the left and before the sequence
    // end. For example, with first 10 and width 8, cell 13 fills x 24 to 31.
    auto markCell = [&](std::optional<std::uint32_t> cell, QColor colour) {
        if (cell && *cell >= first && *cell < cells)
            p.fillRect(static_cast<int>(*cell - first) * cw, 0, cw, h, colour);
    };
    markCell(playMarkCell(doc), QColor(255, 0, 0));
    if (doc.h_AudioPlayMarkTimeUnitPosLoopEnd != 0) // 0: not set (it always lies after the mark)
        markCell(doc.h_AudioPlayMarkTimeUnitPosLoopEnd, QColor(0, 255, 0));
    p.setPen(Qt::black);
    // Stops at the sequence end, or once x passes the pane's right edge, so only visible cells are
    // drawn.
    for (std::uint32_t i = first; i < cells; ++i) {
        const int x = static_cast<int>(i - first) * cw;
        if (x > width())
            break;
        const RulerTick tick = rulerTick(i, doc.resolution());
        // tick.height is a fraction of the pane height: 0.5 on a 30 px pane gives a 15 px line up
        // from the bottom.
        const int len = static_cast<int>(tick.height * h);
        p.drawLine(x, h - len, x, h);
        if (tick.labelled) {
            const QString label = QString::fromStdString(rulerLabel(i, doc.resolution()));
            // The label sits right aligned in a 199 px box that ends just left of the tick, with
            // its text resting on the tick's top.
            p.drawText(QRect(x - 200, 0, 200 - 1, h - len), Qt::AlignRight | Qt::AlignBottom, label);
        }
    }
}

void TimeRulerPane::mousePressEvent(QMouseEvent* event) {
    // Only a right click changes marks, and never in show mode.
    if (event->button() != Qt::RightButton || m_session.flags().showMode)
        return;
    const auto cell = m_view.columnToCell(static_cast<int>(event->position().x()));
    // A click that maps to no cell does nothing.
    if (!cell)
        return;
    MyDocument& doc = m_session.document();
    if (event->modifiers() & Qt::ControlModifier) {
        // When setLoopEnd refuses, its reason is shown to the user.
        if (const auto refused = setLoopEnd(doc, *cell))
            m_session.prompts().message(*refused);
    } else {
        setPlayMark(doc, *cell);
    }
    m_session.flags().modified = true;
    update();
    Q_EMIT marksChanged();
    Q_EMIT focusToGrid();
}

} // namespace vxo
