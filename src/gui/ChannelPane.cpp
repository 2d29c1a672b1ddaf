#include "ChannelPane.h"

#include "BgrColor.h"
#include "channels/DisplayGroups.h"
#include "channels/StickyChannels.h"
#include "editor/GridGeometry.h"
#include "session/Session.h"

#include <QPainter>
#include <QWheelEvent>

namespace vxo {

ChannelPane::ChannelPane(const Session& session, const GridRows& rows, const GridGeometry& view, QWidget* parent)
    : QWidget(parent), m_session(session), m_rows(rows), m_view(view) {
    setObjectName("ChannelNamePane");
    setMinimumWidth(140);
    QFont f("Times New Roman");
    f.setPixelSize(14);
    setFont(f);
}

void ChannelPane::setStickyShown(bool on) {
    m_sticky = on;
    update();
}

void ChannelPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int grey = std::clamp<int>(m_session.document().h_GrayScaleLeftPane, 0, 255);
    p.fillRect(rect(), QColor(grey, grey, grey));
    const int lineHeight = fontMetrics().height();
    int stickyLines = 0;
    if (m_sticky)
        for (const RawChan* c : stickyChannels(m_session)) {
            p.setPen(Qt::black);
            p.drawText(QRect(2, stickyLines * lineHeight, width() - 4, lineHeight), Qt::AlignVCenter,
                       QString::fromStdString(c->name));
            ++stickyLines;
        }
    // The rows sit level with the grid's; the sticky names, when shown, lie over the top ones.
    const std::size_t end = m_view.firstRow() + m_view.rowsOnScreen();
    for (std::size_t r = m_view.firstRow(); r < end && r < m_rows.rows.size(); ++r) {
        const RawChan* c = m_rows.rowChannel(m_session, r);
        if (!c)
            continue;
        const int y = static_cast<int>(m_view.rowY(r));
        if (y < stickyLines * lineHeight)
            continue;
        QString text;
        if (c->h_RGB != 0)
            text = "RGB-";
        else if (isPixelPlane(*c))
            text = "PixelPlane-";
        text += QString::fromStdString(c->name);
        const std::uint32_t colour = (c->color & 0xFFFFFF) == 0xFFFFFF ? 0 : c->color;
        p.setPen(fromBgr(colour));
        p.drawText(QRect(2, y, width() - 4, m_view.rowHeight()), Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void ChannelPane::wheelEvent(QWheelEvent* event) {
    event->accept();
    Q_EMIT focusToGrid();
}

} // namespace vxo
