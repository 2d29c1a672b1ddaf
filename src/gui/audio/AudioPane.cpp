/*
 * Paints the song's waveform, or one bar strip per sticky channel, for the cells the grid shows,
 * together with a red play line. setSong, setFirstVisibleCell and closeSong store the view and
 * drop the cached waveform. paintEvent then reads the waveform again only when view() no longer
 * matches the cached one. showPosition turns song frames into an x through playMarkFor, moves the
 * line by invalidating only its old and new strips, and asks the grid to page right once per page.
 */
#include "audio/AudioPane.h"

#include "qt/BgrColor.h"
#include "channels/StickyChannels.h"
#include "model/RawChan.h"

#include <QPaintEvent>
#include <QPainter>

namespace vxo {

Audio::Audio(QWidget* parent) : QWidget(parent) {
    setObjectName("Audio");
    setMinimumHeight(100);
}

void Audio::setSong(std::filesystem::path drawnFile, std::int16_t scale, std::uint16_t gridCode) {
    m_file = std::move(drawnFile);
    m_scale = scale;
    m_gridCode = gridCode;
    // Clearing m_pagedOnce lets the next run past the right edge ask for a page again. Resetting
    // m_columnsView forces a fresh waveform read at the next paint.
    m_pagedOnce = false;
    m_columnsView.reset();
    update();
}

void Audio::closeSong() {
    m_file.clear();
    m_playX.reset();
    m_columnsView.reset();
    update();
}

void Audio::setFirstVisibleCell(std::uint32_t cell, int cellWidth) {
    m_firstCell = cell;
    m_cellWidth = cellWidth;
    // Scrolling to a new first cell counts as a new page, so one more page request is allowed.
    m_pagedOnce = false;
    update();
}

WaveView Audio::view() const {
    // Width and height are part of the view, so a resize also makes the next paint read the
    // waveform again.
    return {m_firstCell, m_cellWidth, width(), height(), m_gridCode, m_scale};
}

void Audio::showPosition(std::uint64_t songPosition) {
    const PlayMark mark = playMarkFor(songPosition, view());
    updatePlayLine(mark.x);
    // m_pagedOnce stays set until the view changes or a paint finds no play line, so one overrun
    // emits only one request.
    if (mark.pageRight && !m_pagedOnce) {
        m_pagedOnce = true;
        Q_EMIT pageRightRequested();
    }
}

void Audio::clearPosition() {
    updatePlayLine(std::nullopt);
}

void Audio::updatePlayLine(std::optional<int> x) {
    // An unchanged x repaints nothing.
    if (x == m_playX)
        return;
    // Each strip spans x - 1 to x + 1, e.g. columns 49 to 51 for x = 50. Invalidating the old
    // strip erases the old line, and the new strip draws the new one.
    auto strip = [this](std::optional<int> at) {
        if (at)
            update(*at - 1, 0, 3, height());
    };
    strip(m_playX);
    m_playX = x;
    strip(m_playX);
}

void Audio::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int mid = height() / 2;
    if (m_sticky) {
        paintSticky(p);
    } else if (!m_file.empty()) {
        // An empty m_columnsView never equals a view, so the first paint after a reset always
        // reads the waveform.
        if (m_columnsView != view()) {
            m_columns = waveformColumns(m_file, view());
            m_columnsView = view();
        }
        const QRect area = event->rect();
        p.setPen(Qt::black);
        // Only columns inside the dirty rectangle are drawn, which during playback is just the two
        // narrow strips.
        for (const WaveColumn& c : m_columns)
            if (c.x >= area.left() && c.x <= area.right())
                p.drawLine(c.x, mid - c.up, c.x, mid + c.down);
    }
    if (m_playX) {
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(*m_playX, 0, *m_playX, height());
    }
    // Once the play line is gone, the page flag clears, so the next play can page again.
    m_pagedOnce = m_pagedOnce && m_playX.has_value();
}

void Audio::showSticky(const Session* session) {
    m_sticky = session;
    update();
}

// One strip per sticky channel: a bar per visible cell, as high as the cell's level, in the
// cell's colour (RGB channels) or the channel's; white would vanish on the pane, so it is black.
void Audio::paintSticky(QPainter& p) const {
    const std::vector<const RawChan*> channels = stickyChannels(*m_sticky);
    if (channels.empty() || m_cellWidth <= 0)
        return;
    // Strips use integer division: a height of 100 with 3 channels gives 33-pixel strips and
    // leaves the last pixel row unused.
    const int strip = height() / static_cast<int>(channels.size());
    // Bars are one pixel narrower than the cell, leaving a gap between neighbours, but never
    // narrower than one pixel.
    const int barWidth = std::max(1, m_cellWidth - 1);
    auto visible = [](std::uint32_t bgr) {
        return (bgr & 0xFFFFFF) == 0xFFFFFF ? QColor(Qt::black) : fromBgr(bgr);
    };
    for (std::size_t s = 0; s < channels.size(); ++s) {
        const RawChan& c = *channels[s];
        const int top = static_cast<int>(s) * strip;
        const int bottom = top + strip - 1;
        // Per-cell colours are used only when the channel is RGB and has exactly one colour per
        // level. Otherwise the channel's single colour is used.
        const bool rgb = c.h_RGB != 0 && c.colors.size() == c.levels.size();
        for (int x = 0, cell = static_cast<int>(m_firstCell); x < width(); x += m_cellWidth, ++cell) {
            // Cells past the channel's last level stay blank.
            if (static_cast<std::size_t>(cell) >= c.levels.size())
                break;
            const float level = std::clamp(c.levels[static_cast<std::size_t>(cell)], 0.0f, 100.0f);
            // The bar rises from the strip's bottom line. Level 50 in a 33-pixel strip gives 50 /
            // 100 * 31 = 15.5, truncated to 15 pixels, and a bar of zero is skipped.
            const int bar = static_cast<int>(level / 100.0f * static_cast<float>(strip - 2));
            if (bar > 0)
                p.fillRect(x, bottom - bar, barWidth, bar,
                           visible(rgb ? c.colors[static_cast<std::size_t>(cell)] : c.color));
        }
        p.setPen(Qt::gray);
        p.drawLine(0, bottom, width(), bottom);
        p.setPen(Qt::black);
        p.drawText(4, top + 14, QString::fromStdString(c.name));
    }
}

} // namespace vxo
