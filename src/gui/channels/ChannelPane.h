#pragma once

#include "model/GuidKey.h"

#include <QWidget>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace vxo {

class GridGeometry;
class Session;
struct GridRows;
struct RawChan;

// A row's line in the pane: "****" while the row lies in a whole-channel copy range, then
// "RGB-" or "PixelPlane-", then the channel's name.
QString channelPaneText(const RawChan& c, bool inCopyRange);

// The channel pane left of the grid: the name of each row's channel at the row's height, on
// the document's grey, following the grid's first row and zoom. Clicks pick the rows of the
// whole-channel commands: a first click starts a range of source rows, the mouse extends it,
// a second click ends it; "Copy - Paste Whole Channels" then waits for the row to paste to,
// "Remove All Effects from a Channel" for the row to clear. A picked range is held as its
// channels: after a display-group change it is where those channels are, while they still
// stand together in order, and is dropped otherwise.
class ChannelPane : public QWidget {
    Q_OBJECT
public:
    enum class Phase { Idle, Picking, Picked, AwaitPaste, AwaitRemove };

    ChannelPane(Session& session, const GridRows& rows, const GridGeometry& view, QWidget* parent = nullptr);
    // The sticky channels' names first, while "Show Sticky Channels" is on.
    void setStickyShown(bool on);
    // The grid's drawing area, whose rows the names sit level with.
    void alignWith(const QWidget* gridArea) { m_gridArea = gridArea; }
    // The audio pane, whose strips the sticky names sit level with.
    void alignStickyWith(const QWidget* stickyArea) { m_stickyArea = stickyArea; }
    bool stickyShown() const { return m_sticky; }

    Phase phase() const { return m_phase; }
    // The picked source rows, first to last in grid order; nullopt when none are picked or the
    // picked channels no longer stand together in the rows shown.
    std::optional<std::pair<std::size_t, std::size_t>> pickedRows() const;
    // "Copy - Paste Whole Channels": needs a picked range, then waits for the target row.
    void beginPaste();
    // "Remove All Effects from a Channel": asks, then waits for the row.
    void beginRemove();
    // The grid row under a point of the pane, if any.
    std::optional<std::size_t> rowAt(int y) const;
    // A click on a row as the mouse gives it.
    void clickRow(std::size_t row);

Q_SIGNALS:
    void focusToGrid();
    void pasteRequested(std::size_t firstSource, std::size_t lastSource, std::size_t target);
    void removeRequested(std::size_t row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int rowOrigin() const;
    bool marked(std::size_t row) const;
    // The rows of the picked channels, or nullopt.
    std::optional<std::pair<std::size_t, std::size_t>> pickedRange() const;

    Session& m_session;
    const GridRows& m_rows;
    const GridGeometry& m_view;
    bool m_sticky = false;
    const QWidget* m_gridArea = nullptr;
    const QWidget* m_stickyArea = nullptr;
    Phase m_phase = Phase::Idle;
    std::size_t m_first = 0; // rows of a range being picked
    std::size_t m_last = 0;
    std::vector<GuidKey> m_picked; // the channels of a picked range, in row order
};

} // namespace vxo
