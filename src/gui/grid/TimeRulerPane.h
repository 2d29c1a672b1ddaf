#pragma once

#include <QWidget>

namespace vxo {

class GridGeometry;
class Session;

// The time ruler above the grid: ticks and seconds for the visible cells, the play mark in
// red and the loop end in green. A right click sets the play mark, Ctrl+right click the loop end.
class TimeRulerPane : public QWidget {
    Q_OBJECT
public:
    TimeRulerPane(Session& session, const GridGeometry& view, QWidget* parent = nullptr);

Q_SIGNALS:
    // The play mark or the loop end changed (the transport panel shows the mark).
    void marksChanged();
    void focusToGrid();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    Session& m_session;
    const GridGeometry& m_view;
};

} // namespace vxo
