/*
 * Builds the two dimming curve designers as Qt dialogs over core models that do the real work.
 * DimmingCurveGrid exposes the design's cells as a flat table: the design counts rows and columns
 * from 1, the view from 0. DimmingCurve shows that grid and sends cell clicks to the design.
 * RGB_DimmingCurve shows one box per colour, each with a linear tick, a curve name and Load and
 * Remove. In both dialogs every button calls its model first and then refresh(), which copies the
 * model's names and ticks back into the widgets.
 */
#include "output/CurveDialogs.h"
#include "qt/QtText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Each button's object name is its caption, so buttons can be found by text. Auto-default is off
// so that Enter in the dialog presses none of them.
QPushButton* button(QWidget* parent, const char* text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(text);
    b->setAutoDefault(false);
    return b;
}

} // namespace

DimmingCurveGrid::DimmingCurveGrid(DimmingCurveDesign& design, QObject* parent)
    : QAbstractTableModel(parent), m_design(design) {}

// Only the invisible root has rows, which keeps the model a flat table with no children.
int DimmingCurveGrid::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DimmingCurveDesign::kGridSize;
}

int DimmingCurveGrid::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : DimmingCurveDesign::kGridSize;
}

// Plain, and any value not listed, falls through to white.
QColor DimmingCurveGrid::colour(DimmingCurveDesign::Look look) {
    switch (look) {
    case DimmingCurveDesign::Look::Point:
        return QColor(255, 170, 0);
    case DimmingCurveDesign::Look::Reference:
        return QColor(170, 200, 255);
    case DimmingCurveDesign::Look::Selected:
        return QColor(220, 0, 0);
    case DimmingCurveDesign::Look::Scale:
        return QColor(225, 225, 225);
    case DimmingCurveDesign::Look::Plain:
        break;
    }
    return QColor(Qt::white);
}

QVariant DimmingCurveGrid::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    // Converts view indices to the design's 1-based cells, so view cell (0, 0) is design cell (1,
    // 1).
    const int row = index.row() + 1, column = index.column() + 1;
    if (role == Qt::DisplayRole) {
        const std::string t = m_design.cellText(row, column);
        // An empty cell returns a null QVariant, so the view draws nothing rather than an empty
        // string.
        return t.empty() ? QVariant() : QVariant(QString::fromStdString(t));
    }
    if (role == Qt::BackgroundRole)
        return colour(m_design.look(row, column));
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

void DimmingCurveGrid::click(const QModelIndex& index) {
    if (!index.isValid())
        return;
    m_design.click(index.row() + 1, index.column() + 1);
    // Marks the clicked cell's whole column, from row 0 to the last row, for the background role
    // only.
    Q_EMIT dataChanged(this->index(0, index.column()), this->index(rowCount() - 1, index.column()),
                       {Qt::BackgroundRole});
}

// The reset has nothing between its two calls. It only makes attached views query every cell again
// after the design's contents changed, as after Load.
void DimmingCurveGrid::reload() {
    beginResetModel();
    endResetModel();
}

DimmingCurve::DimmingCurve(DimmingCurveDesign& design, QWidget* parent) : QDialog(parent), m_design(design) {
    setObjectName("DimmingCurve");
    setWindowTitle(qs(kCurveDesignTitle));
    auto* layout = new QVBoxLayout(this);
    m_grid = new DimmingCurveGrid(design, this);
    m_view = new QTableView(this);
    m_view->setObjectName("DimmingCurveGrid");
    m_view->setModel(m_grid);
    m_view->horizontalHeader()->hide();
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setDefaultSectionSize(26);
    m_view->verticalHeader()->setDefaultSectionSize(16);
    // With no selection and no editing, the clicked signal below is the only path by which a cell
    // reaches the design.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_view, &QTableView::clicked, m_grid, &DimmingCurveGrid::click);
    layout->addWidget(m_view, 1);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Dimming Curve:", this));
    m_name = new QLineEdit(this);
    m_name->setReadOnly(true);
    row->addWidget(m_name, 1);
    QPushButton* load = button(this, "Load");
    QPushButton* saveAs = button(this, "Save AS");
    QPushButton* save = button(this, "Save");
    QPushButton* cancel = button(this, "Cancel");
    for (QPushButton* b : {load, saveAs, save, cancel})
        row->addWidget(b);
    layout->addLayout(row);
    // Loading replaces the whole curve, so the grid is reset as well as the name field.
    connect(load, &QPushButton::clicked, this, [this] {
        m_design.load();
        m_grid->reload();
        refresh();
    });
    // Save As may change the curve's name, so the field is refreshed. Save keeps the name, so it
    // is not.
    connect(saveAs, &QPushButton::clicked, this, [this] {
        m_design.saveAs();
        refresh();
    });
    connect(save, &QPushButton::clicked, this, [this] { m_design.save(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    resize(1000, 700);
    // Start where the curve's low end is: the bottom-left corner.
    m_view->scrollTo(m_grid->index(DimmingCurveDesign::kGridSize - 1, 0));
    refresh();
}

void DimmingCurve::refresh() {
    m_name->setText(QString::fromStdString(m_design.name()));
}

RGB_DimmingCurve::RGB_DimmingCurve(RgbDimmingCurveModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("RGB_DimmingCurve");
    setWindowTitle(qs(kRgbCurveTitle));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("RGB Dimming Curve", this));
    m_name = new QLineEdit(this);
    m_name->setReadOnly(true);
    top->addWidget(m_name, 1);
    layout->addLayout(top);

    static constexpr const char* kColours[] = {"RED", "GREEN", "BLUE"};
    // Index i runs 0, 1, 2 in the order of kColours: red, green, blue. Each lambda captures i by
    // value, so every box keeps its own colour.
    for (std::size_t i = 0; i < 3; ++i) {
        auto* box = new QGroupBox(kColours[i], this);
        auto* row = new QHBoxLayout(box);
        m_linear[i] = new QCheckBox("Linear", box);
        m_curve[i] = new QLineEdit(box);
        m_curve[i]->setReadOnly(true);
        QPushButton* load = button(box, "Load");
        QPushButton* remove = button(box, "Remove");
        row->addWidget(m_linear[i]);
        row->addWidget(m_curve[i], 1);
        row->addWidget(load);
        row->addWidget(remove);
        layout->addWidget(box);
        // Uses clicked, not toggled. clicked fires only on user action, so setChecked in refresh()
        // does not call the model back.
        connect(m_linear[i], &QCheckBox::clicked, this, [this, i](bool on) { m_model.setLinear(i, on); });
        connect(load, &QPushButton::clicked, this, [this, i] {
            m_model.loadColour(i);
            refresh();
        });
        connect(remove, &QPushButton::clicked, this, [this, i] {
            m_model.removeColour(i);
            refresh();
        });
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* fresh = button(this, "New");
    QPushButton* load = button(this, "Load");
    // Renamed so it is not confused with the per-colour Load buttons, which share the caption.
    load->setObjectName("LoadRgb");
    QPushButton* save = button(this, "Save");
    QPushButton* done = button(this, "Done");
    for (QPushButton* b : {fresh, load, save, done})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    connect(fresh, &QPushButton::clicked, this, [this] {
        m_model.newCurve();
        refresh();
    });
    connect(load, &QPushButton::clicked, this, [this] {
        m_model.load();
        refresh();
    });
    connect(save, &QPushButton::clicked, this, [this] { m_model.save(); });
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    refresh();
}

// Reads everything from the model, so it stays correct after New, Load or Remove changes any
// colour.
void RGB_DimmingCurve::refresh() {
    m_name->setText(QString::fromStdString(m_model.name()));
    for (std::size_t i = 0; i < 3; ++i) {
        m_linear[i]->setChecked(m_model.curve().linear[i]);
        m_curve[i]->setText(QString::fromStdString(m_model.curve().names[i]));
    }
}

} // namespace vxo
