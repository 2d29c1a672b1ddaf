#pragma once

#include "preview/PreviewDocument.h"

#include <QDialog>
#include <QImage>
#include <QObject>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace vxo {

class FileChooser;
class Session;

// "VXO Preview": the photograph, every object's lights in red, and the shape being drawn in
// white. Drawing: a line (pairs of clicks, up to 24 segments), a triangle (three clicks) or a
// box (two corners); Backspace drops the open piece, Space finishes, Escape abandons.
class LayoutWindow final : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Line, Triangle, Box };

    explicit LayoutWindow(QWidget* parent = nullptr);

    // Size, background and brightness (the picture is read again).
    void setPicture(QSize size, const QString& background, int brightness);
    void setDocument(const PreviewDocument* doc);
    void startShape(Mode mode);
    Mode mode() const { return m_mode; }
    // The points of the shape so far (segment ends in pairs for a line).
    const std::vector<ScreenPoint>& shape() const { return m_points; }

    QImage render();

    // A finished shape (its points), or an abandoned one (empty).
    std::function<void(Mode, std::vector<ScreenPoint>)> finished;
    // Z: the tool bar goes to the window's bottom right corner.
    std::function<void(QPoint)> moveToolBar;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void paintInto(QPainter& p);
    void end(bool keep);
    std::size_t wanted() const; // points that complete the shape (0: open-ended line)

    const PreviewDocument* m_doc = nullptr;
    QImage m_picture;
    Mode m_mode = Mode::None;
    std::vector<ScreenPoint> m_points; // fixed points; the last one follows the mouse while open
    bool m_open = false;               // the last point follows the mouse
};

// "Edit Preview ToolBar" with the preview window it works against: pick a layout, set it up,
// lock it, draw its objects, save it.
class LayoutEditor final : public QDialog {
    Q_OBJECT
public:
    LayoutEditor(Session& session, FileChooser& files, QWidget* parent = nullptr);
    ~LayoutEditor() override;

    // "Edit New Preview": shows the tool bar (and the preview window).
    void start();
    PreviewDocument& document() { return m_doc; }
    LayoutWindow& previewWindow() { return *m_window; }

    // The tool bar's buttons.
    void pickPreview();
    // Opens a layout file (or starts a new one when it does not exist).
    bool openLayout(const std::filesystem::path& file);
    void setResolution();
    void setPixelSize();
    void save();
    void startObject(LayoutWindow::Mode mode, QPushButton* button, bool tree);
    bool cancel();

private:
    void shapeFinished(LayoutWindow::Mode mode, std::vector<ScreenPoint> points);
    void applyPicture();
    void showButtons();

    Session& m_session;
    FileChooser& m_files;
    PreviewDocument m_doc;
    std::unique_ptr<LayoutWindow> m_window;
    QPushButton* m_pick = nullptr;
    QPushButton* m_resolution = nullptr;
    QPushButton* m_pixelSize = nullptr;
    QLabel* m_pixelSizeText = nullptr;
    QPushButton* m_line = nullptr;
    QPushButton* m_triangle = nullptr;
    QPushButton* m_custom = nullptr;
    QPushButton* m_tree = nullptr;
    QPushButton* m_active = nullptr;
    bool m_boxIsTree = false;
    bool m_picked = false;
};

} // namespace vxo
