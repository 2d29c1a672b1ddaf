// The layout editor: the tool bar, the preview window and the object dialogs.
#include "preview/LayoutEditor.h"
#include "qt/QtText.h"

#include "preview/LayoutEditing.h"
#include "preview/LightPlacement.h"
#include "preview/PreviewFile.h"
#include "preview/PreviewObjects.h"
#include "preview/PreviewPainting.h"
#include "session/Session.h"
#include "support/FileChooser.h"
#include "support/Files.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Converts the event's fractional position to whole screen pixels; toPoint rounds each coordinate,
// so 10.6 becomes 11.
ScreenPoint at(const QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    return {p.x(), p.y()};
}

// The kind of string: two radio buttons, none chosen at first.
struct KindChoice {
    QRadioButton* pixels;
    QRadioButton* normal;
    // The buttons share one QButtonGroup, so at most one can be checked, and neither is checked at
    // first; the buttons, group and rows belong to the parent dialog.
    KindChoice(QWidget* parent, QFormLayout* form) {
        pixels = new QRadioButton("String of Pixels", parent);
        normal = new QRadioButton("NON-Pixels (normal Light String)", parent);
        auto* group = new QButtonGroup(parent);
        group->addButton(pixels);
        group->addButton(normal);
        form->addRow(pixels);
        form->addRow(normal);
    }
    // Returns nullopt until the user picks a button. The line check passes that on to
    // makeLineObject, and the tree dialog turns it into its missing-information message.
    std::optional<StringKind> kind() const {
        if (pixels->isChecked())
            return StringKind::Pixels;
        if (normal->isChecked())
            return StringKind::Normal;
        return std::nullopt;
    }
};

// The range is set before the value, so a starting value outside [lo, hi] is clamped into it.
QSpinBox* spin(QWidget* parent, int lo, int hi, int value) {
    auto* s = new QSpinBox(parent);
    s->setRange(lo, hi);
    s->setValue(value);
    return s;
}

// OK runs check; the dialog stays open while it refuses.
std::optional<PreviewObject> runObjectDialog(QDialog& d, QFormLayout* form,
                                             const std::function<std::optional<PreviewObject>()>& check) {
    // The OK button is connected only to the lambda below, not straight to accept, so a refused
    // check leaves the dialog open for another try.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    std::optional<PreviewObject> made;
    // Capturing made and check by reference is valid only because d.exec() below runs the dialog's
    // event loop inside this call.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        made = check();
        if (made)
            d.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // Only the lambda above reaches Accepted, and it does so only after setting made; Cancel and
    // closing the window both return nullopt.
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    return made;
}

std::optional<PreviewObject> lineDialog(QWidget* parent, const std::vector<LineSegment>& segs,
                                        UserPrompts& prompts) {
    QDialog d(parent);
    d.setObjectName("LineObject");
    d.setWindowTitle("Line Object");
    auto* form = new QFormLayout(&d);
    // placeLine runs on a throwaway record with an empty third argument, only to get totalLength
    // for the summary label; the object itself is built later by makeLineObject.
    LineRecord probe;
    placeLine(probe, segs, {});
    form->addRow("Number of Segments", new QLabel(QString::number(segs.size()), &d));
    // The count shown is totalLength divided by 4 with integer division, so a totalLength of 402
    // shows 100.
    form->addRow("Total Screen Positions", new QLabel(QString::number(probe.totalLength / 4), &d));
    KindChoice kind(&d, form);
    // Pixels may be 0 to 100000 and starts at 0; channels per light may be 1 to 16 and starts at
    // 1.
    auto* pixels = spin(&d, 0, 100000, 0);
    auto* combine = new QCheckBox("Multiple Channels Creates Color", &d);
    auto* channels = spin(&d, 1, 16, 1);
    auto* name = new QLineEdit(&d);
    form->addRow("Number of Pixels", pixels);
    form->addRow(combine);
    form->addRow("Number of Channels", channels);
    form->addRow("Name", name);
    // The check reads the widgets again on every OK press, so after a refusal makeLineObject sees
    // whatever the user has changed since.
    return runObjectDialog(d, form, [&]() {
        LineInput in;
        in.name = name->text().toStdString();
        in.kind = kind.kind();
        in.pixelCount = static_cast<std::uint32_t>(pixels->value());
        in.multipleChannelsMakeColour = combine->isChecked();
        in.channelsPerLight = static_cast<std::uint16_t>(channels->value());
        return makeLineObject(in, segs, prompts);
    });
}

std::optional<PreviewObject> triangleDialog(QWidget* parent, const std::array<ScreenPoint, 3>& corners,
                                            UserPrompts& prompts) {
    QDialog d(parent);
    d.setObjectName("TriangleObject");
    d.setWindowTitle("Triangle Object");
    auto* form = new QFormLayout(&d);
    auto* name = new QLineEdit(&d);
    form->addRow("Name", name);
    // The name is the only input here; the three corners come from the clicks in the preview
    // window.
    return runObjectDialog(
        d, form, [&]() { return makeTriangleObject(name->text().toStdString(), corners, prompts); });
}

// The cells of a custom box; a click switches a cell's light on or off.
class CellGrid final : public QWidget {
public:
    // Holds a reference to the caller's record, so each toggle writes straight into the
    // CustomRecord that customDialog later hands to makeCustomObject. fit() sizes the widget to
    // the grid at once.
    CellGrid(CustomRecord& grid, QWidget* parent) : QWidget(parent), m_grid(grid) { fit(); }
    // Shrinking is refused only once the cell is under 6 pixels. From 30 in steps of 2 the cell
    // can reach 6 and then 4, which is the smallest size; at 4 each square is drawn 3 by 3.
    // Growing has no upper limit.
    void grow(int by) {
        if (by < 0 && m_cell < 6)
            return;
        m_cell += by;
        fit();
        update();
    }

protected:
    // The cells are stored row by row, so cell (r, c) is at r * columns + c. Each square is drawn
    // one pixel short of m_cell, which leaves the dark fill showing as grid lines. Red marks a
    // cell that is on and grey one that is off.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(40, 40, 40));
        for (std::uint32_t r = 0; r < m_grid.rows; ++r)
            for (std::uint32_t c = 0; c < m_grid.columns; ++c) {
                const QRect cell(static_cast<int>(c) * m_cell, static_cast<int>(r) * m_cell, m_cell - 1,
                                 m_cell - 1);
                p.fillRect(cell,
                           m_grid.cells[r * m_grid.columns + c] ? QColor(255, 60, 60) : QColor(90, 90, 90));
            }
    }
    void mousePressEvent(QMouseEvent* e) override {
        const QPoint p = e->position().toPoint();
        // Integer division maps the click to a cell; with m_cell 30, a click at (65, 10) gives
        // column 2, row 0.
        const int c = p.x() / m_cell, r = p.y() / m_cell;
        if (c < 0 || r < 0 || c >= static_cast<int>(m_grid.columns) || r >= static_cast<int>(m_grid.rows))
            return;
        auto& cell = m_grid.cells[static_cast<std::size_t>(r) * m_grid.columns + static_cast<std::size_t>(c)];
        // Any nonzero value counts as on, so a click always stores exactly 0 or 1.
        cell = cell ? 0 : 1;
        update();
    }

private:
    void fit() {
        // A fixed size keeps layouts from stretching the widget, so the squares drawn and the
        // click-to-cell division keep using the same m_cell.
        setFixedSize(static_cast<int>(m_grid.columns) * m_cell, static_cast<int>(m_grid.rows) * m_cell);
    }
    CustomRecord& m_grid;
    // Side of one cell in screen pixels, changed by grow.
    int m_cell = 30;
};

// grid arrives by value, so the toggles in CellGrid change this local copy, and the OK check
// passes the edited copy to makeCustomObject.
std::optional<PreviewObject> customDialog(QWidget* parent, ScreenPoint topLeft, CustomRecord grid,
                                          UserPrompts& prompts) {
    QDialog d(parent);
    d.setObjectName("CustomObject");
    d.setWindowTitle("Custom Object");
    auto* form = new QFormLayout(&d);
    auto* scroll = new CellGrid(grid, &d);
    auto* sizes = new QHBoxLayout;
    auto* larger = new QPushButton("Larger", &d);
    auto* smaller = new QPushButton("Smaller", &d);
    sizes->addWidget(larger);
    sizes->addWidget(smaller);
    // Each Larger or Smaller click changes the cell side by 2 pixels and resizes the grid widget.
    QObject::connect(larger, &QPushButton::clicked, &d, [scroll] { scroll->grow(2); });
    QObject::connect(smaller, &QPushButton::clicked, &d, [scroll] { scroll->grow(-2); });
    auto* name = new QLineEdit(&d);
    form->addRow(scroll);
    form->addRow(sizes);
    form->addRow("Name", name);
    return runObjectDialog(
        d, form, [&]() { return makeCustomObject(name->text().toStdString(), topLeft, grid, prompts); });
}

// Works in two steps: Create Tree must build a TreeRecord first, and OK then passes tree, which is
// still nullopt if Create never succeeded, to makeTreeObject along with the name.
std::optional<PreviewObject> treeDialog(QWidget* parent, const Box& box, std::uint32_t lightSize,
                                        UserPrompts& prompts) {
    QDialog d(parent);
    d.setObjectName("TreeObject");
    d.setWindowTitle("Tree Object");
    auto* form = new QFormLayout(&d);
    auto* strings = spin(&d, 0, 500, 0);
    form->addRow("Number Strings In MegaTree", strings);
    KindChoice kind(&d, form);
    auto* pixels = spin(&d, 0, 100000, 0);
    form->addRow("Number of Pixels", pixels);
    auto* create = new QPushButton("Create Tree", &d);
    form->addRow(create);
    auto* name = new QLineEdit(&d);
    form->addRow("Name", name);
    std::optional<TreeRecord> tree;
    QObject::connect(create, &QPushButton::clicked, &d, [&] {
        // value_or is there only so the struct can be built; when no kind is chosen, the check
        // below returns before the input is used.
        const TreeInput in{static_cast<std::uint32_t>(strings->value()),
                           kind.kind().value_or(StringKind::Pixels),
                           static_cast<std::uint32_t>(pixels->value())};
        if (!kind.kind()) {
            prompts.message(kTreeMissingInfo);
            return;
        }
        // treeProblem judges the input against the box's width and height; any message it returns
        // is shown and no tree is built.
        if (const auto problem = treeProblem(in, box.width, box.height)) {
            prompts.message(*problem);
            return;
        }
        tree = buildTree(in, box.width, box.height, lightSize);
        // Hiding the button after a successful build means the tree cannot be rebuilt with other
        // values inside the same dialog.
        create->hide();
    });
    return runObjectDialog(
        d, form, [&]() { return makeTreeObject(name->text().toStdString(), box.topLeft, tree, prompts); });
}

} // namespace

// ---- the preview window ----

LayoutWindow::LayoutWindow(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
    setObjectName("VXO_Preview");
    setWindowTitle("VXO Preview");
    // Mouse tracking makes mouseMoveEvent fire with no button held, so the open point of a shape
    // follows the cursor between clicks.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintInto always fills the whole rectangle first, so Qt does not need to clear the
    // background before each paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(640, 480);
}

void LayoutWindow::setPicture(QSize size, const QString& background, int brightness) {
    // A width or height under 100 keeps the current size, so a fresh document with no size leaves
    // the window at 640 by 480. The background is built for the window size after any resize.
    if (size.width() >= 100 && size.height() >= 100)
        resize(size);
    m_picture = previewBackground(background, this->size(), brightness);
    update();
}

void LayoutWindow::setDocument(const PreviewDocument* doc) {
    // The document is not owned here; every paint reads through this pointer, and a null pointer
    // paints only the picture.
    m_doc = doc;
    update();
}

// Any points already placed are dropped without calling finished. cancel uses Mode::None to clear
// a shape this way.
void LayoutWindow::startShape(Mode mode) {
    m_mode = mode;
    m_points.clear();
    m_open = false;
    setFocus();
    update();
}

std::size_t LayoutWindow::wanted() const {
    // The number of points a shape needs: 3 for a triangle and 2 for a box. Lines have no fixed
    // count and return 0, as does None.
    return m_mode == Mode::Triangle ? 3 : m_mode == Mode::Box ? 2 : 0;
}

void LayoutWindow::end(bool keep) {
    // The mode and points are copied before the reset, so the callback sees them while the window
    // is already out of shape mode. An empty list tells shapeFinished the shape was dropped.
    const Mode mode = m_mode;
    std::vector<ScreenPoint> points = keep ? m_points : std::vector<ScreenPoint>{};
    m_mode = Mode::None;
    m_points.clear();
    m_open = false;
    update();
    if (finished)
        finished(mode, std::move(points));
}

void LayoutWindow::mousePressEvent(QMouseEvent* e) {
    if (m_mode == Mode::None || e->button() != Qt::LeftButton)
        return;
    const ScreenPoint p = at(e);
    // A line keeps its points in pairs, start then end. Clicking A gives [A, A] with the end open;
    // moving gives [A, M]; clicking B fixes [A, B]; clicking C starts [A, B, C, C]. No new segment
    // starts once 2 * kMaxLineSegments points exist.
    if (m_mode == Mode::Line) {
        if (m_open) {
            m_points.back() = p;
            m_open = false;
        } else if (m_points.size() < 2 * kMaxLineSegments) {
            m_points.push_back(p);
            m_points.push_back(p);
            m_open = true;
        }
    } else {
        // For a triangle, the first click pushes A twice: a fixed corner and an open one. Each
        // later click fixes the open point and opens another while fewer than wanted() exist.
        // Clicks A, B, C give [A, A], [A, B, B], then [A, B, C]. A box closes at [A, B] after its
        // second click; later clicks change nothing.
        if (m_open) {
            m_points.back() = p;
            m_open = false;
        }
        if (m_points.size() < wanted()) {
            if (m_points.empty())
                m_points.push_back(p);
            if (m_points.size() < wanted()) {
                m_points.push_back(p);
                m_open = true;
            }
        }
    }
    update();
}

void LayoutWindow::mouseMoveEvent(QMouseEvent* e) {
    // Only the open point, always the last one, follows the cursor; fixed points stay where they
    // were clicked.
    if (m_open && !m_points.empty()) {
        m_points.back() = at(e);
        update();
    }
}

void LayoutWindow::keyPressEvent(QKeyEvent* e) {
    // Z works in any mode: it moves this window to the top left of its screen's available area and
    // asks the tool bar to sit at the window's bottom right corner.
    if (e->key() == Qt::Key_Z) {
        if (QScreen* s = screen())
            move(s->availableGeometry().topLeft());
        if (moveToolBar)
            moveToolBar(frameGeometry().bottomRight());
        return;
    }
    if (m_mode == Mode::None) {
        QWidget::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape:
        end(false);
        return;
    case Qt::Key_Backspace:
        if (m_open) {
            // Drops the open piece.
            if (m_mode == Mode::Line || m_mode == Mode::Box)
                m_points.resize(m_points.size() >= 2 ? m_points.size() - 2 : 0);
            else
                m_points.pop_back();
            m_open = false;
        } else if (!m_points.empty()) {
            // A second Backspace makes the last fixed point follow the cursor again, so the next
            // click places it anew; a triangle at [A, B] reopens B.
            m_open = true; // reopens the last piece
        }
        update();
        return;
    case Qt::Key_Space:
        // A line that is open always ends in a full pair, so removing two points drops just the
        // unfinished segment. If no segment is left, finished gets an empty list, the same as
        // Escape.
        if (m_mode == Mode::Line) {
            if (m_open)
                m_points.resize(m_points.size() - 2);
            end(!m_points.empty());
        } else if (!m_open && m_points.size() == wanted()) {
            end(true);
        }
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

// Paints the background, then the layout's objects, then the shape in progress as 1-pixel white
// lines over them.
void LayoutWindow::paintInto(QPainter& p) {
    p.fillRect(rect(), Qt::black);
    if (!m_picture.isNull())
        p.drawImage(0, 0, m_picture);
    if (m_doc)
        paintLayout(p, *m_doc);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(Qt::NoBrush);
    const auto q = [](const ScreenPoint& s) {
        return QPoint(s.x, s.y);
    };
    if (m_mode == Mode::Line) {
        for (std::size_t i = 0; i + 1 < m_points.size(); i += 2)
            p.drawLine(q(m_points[i]), q(m_points[i + 1]));
    } else if (m_mode == Mode::Triangle) {
        for (std::size_t i = 0; i + 1 < m_points.size(); ++i)
            p.drawLine(q(m_points[i]), q(m_points[i + 1]));
        if (m_points.size() == 3)
            p.drawLine(q(m_points[2]), q(m_points[0]));
    } else if (m_mode == Mode::Box && m_points.size() == 2) {
        // normalized() lets a box dragged up or to the left still draw with a positive width and
        // height.
        p.drawRect(QRect(q(m_points[0]), q(m_points[1])).normalized());
    }
}

void LayoutWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintInto(p);
}

QImage LayoutWindow::render() {
    // Uses the same painting path as paintEvent, drawn into an RGB32 image of the window's current
    // size.
    QImage out(size(), QImage::Format_RGB32);
    QPainter p(&out);
    paintInto(p);
    return out;
}

// ---- the tool bar ----

LayoutEditor::LayoutEditor(Session& session, FileChooser& files, QWidget* parent)
    : QDialog(parent), m_session(session), m_files(files), m_window(std::make_unique<LayoutWindow>()) {
    setObjectName("EditPreviewToolBar");
    setWindowTitle("Edit Preview ToolBar");
    setModal(false);
    auto* grid = new QGridLayout(this);
    auto button = [this](const char* text) {
        auto* b = new QPushButton(text, this);
        // Each button's object name is its caption, so it can be looked up by that text.
        b->setObjectName(text);
        b->setCheckable(false);
        return b;
    };
    m_pick = button("Pick Preview");
    m_resolution = button("Set Resolution");
    m_pixelSize = button("SetPixelSize");
    // Shows the light size of the default document until openLayout and setPixelSize update it.
    m_pixelSizeText = new QLabel(QString::number(m_doc.lightSize), this);
    auto* saveButton = button("Save");
    m_line = button("Line");
    m_triangle = button("Triangle");
    m_custom = button("Custom");
    m_tree = button("Tree");
    auto* cancelButton = button("Cancel");
    grid->addWidget(m_pick, 0, 0);
    grid->addWidget(m_resolution, 0, 1);
    grid->addWidget(m_pixelSize, 1, 0);
    grid->addWidget(m_pixelSizeText, 1, 1);
    grid->addWidget(m_line, 2, 0);
    grid->addWidget(m_triangle, 2, 1);
    grid->addWidget(m_custom, 3, 0);
    grid->addWidget(m_tree, 3, 1);
    grid->addWidget(saveButton, 4, 0);
    grid->addWidget(cancelButton, 4, 1);
    // The shape buttons stay hidden until a layout is locked, and Set Resolution stays disabled
    // until a preview is opened.
    for (QPushButton* b : {m_line, m_triangle, m_custom, m_tree})
        b->hide();
    m_resolution->setEnabled(false);
    connect(m_pick, &QPushButton::clicked, this, &LayoutEditor::pickPreview);
    connect(m_resolution, &QPushButton::clicked, this, &LayoutEditor::setResolution);
    connect(m_pixelSize, &QPushButton::clicked, this, &LayoutEditor::setPixelSize);
    connect(saveButton, &QPushButton::clicked, this, &LayoutEditor::save);
    connect(m_line, &QPushButton::clicked, this,
            [this] { startObject(LayoutWindow::Mode::Line, m_line, false); });
    connect(m_triangle, &QPushButton::clicked, this,
            [this] { startObject(LayoutWindow::Mode::Triangle, m_triangle, false); });
    connect(m_custom, &QPushButton::clicked, this,
            [this] { startObject(LayoutWindow::Mode::Box, m_custom, false); });
    connect(m_tree, &QPushButton::clicked, this,
            [this] { startObject(LayoutWindow::Mode::Box, m_tree, true); });
    connect(cancelButton, &QPushButton::clicked, this, &LayoutEditor::cancel);
    m_window->setDocument(&m_doc);
    // The window reports finished or dropped shapes here, and the Z key moves this tool bar
    // through moveToolBar.
    m_window->finished = [this](LayoutWindow::Mode mode, std::vector<ScreenPoint> points) {
        shapeFinished(mode, std::move(points));
    };
    m_window->moveToolBar = [this](QPoint corner) {
        move(corner);
    };
}

LayoutEditor::~LayoutEditor() = default;

void LayoutEditor::start() {
    // The window is shown first, so raise() puts the tool bar above it.
    m_window->show();
    show();
    raise();
}

// Lists the preview files in the home preview folder. OK with nothing selected shows a message and
// keeps the dialog open; NEW asks for a name and closes only when newPreviewFile returns a path.
void LayoutEditor::pickPreview() {
    const auto folder = m_session.homeSubfolder(kPreviewFolderName);
    QDialog d(this);
    d.setWindowTitle("Pick Preview");
    auto* layout = new QVBoxLayout(&d);
    auto* list = new QListWidget(&d);
    for (const std::string& f : previewFiles(folder))
        list->addItem(QString::fromStdString(f));
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    QPushButton* fresh = buttons->addButton("NEW", QDialogButtonBox::ActionRole);
    layout->addWidget(buttons);
    std::optional<std::filesystem::path> chosen;
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (list->selectedItems().isEmpty()) {
            m_session.prompts().message(kNoPreviewSelected);
            return;
        }
        chosen = folder / list->selectedItems().front()->text().toStdString();
        d.accept();
    });
    connect(fresh, &QPushButton::clicked, &d, [&] {
        bool ok = false;
        const QString name =
            QInputDialog::getText(&d, QString(), qs(kTypePreviewName), QLineEdit::Normal, QString(), &ok);
        if (!ok)
            return;
        chosen = newPreviewFile(folder, name.toStdString(), m_session.prompts());
        if (chosen)
            d.accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    // openLayout's result is not checked; when loading fails, the tool bar stays in its unpicked
    // state.
    if (d.exec() == QDialog::Accepted && chosen)
        openLayout(*chosen);
}

bool LayoutEditor::openLayout(const std::filesystem::path& file) {
    std::error_code ec;
    // An error while checking the path makes exists return false, so that case also starts a new
    // document instead of loading one.
    if (std::filesystem::exists(file, ec)) {
        auto doc = loadPreview(file, m_session.prompts());
        // When loading fails, the current document is left unchanged and the tool bar keeps its
        // state.
        if (!doc)
            return false;
        m_doc = std::move(*doc);
    } else {
        m_doc = PreviewDocument{};
        m_doc.file = file;
        m_doc.isNew = true;
        createFolder(file.parent_path());
    }
    m_picked = true;
    setWindowTitle(qs(kToolBarTitle) + QString::fromStdString(file.filename().string()));
    m_pick->hide();
    m_pixelSizeText->setText(QString::number(m_doc.lightSize));
    m_resolution->setEnabled(true);
    // A document that is already locked skips the resolution step and goes straight to the shape
    // buttons.
    if (m_doc.locked) {
        m_resolution->hide();
        showButtons();
    }
    applyPicture();
    // The document is set again so the window repaints with the newly loaded objects.
    m_window->setDocument(&m_doc);
    return true;
}

void LayoutEditor::applyPicture() {
    // The sizes are passed as given; setPicture ignores either one under 100.
    m_window->setPicture(QSize(static_cast<int>(m_doc.width), static_cast<int>(m_doc.height)),
                         QString::fromStdString(m_doc.background), m_doc.brightness);
}

void LayoutEditor::showButtons() {
    for (QPushButton* b : {m_line, m_triangle, m_custom, m_tree})
        b->show();
}

void LayoutEditor::setResolution() {
    // Snapshot used to undo Test Settings on Cancel and to tell whether anything changed.
    const PreviewDocument before = m_doc;
    QDialog d(this);
    d.setObjectName("SetUp");
    d.setWindowTitle("SetUp");
    auto* form = new QFormLayout(&d);
    // The current width and height are clamped into the allowed range before they seed the
    // spinners.
    auto* width = spin(&d, static_cast<int>(kMinPreviewWidth), static_cast<int>(kMaxPreviewWidth),
                       static_cast<int>(clampedWidth(m_doc.width)));
    auto* height = spin(&d, static_cast<int>(kMinPreviewHeight), static_cast<int>(kMaxPreviewHeight),
                        static_cast<int>(clampedHeight(m_doc.height)));
    auto* file = new QLineEdit(QString::fromStdString(m_doc.background), &d);
    file->setReadOnly(true);
    auto* pick = new QPushButton("BackGround Image", &d);
    auto* brightness = spin(&d, -kMaxPreviewBrightness, kMaxPreviewBrightness, m_doc.brightness);
    auto* test = new QPushButton("Test Settings", &d);
    auto* lock = new QPushButton("Lock Resolution and Image", &d);
    form->addRow("Resolution Width Preview Screen", width);
    form->addRow("Resolution Height Preview Screen", height);
    form->addRow("File Name for Background BitMap", file);
    form->addRow(pick);
    form->addRow("Brightness", brightness);
    form->addRow(test);
    form->addRow(lock);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    // Copies the four fields into the document; Test, Lock and OK all call it, and the Cancel path
    // restores the snapshot.
    auto take = [&] {
        m_doc.width = static_cast<std::uint32_t>(width->value());
        m_doc.height = static_cast<std::uint32_t>(height->value());
        m_doc.background = file->text().toStdString();
        m_doc.brightness = brightness->value();
    };
    connect(pick, &QPushButton::clicked, &d, [&] {
        m_session.prompts().message(kIdentifyBackground);
        FileRequest req;
        req.filter = "BackGround Image (*.bmp *.png *.jpg *.jpeg)";
        req.startFolder = m_session.homeSubfolder(kPreviewFolderName);
        if (const auto f = m_files.choose(req))
            file->setText(QString::fromStdString(f->string()));
    });
    connect(test, &QPushButton::clicked, &d, [&] {
        take();
        applyPicture();
    });
    // Lock closes the dialog with result 2 only when lockLayout accepts. That result is neither
    // Accepted nor Rejected, so it skips the restore below and keeps the taken values.
    connect(lock, &QPushButton::clicked, &d, [&] {
        take();
        if (lockLayout(m_doc, m_session.prompts())) {
            applyPicture();
            d.done(2);
        }
    });
    // OK keeps the dialog open unless the user answers Yes.
    connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (m_session.prompts().askYesNo(kUnlockedExitQuestion) == Answer::Yes) {
            take();
            d.accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    const int result = d.exec();
    // Undoes everything, including values applied by Test: width 800 changed to 1024 by Test and
    // then cancelled goes back to 800.
    if (result == QDialog::Rejected) {
        m_doc = before; // the window goes back to its previous picture
        applyPicture();
        return;
    }
    // The changed flag is only ever raised here; it stays set if it already was, or if any of the
    // four fields now differs from the snapshot.
    m_doc.changed = m_doc.changed || m_doc.width != before.width || m_doc.height != before.height ||
                    m_doc.background != before.background || m_doc.brightness != before.brightness;
    applyPicture();
    if (m_doc.locked) {
        m_resolution->hide();
        showButtons();
    }
}

void LayoutEditor::setPixelSize() {
    QDialog d(this);
    d.setWindowTitle("Size Of Lights on Preview");
    auto* layout = new QVBoxLayout(&d);
    const char* texts[] = {"1 Screen Pixel", "2 x 2 Screen Pixels", "3 x 3 Screen Pixels",
                           "4 x 4 Screen Pixels"};
    QRadioButton* radios[4];
    for (int i = 0; i < 4; ++i) {
        radios[i] = new QRadioButton(texts[i], &d);
        // Radio button i stands for light size i + 1, so size 3 checks the third button; a size
        // outside 1 to 4 checks none. The buttons share a parent, so Qt keeps them mutually
        // exclusive.
        radios[i]->setChecked(static_cast<std::uint32_t>(i + 1) == m_doc.lightSize);
        layout->addWidget(radios[i]);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted)
        return;
    // The changed flag is set only when the chosen size differs from the current one, and nothing
    // changes when no button is checked.
    for (std::uint32_t i = 0; i < 4; ++i)
        if (radios[i]->isChecked() && m_doc.lightSize != i + 1) {
            m_doc.lightSize = i + 1;
            m_doc.changed = true;
        }
    m_pixelSizeText->setText(QString::number(m_doc.lightSize));
    // The window repaints so the placed lights show at the new size.
    m_window->update();
}

void LayoutEditor::save() {
    savePreview(m_doc, m_session.clock(), m_session.prompts());
}

void LayoutEditor::startObject(LayoutWindow::Mode mode, QPushButton* button, bool tree) {
    // One shape at a time.
    if (m_window->mode() != LayoutWindow::Mode::None || !m_doc.locked)
        return;
    // Custom and Tree both draw a box, so each asks its own question first, and m_boxIsTree
    // records which dialog shapeFinished should open.
    if (mode == LayoutWindow::Mode::Box &&
        m_session.prompts().askYesNo(tree ? kTreeQuestion : kCustomQuestion) != Answer::Yes)
        return;
    m_boxIsTree = tree;
    m_active = button;
    // The highlight marks the shape in progress until shapeFinished clears it.
    button->setStyleSheet("background-color: #ffd24d;");
    m_window->show();
    m_window->raise();
    m_window->startShape(mode);
}

void LayoutEditor::shapeFinished(LayoutWindow::Mode mode, std::vector<ScreenPoint> points) {
    // The highlight is cleared even when the shape was dropped, before the empty list returns
    // early.
    if (m_active)
        m_active->setStyleSheet(QString());
    m_active = nullptr;
    if (points.empty())
        return;
    UserPrompts& prompts = m_session.prompts();
    std::optional<PreviewObject> made;
    QWidget* parent = m_window.get();
    if (mode == LayoutWindow::Mode::Line) {
        std::vector<LineSegment> segs;
        // Points are paired in order into segments; an odd leftover point would be skipped.
        for (std::size_t i = 0; i + 1 < points.size(); i += 2)
            segs.push_back({points[i], points[i + 1]});
        made = lineDialog(parent, segs, prompts);
    } else if (mode == LayoutWindow::Mode::Triangle && points.size() == 3) {
        made = triangleDialog(parent, {points[0], points[1], points[2]}, prompts);
    } else if (mode == LayoutWindow::Mode::Box && points.size() == 2) {
        // boxOf turns the two clicked corners into a box with a top left corner, width and height.
        // A tree gets that box and the light size; a custom object gets an empty grid from
        // customGrid sized by the same values.
        const Box box = boxOf(points[0], points[1]);
        made = m_boxIsTree ? treeDialog(parent, box, m_doc.lightSize, prompts)
                           : customDialog(parent, box.topLeft,
                                          customGrid(box.width, box.height, m_doc.lightSize), prompts);
    }
    // Only an object confirmed by its dialog is added to the document and repainted.
    if (made) {
        addObject(m_doc, std::move(*made));
        m_window->update();
    }
}

bool LayoutEditor::cancel() {
    UserPrompts& prompts = m_session.prompts();
    // Returns false and changes nothing when the user declines to quit.
    if (prompts.askYesNo(kQuitQuestion) != Answer::Yes)
        return false;
    // Saving is offered only when the changed flag is set.
    if (m_doc.changed && prompts.askYesNo(kSaveChangesQuestion) == Answer::Yes)
        save();
    m_doc = PreviewDocument{};
    m_picked = false;
    // Clears any shape in progress without calling finished, then resets the window to a blank 640
    // by 480 picture and hides it.
    m_window->startShape(LayoutWindow::Mode::None);
    m_window->setPicture(QSize(640, 480), QString(), 0);
    m_window->hide();
    setWindowTitle("Edit Preview ToolBar");
    // Puts the tool bar back in its starting state: Pick Preview shown, Set Resolution shown but
    // disabled, and the shape buttons hidden.
    m_pick->show();
    m_resolution->show();
    m_resolution->setEnabled(false);
    for (QPushButton* b : {m_line, m_triangle, m_custom, m_tree})
        b->hide();
    hide();
    return true;
}

} // namespace vxo
