/*
 * Draws each visible grid row's channel name beside the grid and turns clicks into row picks for
 * the whole-channel copy and removal commands. Painting and hit testing share one vertical origin,
 * the grid area's offset from this pane in window coordinates, so names and clicks line up with
 * the grid's rows. Clicks move the Phase machine. From Idle or Picked a click starts Picking, and
 * the next click fixes the range as channel keys. After beginPaste or beginRemove, the next click
 * is a target row that is confirmed and then emitted as a signal.
 */
#include "channels/ChannelPane.h"

#include "qt/BgrColor.h"
#include "channels/DisplayGroups.h"
#include "channels/StickyChannels.h"
#include "editor/EffectCommands.h"
#include "editor/GridGeometry.h"
#include "session/Session.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace vxo {

// The copy-range mark comes first, then at most one kind prefix, with a nonzero h_RGB taking
// precedence over the pixel-plane test; a marked RGB channel "Tree" reads "****RGB-Tree".
QString channelPaneText(const RawChan& c, bool inCopyRange) {
    QString text = inCopyRange ? "****" : "";
    if (c.h_RGB != 0)
        text += "RGB-";
    else if (isPixelPlane(c))
        text += "PixelPlane-";
    return text + QString::fromStdString(c.name);
}

ChannelPane::ChannelPane(Session& session, const GridRows& rows, const GridGeometry& view, QWidget* parent)
    : QWidget(parent), m_session(session), m_rows(rows), m_view(view) {
    setObjectName("ChannelNamePane");
    setMinimumWidth(140);
    QFont f("Times New Roman");
    f.setPixelSize(14);
    setFont(f);
    // Tracking delivers mouseMoveEvent with no button held, so a range being picked follows the
    // pointer between its two clicks.
    setMouseTracking(true);
}

void ChannelPane::setStickyShown(bool on) {
    m_sticky = on;
    update();
}

void ChannelPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Clamped so any stored value gives a valid grey level.
    const int grey = std::clamp<int>(m_session.document().h_GrayScaleLeftPane, 0, 255);
    p.fillRect(rect(), QColor(grey, grey, grey));
    const int lineHeight = fontMetrics().height();
    int stickyBottom = 0;
    if (m_sticky) {
        // One line each, level with the channel's strip in the audio pane when there is room.
        const std::vector<const RawChan*> sticky = stickyChannels(m_session);
        const int n = static_cast<int>(sticky.size());
        const int top =
            m_stickyArea ? m_stickyArea->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y()
                         : 0;
        // Example: an audio pane 90 px tall, three sticky channels and 16 px lines give strip 30
        // and step 30, so line i starts at top + 30*i + 7. With no audio pane, or no sticky
        // channels, each line takes one line height.
        const int strip = m_stickyArea && n > 0 ? m_stickyArea->height() / n : lineHeight;
        const int step = std::max(strip, lineHeight);
        p.setPen(Qt::black);
        for (int i = 0; i < n; ++i) {
            const QRect line(2, top + i * step + (step - lineHeight) / 2, width() - 4, lineHeight);
            p.drawText(line, Qt::AlignVCenter | Qt::TextSingleLine,
                       QString::fromStdString(sticky[static_cast<std::size_t>(i)]->name));
            // Holds the last sticky line's bottom so the row loop below skips rows that would draw
            // under the sticky names.
            stickyBottom = line.bottom() + 1;
        }
    }
    const int origin = rowOrigin();
    const std::size_t end = m_view.firstRow() + m_view.rowsOnScreen();
    // Stops at the screen's last row or the last grid row, whichever comes first; rows with no
    // channel draw nothing.
    for (std::size_t r = m_view.firstRow(); r < end && r < m_rows.rows.size(); ++r) {
        const RawChan* c = m_rows.rowChannel(m_session, r);
        if (!c)
            continue;
        const int y = origin + static_cast<int>(m_view.rowY(r));
        if (y < stickyBottom)
            continue;
        const QString text = channelPaneText(*c, marked(r));
        // A white channel colour, judged on the low 24 bits only, is drawn black; any other value
        // goes to fromBgr unchanged.
        const std::uint32_t colour = (c->color & 0xFFFFFF) == 0xFFFFFF ? 0 : c->color;
        p.setPen(fromBgr(colour));
        p.drawText(QRect(2, y, width() - 4, m_view.rowHeight()), Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

int ChannelPane::rowOrigin() const {
    // The rows sit level with the grid's, which lies below the waveform and the ruler.
    return m_gridArea ? m_gridArea->mapTo(window(), QPoint(0, 0)).y() - mapTo(window(), QPoint(0, 0)).y() : 0;
}

std::optional<std::size_t> ChannelPane::rowAt(int y) const {
    // Example: with origin 40, row height 20 and firstRow 10, y 85 gives inside 45 and row 12. A y
    // of 30 lies above the rows and gives nullopt, as does a zero row height.
    const int inside = y - rowOrigin();
    if (inside < 0 || m_view.rowHeight() <= 0)
        return std::nullopt;
    const std::size_t row = m_view.firstRow() + static_cast<std::size_t>(inside / m_view.rowHeight());
    if (row >= m_rows.rows.size())
        return std::nullopt;
    return row;
}

bool ChannelPane::marked(std::size_t row) const {
    // While picking, the range runs between the first click and the pointer in either direction,
    // so moving upward marks rows too.
    if (m_phase == Phase::Picking)
        return row >= std::min(m_first, m_last) && row <= std::max(m_first, m_last);
    const auto range = pickedRows();
    return range && row >= range->first && row <= range->second;
}

std::optional<std::pair<std::size_t, std::size_t>> ChannelPane::pickedRange() const {
    const auto& rows = m_rows.rows;
    // front() is only read when m_picked has entries; the empty case becomes nullopt just below,
    // whatever find returned.
    const auto first = std::find(rows.begin(), rows.end(), m_picked.empty() ? 0 : m_picked.front());
    if (m_picked.empty() || first == rows.end())
        return std::nullopt;
    const auto at = static_cast<std::size_t>(first - rows.begin());
    // The size check keeps std::equal inside rows. Example: picked {A,B} in rows {X,A,B} gives
    // (1,2), while {A,X,B} or {X,B,A} give nullopt, so a range that was split or reordered is
    // dropped.
    if (rows.size() - at < m_picked.size() || !std::equal(m_picked.begin(), m_picked.end(), first))
        return std::nullopt;
    return std::pair{at, at + m_picked.size() - 1};
}

std::optional<std::pair<std::size_t, std::size_t>> ChannelPane::pickedRows() const {
    // No range is reported while picking or waiting to remove, even if m_picked still holds keys.
    if (m_phase != Phase::Picked && m_phase != Phase::AwaitPaste)
        return std::nullopt;
    return pickedRange();
}

void ChannelPane::beginPaste() {
    // Only one wait is allowed at a time; since AwaitPaste is refused here, the range check that
    // follows can only pass in Picked.
    if (m_phase == Phase::AwaitRemove || m_phase == Phase::AwaitPaste) {
        m_session.prompts().message(kActionPending);
        return;
    }
    if (!pickedRows()) {
        m_session.prompts().message(kPickChannelsFirst);
        return;
    }
    m_session.prompts().message(kPasteToWhich);
    m_phase = Phase::AwaitPaste;
    update();
}

void ChannelPane::beginRemove() {
    // Unlike paste, removal may start from Picked; the range's keys stay, but pickedRows reports
    // none from then on.
    if (m_phase == Phase::AwaitRemove || m_phase == Phase::AwaitPaste || m_phase == Phase::Picking) {
        m_session.prompts().message(kActionPending);
        return;
    }
    if (m_session.prompts().askYesNo(kRemoveAllFirst) != Answer::Yes)
        return;
    m_phase = Phase::AwaitRemove;
    update();
}

void ChannelPane::clickRow(std::size_t row) {
    switch (m_phase) {
    case Phase::AwaitRemove:
        // The wait ends before the second question, so answering No also returns to Idle.
        m_phase = Phase::Idle;
        update();
        if (m_session.prompts().askYesNo(kRemoveAllSure) == Answer::Yes)
            Q_EMIT removeRequested(row);
        return;
    case Phase::AwaitPaste: {
        const auto range = pickedRows();
        if (!range) { // the picked channels left the rows shown
            m_phase = Phase::Idle;
            update();
            m_session.prompts().message(kPickChannelsFirst);
            return;
        }
        if (m_session.prompts().askYesNo(kPasteHere) != Answer::Yes) {
            m_phase = Phase::Picked; // the range stays for another try
            update();
            return;
        }
        m_phase = Phase::Idle;
        update();
        // The rows are read at the moment of the click, so they reflect where the picked channels
        // stand now.
        Q_EMIT pasteRequested(range->first, range->second, row);
        return;
    }
    case Phase::Picking: {
        m_last = row;
        m_phase = Phase::Picked;
        const std::size_t from = std::min(m_first, m_last);
        // Example: a first click on row 7 and a second on row 4 give from 4 and to 8, so rows 4 to
        // 7 are stored as four channel keys; to is clamped to the row count.
        const std::size_t to = std::min(std::max(m_first, m_last) + 1, m_rows.rows.size());
        m_picked.clear();
        if (from < to)
            m_picked.assign(m_rows.rows.begin() + static_cast<std::ptrdiff_t>(from),
                            m_rows.rows.begin() + static_cast<std::ptrdiff_t>(to));
        break;
    }
    case Phase::Idle:
    case Phase::Picked:
        // A new first click drops any earlier range; Picked does not wait for a command.
        m_first = m_last = row;
        m_phase = Phase::Picking;
        break;
    }
    update();
}

void ChannelPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || m_session.flags().showMode)
        return QWidget::mousePressEvent(event);
    if (const auto row = rowAt(static_cast<int>(event->position().y())))
        clickRow(*row);
    event->accept();
}

void ChannelPane::mouseMoveEvent(QMouseEvent* event) {
    if (m_phase != Phase::Picking)
        return;
    // Repaints only when the pointer crosses into another row.
    if (const auto row = rowAt(static_cast<int>(event->position().y())); row && *row != m_last) {
        m_last = *row;
        update();
    }
}

void ChannelPane::wheelEvent(QWheelEvent* event) {
    // The wheel never scrolls this pane; it is accepted here and focusToGrid is emitted instead.
    event->accept();
    Q_EMIT focusToGrid();
}

} // namespace vxo
