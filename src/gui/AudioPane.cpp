#include "AudioPane.h"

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
    m_pagedOnce = false;
    update();
}

void Audio::closeSong() {
    m_file.clear();
    m_playX.reset();
    update();
}

void Audio::setFirstVisibleCell(std::uint32_t cell, int cellWidth) {
    m_firstCell = cell;
    m_cellWidth = cellWidth;
    m_pagedOnce = false;
    update();
}

WaveView Audio::view() const {
    return {m_firstCell, m_cellWidth, width(), height(), m_gridCode, m_scale};
}

void Audio::showPosition(std::uint64_t songPosition) {
    const PlayMark mark = playMarkFor(songPosition, view());
    m_playX = mark.x;
    if (mark.pageRight && !m_pagedOnce) {
        m_pagedOnce = true;
        Q_EMIT pageRightRequested();
    }
    update();
}

void Audio::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int mid = height() / 2;
    if (!m_file.empty()) {
        p.setPen(Qt::black);
        for (const WaveColumn& c : waveformColumns(m_file, view()))
            p.drawLine(c.x, mid - c.up, c.x, mid + c.down);
    }
    if (m_playX) {
        p.setPen(QPen(Qt::red, 1));
        p.drawLine(*m_playX, 0, *m_playX, height());
    }
    m_pagedOnce = m_pagedOnce && m_playX.has_value();
}

} // namespace vxo
