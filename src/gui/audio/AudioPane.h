#pragma once

#include "audio/Waveform.h"

#include <QWidget>

class QPainter;
#include <filesystem>
#include <optional>

namespace vxo {

class Session;

// The audio pane (`Audio`): the song's waveform for the visible cells and the red play line.
class Audio : public QWidget {
    Q_OBJECT
public:
    explicit Audio(QWidget* parent = nullptr);

    void setSong(std::filesystem::path drawnFile, std::int16_t scale, std::uint16_t gridCode);
    void closeSong();
    void setFirstVisibleCell(std::uint32_t cell, int cellWidth);
    // A position message from the output engine: frames since the start of the song.
    void showPosition(std::uint64_t songPosition);
    std::optional<int> playLineX() const { return m_playX; }
    // The song stopped: no play line.
    void clearPosition();
    // Shows the session's sticky channels instead of the waveform; nullptr goes back to it.
    void showSticky(const Session* session);
    bool stickyShown() const { return m_sticky != nullptr; }

Q_SIGNALS:
    // The play position ran past the visible cells: the grid should page right (once).
    void pageRightRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    WaveView view() const;
    void paintSticky(QPainter& p) const;
    void updatePlayLine(std::optional<int> x);

    std::filesystem::path m_file;
    std::int16_t m_scale = 0;
    std::uint16_t m_gridCode = 2;
    std::uint32_t m_firstCell = 0;
    int m_cellWidth = 20;
    std::optional<int> m_playX;
    // The waveform as last read, for the view it was read for: during playback the pane
    // repaints only the strips the play line leaves and enters.
    std::vector<WaveColumn> m_columns;
    std::optional<WaveView> m_columnsView;
    bool m_pagedOnce = false;
    const Session* m_sticky = nullptr;
};

} // namespace vxo
