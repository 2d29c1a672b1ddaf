/*
 * Builds the Channel Manager dialog: a grid of channel rows beside a panel of fields and buttons.
 * Most buttons pass the selected rows and a parsed field value to ChannelManagerModel, then redraw
 * the grid. The grid shows only the rows that visibleRows returns, and m_shown maps each grid row
 * back to its model row, so every handler converts through modelRow before it touches the model.
 * refresh rebuilds every cell from the model while m_refreshing is set, and the user's typed edits
 * and cell clicks reach the model through readCell and cellClicked. The four public choose*
 * function members wrap the modal pickers and can be replaced.
 */
#include "channels/ManagerChannels.h"

#include "qt/BgrColor.h"
#include "channels/SelectDimmingCurve.h"
#include "session/Session.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace vxo {

namespace {

// Marks a curve whose file is not in the DimmingCurves folder.
const QColor kMissingCurveColor(255, 160, 160);

// Makes a cell for refresh and the grid. A read-only cell loses only the edit flag and stays
// selectable and enabled. The table takes ownership once the item is passed to setItem.
QTableWidgetItem* item(const QString& text, bool editable) {
    auto* it = new QTableWidgetItem(text);
    if (!editable)
        it->setFlags(it->flags() & ~Qt::ItemIsEditable);
    return it;
}

} // namespace

ManagerChannels::ManagerChannels(Session& session, QWidget* parent)
    : QDialog(parent), m_session(session), m_model(session) {
    setObjectName("ManagerChannels");
    setWindowTitle("Channel Manager");
    auto* layout = new QVBoxLayout(this);
    // The table takes all the height and the width the panel of controls beside it leaves.
    auto* body = new QHBoxLayout;
    layout->addLayout(body, 1);
    auto* controls = new QGridLayout;
    body->addLayout(controls);

    // Puts a word-wrapped label in column 0 and a QLineEdit in column 1 of the given control row.
    // The edit gets an object name so it can be looked up, and is capped at 120 pixels wide. It is
    // returned so the handlers below can read it.
    auto field = [&](const char* label, const char* name, const QString& value, int row) {
        auto* l = new QLabel(label, this);
        l->setWordWrap(true);
        controls->addWidget(l, row, 0);
        auto* e = new QLineEdit(value, this);
        e->setObjectName(name);
        e->setMaximumWidth(120);
        controls->addWidget(e, row, 1);
        return e;
    };
    // Places a push button at (row, col) of the control grid, spanning span columns.
    auto button = [&](const char* text, int row, int col, int span = 1) {
        auto* b = new QPushButton(text, this);
        controls->addWidget(b, row, col, 1, span);
        return b;
    };
    QLineEdit* count = field("Number to Add\rReplace Value", "NumberToAdd", "1", 0);
    QLineEdit* universe = field("Universe#", "Universe", "1", 1);
    QLineEdit* startCh = field("Starting CH#", "StartingChannel", "1", 2);
    QPushButton* add = button("Add", 2, 2);
    QLineEdit* renumberFrom = field("Renumber Selected Channels Starting with This #", "RenumberFrom", "1", 3);
    QPushButton* renumber = button("Renumber Selection", 3, 2);
    QLineEdit* universeTo = field("Renumber Selected Universes to this #", "UniverseTo", "1", 4);
    QPushButton* renumberUniverse = button("Renumber Universe", 4, 2);
    QPushButton* renumberAll = button("ReNumber All Channels for Output", 5, 0, 3);
    QPushButton* setRgb = button("Set Selection RGB Flags", 6, 0);
    QPushButton* clearRgb = button("Clear Selection RGB Flags", 6, 1, 2);
    QLineEdit* dmx = field("Set Multiple DMX Group Value", "MultiDmxValue", "0", 7);
    QPushButton* setDmx = button("Multiple DMX Group", 7, 2);
    QLineEdit* preview = field("Set Channels to be Previewed", "PreviewValue", "0", 8);
    QPushButton* setPreview = button("Renumber Preview", 8, 2);
    QPushButton* getCurve = button("Get Dimming Curve File", 9, 0);
    m_curveName = new QLineEdit(this);
    m_curveName->setReadOnly(true);
    m_curveName->setObjectName("CurveName");
    controls->addWidget(m_curveName, 9, 1, 1, 2);
    QPushButton* addCurve = button("Add DimmingCurve", 10, 0);
    QPushButton* addControl = button("Add Control Channel", 10, 1, 2);
    QLineEdit* renameText = field("Rename", "RenameText", "", 11);
    // The rename text can be long, so this field drops the 120-pixel cap that field applied.
    renameText->setMaximumWidth(QWIDGETSIZE_MAX);
    QPushButton* rename = button("Rename Selected Channels", 11, 2);
    QPushButton* grb = button("Set Channel RGB GRB Type", 12, 0);
    QPushButton* del = button("Deleted Selected Group of Channels", 13, 0, 3);
    // The colour button has no text, so its stylesheet background shows m_color as a swatch.
    m_colorButton = button("", 12, 1, 2);
    m_colorButton->setObjectName("ColorButton");
    m_colorButton->setStyleSheet(colorStyle(m_color));
    // Row 14 takes the spare height, which keeps the controls packed at the top.
    controls->setRowStretch(14, 1);

    m_grid = new QTableWidget(this);
    m_grid->setColumnCount(ColumnCount);
    m_grid->setHorizontalHeaderLabels({"Name", "Universe", "Channel", "Color", "RGB", "Dimming Curve",
                                       "Pixels", "Preview", "Multiple\nDMX Group", "Segment\nChannel",
                                       "Control\nType", "GRB"});
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Right-clicks on a row number then emit customContextMenuRequested, which is handled below as
    // delete row.
    m_grid->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    // Inserted ahead of the control grid, so the table sits on the left and takes the stretch.
    body->insertWidget(0, m_grid, 1);

    auto* buttons = new QDialogButtonBox(this);
    // The box's accepted signal is never connected. Save works through its own clicked handler,
    // which calls saveAll before closing.
    QPushButton* save = buttons->addButton("Save All Changes", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);

    // Opens in the DimmingCurves folder under the session's home. An empty file name from a
    // cancelled dialog becomes nullopt.
    chooseCurveFile = [this]() -> std::optional<QString> {
        const QString f = QFileDialog::getOpenFileName(
            this, "Get Dimming Curve File",
            QString::fromStdString(m_session.homeSubfolder("DimmingCurves").string()),
            "VXO Dimming Curve Files (*.vxoDC  *.vxoRGBDC)");
        return f.isEmpty() ? std::nullopt : std::optional(f);
    };
    // The rgb flag asks the chooser for the RGB kind of curve. A rejected dialog gives nullopt; an
    // accepted one gives its chosen() value.
    chooseRowCurve = [this](bool rgb) -> std::optional<std::string> {
        DimmingCurveChooser chooser(m_session, rgb);
        SelectDimmingCurve dialog(chooser, this);
        return dialog.exec() == QDialog::Accepted ? dialog.chosen() : std::nullopt;
    };
    chooseControlKind = [this]() -> std::optional<ControlKind> {
        const QStringList kinds = {"Trigger - Executes a File", "Word for Mouth Movement", "Mouth Positions",
                                   "Eye Positions"};
        bool ok = false;
        const QString k = QInputDialog::getItem(this, "Type of Control Channel", "", kinds, 0, false, &ok);
        // The kind is the list index plus one, so the first entry maps to ControlKind value 1 and
        // the fourth to 4. The list is not editable, so indexOf finds the returned text.
        return ok ? std::optional(static_cast<ControlKind>(kinds.indexOf(k) + 1)) : std::nullopt;
    };
    chooseGrb = [this]() -> std::optional<bool> {
        bool ok = false;
        // Gives true for GRB, false for RGB, and nullopt when cancelled.
        const QString k = QInputDialog::getItem(this, "RGB - GRB Type", "", {"RGB", "GRB"}, 0, false, &ok);
        return ok ? std::optional(k == "GRB") : std::nullopt;
    };

    connect(add, &QPushButton::clicked, this, [=, this] {
        // Each field is read only when the one before it parsed, so a refused count stops before
        // the universe and channel are read. All three must parse before anything is added.
        const auto n = number(count, NumberField::Count);
        const auto u = n ? number(universe, NumberField::Universe) : std::nullopt;
        const auto c = u ? number(startCh, NumberField::Channel) : std::nullopt;
        if (!c)
            return;
        // Whatever add returns becomes the starting channel shown in the field, ready for the next
        // Add.
        startCh->setText(QString::number(m_model.add(*n, *u, *c)));
        refresh();
    });
    connect(renumber, &QPushButton::clicked, this, [=, this] {
        // The grid is redrawn only when the number parsed and the model reports a change;
        // otherwise it is left as it was.
        if (const auto v = number(renumberFrom, NumberField::Channel);
            v && m_model.renumberSelection(selectedRows(), *v))
            refresh();
    });
    connect(renumberUniverse, &QPushButton::clicked, this, [=, this] {
        if (const auto v = number(universeTo, NumberField::Universe);
            v && m_model.renumberUniverse(selectedRows(), *v))
            refresh();
    });
    connect(renumberAll, &QPushButton::clicked, this, [this] {
        if (m_model.renumberAllForOutput())
            refresh();
    });
    connect(setRgb, &QPushButton::clicked, this, [this] {
        // The result of setRgb, like those of the other unconditional actions below, is not
        // checked, so the grid is always redrawn.
        m_model.setRgb(selectedRows(), true);
        refresh();
    });
    connect(clearRgb, &QPushButton::clicked, this, [this] {
        m_model.setRgb(selectedRows(), false);
        refresh();
    });
    connect(setDmx, &QPushButton::clicked, this, [=, this] {
        if (const auto v = number(dmx, NumberField::MultiDmxGroup);
            v && m_model.setMultiDmxGroup(selectedRows(), *v))
            refresh();
    });
    connect(setPreview, &QPushButton::clicked, this, [=, this] {
        if (const auto v = number(preview, NumberField::Preview); v && m_model.setPreview(selectedRows(), *v))
            refresh();
    });
    connect(getCurve, &QPushButton::clicked, this, [this] {
        // Only the read-only name box changes here: it shows the model's chosenCurve after
        // chooseCurve accepts the file.
        if (const auto f = chooseCurveFile(); f && m_model.chooseCurve(f->toStdString()))
            m_curveName->setText(QString::fromStdString(m_model.chosenCurve()));
    });
    connect(addCurve, &QPushButton::clicked, this, [this] {
        m_model.addCurve(selectedRows());
        refresh();
    });
    connect(addControl, &QPushButton::clicked, this, [this] {
        // The control channel is added without regard to the selection. Cancelling the kind picker
        // adds nothing.
        if (const auto k = chooseControlKind()) {
            m_model.addControlChannel(*k);
            refresh();
        }
    });
    connect(rename, &QPushButton::clicked, this, [=, this] {
        m_model.rename(selectedRows(), renameText->text().toStdString());
        refresh();
    });
    connect(grb, &QPushButton::clicked, this, [this] {
        if (const auto g = chooseGrb()) {
            m_model.setGrb(selectedRows(), *g);
            refresh();
        }
    });
    connect(del, &QPushButton::clicked, this, [this] {
        if (m_model.deleteSelected(selectedRows()))
            refresh();
    });
    connect(m_colorButton, &QPushButton::clicked, this, [this] {
        // m_color is kept in BGR order and converted both ways here. A cancelled picker returns an
        // invalid colour, which leaves m_color unchanged. This colour is what a click on a row's
        // Color cell stamps onto that row.
        const QColor c = QColorDialog::getColor(fromBgr(m_color), this);
        if (c.isValid()) {
            m_color = toBgr(c);
            m_colorButton->setStyleSheet(colorStyle(m_color));
        }
    });
    // Typed cell edits reach the model through readCell, which skips changes made while refresh is
    // rebuilding the grid.
    connect(m_grid, &QTableWidget::cellChanged, this, &ManagerChannels::readCell);
    connect(m_grid, &QTableWidget::cellClicked, this, &ManagerChannels::cellClicked);
    connect(m_grid->verticalHeader(), &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& p) {
                // logicalIndexAt gives -1 outside any section. The grid row is mapped to its model
                // row before deletion, and the grid is redrawn only if the model deleted it.
                const int row = m_grid->verticalHeader()->logicalIndexAt(p);
                if (row >= 0 && m_model.deleteRow(modelRow(row)))
                    refresh();
            });
    connect(m_grid->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        // Clicking the Universe, Channel or Multiple DMX Group heading sorts the rows for output.
        // The other headings do nothing.
        if (column == ColUniverse || column == ColChannel || column == ColMultiDmx) {
            m_model.sortForOutput();
            refresh();
        }
    });
    // The corner over the row numbers is the row-number column's header: it brings back the
    // order the rows were made in, instead of selecting everything.
    if (auto* corner = m_grid->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // findChild takes the first direct-child button of the grid. If none is found, the corner
        // keeps its default select-all behaviour.
        corner->disconnect(m_grid);
        connect(corner, &QAbstractButton::clicked, this, [this] {
            m_model.sortByRowNumber();
            refresh();
        });
    }
    connect(save, &QPushButton::clicked, this, [this] {
        m_model.saveAll();
        QDialog::accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &ManagerChannels::reject);
    refresh();
    // As much of the table as the screen allows.
    if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = screen->availableGeometry();
        // The dialog is capped at 1400 by 800 and leaves 40 and 60 pixels of the available area
        // free. For example, a 1280 by 720 work area gives 1240 by 660.
        resize(std::min(1400, avail.width() - 40), std::min(800, avail.height() - 60));
    }
}

std::optional<std::uint32_t> ManagerChannels::number(QLineEdit* field, NumberField kind) {
    // Parsing and range rules belong to the model. kind tells readNumber which field the text is
    // for, and nullopt stops the caller.
    return m_model.readNumber(kind, field->text().toStdString());
}

std::size_t ManagerChannels::modelRow(int gridRow) const {
    // Negative or out-of-range grid rows map to SIZE_MAX, which callers treat as no row. For
    // example, with m_shown = {0, 3, 5}, grid row 1 is model row 3.
    return gridRow >= 0 && static_cast<std::size_t>(gridRow) < m_shown.size() ? m_shown[gridRow] : SIZE_MAX;
}

std::vector<std::size_t> ManagerChannels::selectedRows() const {
    std::vector<std::size_t> out;
    // Lists whole selected rows in the selection model's order, unsorted, each mapped through
    // m_shown.
    for (const QModelIndex& i : m_grid->selectionModel()->selectedRows())
        out.push_back(modelRow(i.row()));
    return out;
}

void ManagerChannels::refresh() {
    // m_refreshing stays set for the whole rebuild, so readCell skips any cellChanged that setting
    // items raises.
    m_refreshing = true;
    m_shown = m_model.visibleRows();
    // missingCurves is indexed by model row, not grid row, hence missing[m_shown[g]] below.
    const std::vector<bool> missing = m_model.missingCurves();
    m_grid->setRowCount(static_cast<int>(m_shown.size()));
    for (int g = 0; g < static_cast<int>(m_shown.size()); ++g) {
        const ChannelRow& r = m_model.rows()[m_shown[g]];
        // A universe-locked row gets a read-only universe cell and an RGB box that can be selected
        // but not ticked.
        const bool locked = r.universeLocked();
        m_grid->setItem(g, ColName, item(QString::fromStdString(r.name), true));
        m_grid->setItem(g, ColUniverse, item(QString::number(r.universe), !locked));
        m_grid->setItem(g, ColChannel, item(QString::number(r.channel), !r.channelLocked()));
        auto* color = item("", false);
        color->setBackground(fromBgr(r.color));
        m_grid->setItem(g, ColColor, color);
        auto* rgb = item("", false);
        rgb->setFlags(locked ? Qt::ItemIsSelectable
                             : (Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable));
        rgb->setCheckState(r.rgb ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(g, ColRgb, rgb);
        // An empty curve name shows the model's kNoCurve text.
        auto* curve = item(r.dimmingCurve.empty() ? QString::fromUtf8(kNoCurve.data(), kNoCurve.size())
                                                  : QString::fromStdString(r.dimmingCurve),
                           false);
        if (missing[m_shown[g]])
            curve->setBackground(kMissingCurveColor);
        m_grid->setItem(g, ColCurve, curve);
        m_grid->setItem(g, ColPixels, item(QString::fromStdString(r.pixelsText()), false));
        // Preview and Multiple DMX Group can be edited only on ordinary rows.
        m_grid->setItem(g, ColPreview, item(QString::number(r.preview), r.ordinary()));
        m_grid->setItem(g, ColMultiDmx, item(QString::number(r.multiDmxGroup), r.ordinary()));
        auto* seg = item("", false);
        // The segment box is displayed but cannot be ticked by the user, because the flags leave
        // out ItemIsUserCheckable.
        seg->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        seg->setCheckState(r.segment ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(g, ColSegment, seg);
        m_grid->setItem(g, ColControl, item(QString::fromStdString(r.controlText()), false));
        m_grid->setItem(g, ColGrb, item(r.grb ? "GRB" : "", false));
    }
    m_refreshing = false;
}

void ManagerChannels::readCell(int gridRow, int column) {
    if (m_refreshing)
        return;
    const std::size_t i = modelRow(gridRow);
    if (i == SIZE_MAX)
        return;
    ChannelRow& r = m_model.rows()[i];
    QTableWidgetItem* it = m_grid->item(gridRow, column);
    std::optional<std::pair<NumberField, std::uint32_t>> typed; // the field and its old value
    switch (column) {
    case ColName:
        // Name and RGB edits go straight into the row. The numeric columns below only record their
        // field and old value, and are applied through setCell so the model can parse or refuse
        // the text.
        r.name = it->text().toStdString();
        break;
    case ColUniverse:
        typed = {NumberField::Universe, r.universe};
        break;
    case ColChannel:
        typed = {NumberField::Channel, r.channel};
        break;
    case ColRgb:
        r.rgb = it->checkState() == Qt::Checked;
        break;
    case ColPreview:
        typed = {NumberField::Preview, r.preview};
        break;
    case ColMultiDmx:
        typed = {NumberField::MultiDmxGroup, r.multiDmxGroup};
        break;
    // Every other column is read-only or click-driven, so a change there sets nothing.
    default:
        break;
    }
    // When setCell refuses, the old value is written back under m_refreshing, so that write does
    // not re-enter readCell. For example, typing abc over channel 12 puts 12 back.
    if (typed && !m_model.setCell(i, typed->first, it->text().toStdString())) {
        m_refreshing = true; // the refused text gives way to the value kept
        it->setText(QString::number(typed->second));
        m_refreshing = false;
    }
}

void ManagerChannels::cellClicked(int gridRow, int column) {
    const std::size_t i = modelRow(gridRow);
    if (i == SIZE_MAX)
        return;
    const ChannelRow& r = m_model.rows()[i];
    // Clicking Color stamps the colour button's current colour onto this row, with no picker.
    if (column == ColColor) {
        m_model.setColor(i, m_color);
    } else if (column == ColCurve && (r.ordinary() || r.pixelPlane)) {
        const auto name = chooseRowCurve(r.rgb || r.pixelPlane);
        if (!name)
            return;
        m_model.setCurve(i, *name);
    } else if (column == ColGrb && r.ordinary() && r.rgb) {
        if (const auto g = chooseGrb())
            m_model.setGrb({i}, *g);
    } else {
        // Clicks on other cells, or on cells whose condition fails, cause no redraw.
        return;
    }
    refresh();
}

void ManagerChannels::reject() {
    // The dialog stays open when the model's cancel returns false.
    if (m_model.cancel())
        QDialog::reject();
}

} // namespace vxo
