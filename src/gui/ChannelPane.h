#pragma once

#include <QWidget>

namespace vxo {

class GridGeometry;
class Session;
struct GridRows;

// The channel pane left of the grid: the name of each row's channel at the row's height, on
// the document's grey, following the grid's first row and zoom.
class ChannelPane : public QWidget {
    Q_OBJECT
public:
    ChannelPane(const Session& session, const GridRows& rows, const GridGeometry& view, QWidget* parent = nullptr);
    // The sticky channels' names first, while "Show Sticky Channels" is on.
    void setStickyShown(bool on);

Q_SIGNALS:
    void focusToGrid();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const Session& m_session;
    const GridRows& m_rows;
    const GridGeometry& m_view;
    bool m_sticky = false;
};

} // namespace vxo
