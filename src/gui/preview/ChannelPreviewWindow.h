#pragma once

#include "preview/ChannelVectors.h"
#include "preview/PreviewLevels.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <span>

class QComboBox;

namespace vxo {

class Session;

// The channel strokes over the sequence's photograph, in its own window: edit mode draws and
// removes strokes with the mouse; playback paints each cell from the published levels.
class ChannelPreviewCanvas final : public QWidget {
    Q_OBJECT
public:
    ChannelPreviewCanvas(Session& session, QWidget* parent = nullptr);

    enum class StrokeMode { Single, Multiple };

    // The channel strokes go to (0: none).
    void setSelected(GuidKey key);
    GuidKey selected() const { return m_selected; }
    void setImage(int image); // -1: all
    int image() const { return m_image; }
    void setPenSize(std::uint16_t size) { m_pen = size; }
    std::uint16_t penSize() const { return m_pen; }
    void setStrokeMode(StrokeMode mode) { m_mode = mode; }
    StrokeMode strokeMode() const { return m_mode; }

    void setEditMode(bool on);
    bool editMode() const { return m_edit; }
    // Playback: the cell to show (none: edit view or idle).
    void showCell(std::optional<std::uint32_t> cell);
    // Takes the channels' levels and strokes again (after edits, before playing).
    void publish();
    // Takes the listed channels again (all of them when none is listed), sharing the others.
    void republish(std::span<const GuidKey> keys);
    const std::shared_ptr<const PreviewLevels>& levels() const { return m_levels; }
    // The background is read again (image, brightness or file changed).
    void backgroundChanged();
    // The next two left clicks give a stroke tip and where it moves to.
    void startAlignment();
    bool aligning() const { return m_align != Align::None; }
    // Edit mode: stores the view size, or rescales the strokes once it changed past 3 %.
    void fitToView();

    // Paints what the window shows into an image of the canvas's size (tests, screenshots).
    QImage render();

    // Multiple-channel mode asks which channels: positions in display order of the first and
    // last channel, or nullopt (single channel) / cancel is reported as {} by the host.
    std::function<std::optional<std::pair<std::size_t, std::size_t>>(bool& single)> askChannelRange;
    // Called after strokes changed (the sequence is modified).
    std::function<void()> strokesChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    enum class Align { None, Tip, Target };
    void paintInto(QPainter& p);
    void finishStroke(const Stroke& s);
    void deleteStrokes();
    const QImage& background();

    Session& m_session;
    GuidKey m_selected = 0;
    int m_image = -1;
    std::uint16_t m_pen = kMinPenSize;
    StrokeMode m_mode = StrokeMode::Single;
    bool m_edit = false;
    std::optional<std::uint32_t> m_cell;
    std::shared_ptr<const PreviewLevels> m_levels;
    std::optional<Stroke> m_drawing;
    Align m_align = Align::None;
    ScreenPoint m_tip;
    QImage m_background;
    QImage m_frame; // the playback picture of the cell shown
    bool m_backgroundValid = false;
};

// The window around the canvas, with the channel chooser above it.
class ChannelPreviewWindow final : public QWidget {
    Q_OBJECT
public:
    ChannelPreviewWindow(Session& session, QWidget* parent = nullptr);
    ChannelPreviewCanvas& canvas() { return *m_canvas; }
    // The channel list in display order, the selection kept where it can be.
    void refreshChannels();

private:
    Session& m_session;
    QComboBox* m_channels = nullptr;
    ChannelPreviewCanvas* m_canvas = nullptr;
};

} // namespace vxo
