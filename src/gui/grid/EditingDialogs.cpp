/*
 * Implements the grid's editing dialogs: choosing a custom-effect group, editing a group's rows,
 * setting how a group is executed on a selection, picking a group action, and a floating tool bar
 * of colour effects. Each dialog fills its widgets from a model or settings, and its accept reads
 * them back, checks them and reports any problem through UserPrompts. On a problem the dialog
 * stays open; otherwise the base accept closes it. Colours are kept as 0x00BBGGRR values, and the
 * tool bar stores each one on its swatch button.
 */
#include "grid/EditingDialogs.h"
#include "qt/QtText.h"

#include "editor/EffectMenu.h"
#include "model/GuidKey.h"
#include "support/UserPrompts.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// This makes a named line edit; read-only fields show values the user cannot change.
QLineEdit* lineEdit(const char* name, const QString& text, QWidget* parent, bool readOnly = false) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setReadOnly(readOnly);
    return e;
}

// The caption doubles as the object name, so boxes can be found by their text.
QCheckBox* checkBox(const QString& text, bool on, QWidget* parent) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(text);
    c->setChecked(on);
    return c;
}

QDialogButtonBox* okCancel(QDialog* d) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

// Shortest form with up to 7 significant digits, so 0.5 shows as "0.5" rather than "0.500000".
QString number(double v) {
    return QString::number(v, 'g', 7);
}

// The low byte is red, then green, then blue. For example, 0x0000FF paints red (255, 0, 0). The
// raw value is kept on the button for color() and the picker to read back.
void paintSwatch(QPushButton* b, std::uint32_t bgr) {
    const QColor c(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                   static_cast<int>((bgr >> 16) & 0xFF));
    b->setStyleSheet(QString("background-color: %1").arg(c.name()));
    b->setProperty("bgr", static_cast<unsigned>(bgr));
}

} // namespace

// ---- Select Template --------------------------------------------------------------------

TemplateChooserDialog::TemplateChooserDialog(const TemplateTable& table, UserPrompts& prompts,
                                             QWidget* parent)
    : QDialog(parent), m_prompts(prompts) {
    setObjectName("SelectTemplate");
    setWindowTitle("Select Template");
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName("Templates");
    for (const std::string& name : groupNames(table))
        m_list->addItem(QString::fromStdString(name));
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this));
}

void TemplateChooserDialog::accept() {
    // A current item can exist without being selected, so both are required; otherwise the dialog
    // stays open.
    if (!m_list->currentItem() || !m_list->currentItem()->isSelected()) {
        m_prompts.message("No Selection Made");
        return;
    }
    // chosen is set only on a valid accept.
    m_chosen = m_list->currentItem()->text().toStdString();
    QDialog::accept();
}

// ---- group editor -----------------------------------------------------------------------

TemplateEditorDialog::TemplateEditorDialog(TemplateEditorModel& model, TemplateTable& table,
                                           KeyGenerator& keys, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(model), m_table(table), m_keys(keys), m_prompts(prompts) {
    setObjectName("TemplateEditor");
    setWindowTitle("Add or Modify a Number of Effects into a Single Group");
    auto* layout = new QVBoxLayout(this);
    // The columns follow the order of the header labels below.
    m_grid = new QTableWidget(0, Columns, this);
    m_grid->setObjectName("Elements");
    m_grid->setHorizontalHeaderLabels({"Type", "Delay", "Length", "Start\nValue", "End\nValue",
                                       "Level\nValue", "Specific\nValue", "ReOrder", "Guid", "Guid2"});
    // Hidden columns still hold values; FromGuid is read back by readRows.
    m_grid->setColumnHidden(Delay, true);
    m_grid->setColumnHidden(FromGuid, true);
    m_grid->setColumnHidden(SpareGuid, true);
    m_grid->verticalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on a row asks before removing it; a click below the last row gives -1 and does
    // nothing.
    connect(m_grid, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        if (const int r = m_grid->rowAt(p.y()); r >= 0)
            removeRow(r);
    });
    // Type cells are not editable, so a click on one opens the type picker instead.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == Type)
            chooseType(row);
    });
    layout->addWidget(m_grid);
    auto* row = new QHBoxLayout;
    auto* add = new QPushButton("Add an Effect", this);
    add->setObjectName("AddEffect");
    add->setAutoDefault(false);
    connect(add, &QPushButton::clicked, this, &TemplateEditorDialog::addRow);
    row->addWidget(add);
    row->addWidget(new QLabel("R Click removes row", this));
    layout->addLayout(row);
    auto* form = new QFormLayout;
    m_name = lineEdit("Name", QString::fromStdString(model.name), this);
    form->addRow("Name", m_name);
    layout->addLayout(form);
    m_saveAsNew = checkBox("Save As New Effect", false, this);
    // Save As New only applies when editing an existing group.
    m_saveAsNew->setVisible(!model.adding());
    layout->addWidget(m_saveAsNew);
    layout->addWidget(okCancel(this));

    // Each model row becomes one table row; Delay and SpareGuid always start at "0".
    for (const TemplateEditorModel::Row& r : model.rows) {
        const int i = m_grid->rowCount();
        m_grid->insertRow(i);
        auto* type = new QTableWidgetItem(QString::fromStdString(r.type));
        type->setFlags(type->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(i, Type, type);
        m_grid->setItem(i, Delay, new QTableWidgetItem("0"));
        m_grid->setItem(i, Length, new QTableWidgetItem(QString::number(r.length)));
        m_grid->setItem(i, Start, new QTableWidgetItem(number(r.start)));
        m_grid->setItem(i, End, new QTableWidgetItem(number(r.end)));
        m_grid->setItem(i, Level, new QTableWidgetItem(number(r.level)));
        m_grid->setItem(i, Specific, new QTableWidgetItem(QString::number(r.specific)));
        m_grid->setItem(i, ReOrder, new QTableWidgetItem(QString::number(r.reorder)));
        m_grid->setItem(i, FromGuid, new QTableWidgetItem(QString::number(r.fromGuid)));
        m_grid->setItem(i, SpareGuid, new QTableWidgetItem("0"));
    }
    resize(760, 420);
}

// A new row has type None and zeros, and its ReOrder is its 1-based position, so adding to three
// rows gives 4.
void TemplateEditorDialog::addRow() {
    const int i = m_grid->rowCount();
    m_grid->insertRow(i);
    auto* type = new QTableWidgetItem("None");
    type->setFlags(type->flags() & ~Qt::ItemIsEditable);
    m_grid->setItem(i, Type, type);
    for (int c : {Delay, Length, Start, End, Level, Specific, FromGuid, SpareGuid})
        m_grid->setItem(i, c, new QTableWidgetItem("0"));
    m_grid->setItem(i, ReOrder, new QTableWidgetItem(QString::number(i + 1)));
}

void TemplateEditorDialog::setType(int row, const QString& type) {
    if (QTableWidgetItem* item = m_grid->item(row, Type))
        item->setText(type);
}

void TemplateEditorDialog::chooseType(int row) {
    QDialog pick(this);
    pick.setObjectName("SelectEffectType");
    pick.setWindowTitle("Select Effect Type");
    auto* layout = new QVBoxLayout(&pick);
    auto* list = new QListWidget(&pick);
    list->addItems({"Ramp_Up", "Ramp_Down", "Level", "Specific"});
    layout->addWidget(list);
    layout->addWidget(okCancel(&pick));
    connect(list, &QListWidget::itemDoubleClicked, &pick, &QDialog::accept);
    // A cancel, or an accept with no current item, leaves the type as it was.
    if (pick.exec() == QDialog::Accepted && list->currentItem())
        setType(row, list->currentItem()->text());
}

void TemplateEditorDialog::removeRow(int row) {
    if (row < 0 || row >= m_grid->rowCount())
        return;
    // The row goes only after a Yes.
    if (m_prompts.askYesNo(kDeleteRowQuestion) == Answer::Yes)
        m_grid->removeRow(row);
}

// Rebuilds the model's rows from the table in table order. A missing cell reads as empty, and text
// that does not parse gives 0.
void TemplateEditorDialog::readRows() {
    m_model.rows.clear();
    auto text = [this](int r, int c) {
        return m_grid->item(r, c) ? m_grid->item(r, c)->text() : QString();
    };
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        TemplateEditorModel::Row row;
        row.type = text(r, Type).toStdString();
        row.length = text(r, Length).trimmed().toLongLong();
        row.start = text(r, Start).toFloat();
        row.end = text(r, End).toFloat();
        row.level = text(r, Level).toFloat();
        row.specific = text(r, Specific).trimmed().toLongLong();
        row.reorder = text(r, ReOrder).trimmed().toLongLong();
        row.fromGuid = text(r, FromGuid).toULongLong();
        m_model.rows.push_back(row);
    }
    m_model.name = m_name->text().trimmed().toStdString();
    // When adding, saveAsNew is always false, whatever the hidden box says.
    m_model.saveAsNew = !m_model.adding() && m_saveAsNew->isChecked();
}

// The rows are read before validating, so the model holds the user's edits even when accept is
// refused.
void TemplateEditorDialog::accept() {
    readRows();
    if (auto why = m_model.validate()) {
        m_prompts.message(*why);
        return;
    }
    // apply can still refuse after validation passes; its message is shown and the dialog stays
    // open.
    if (auto why = m_model.apply(m_table, m_keys)) {
        m_prompts.message(*why);
        return;
    }
    QDialog::accept();
}

// ---- execution --------------------------------------------------------------------------

ExecutionDialog::ExecutionDialog(ExecutionSettings& settings, std::uint32_t total, std::uint32_t x,
                                 std::uint32_t y, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_prompts(prompts), m_total(total), m_x(x), m_y(y) {
    setObjectName("ExecutionOfCustomEffect");
    setWindowTitle("Execution of Custom Effect");
    openExecution(settings, x, total);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->addRow("Group", lineEdit("GroupName", QString::fromStdString(settings.groupName), this, true));
    form->addRow("Total Size", lineEdit("TotalSize", QString::number(total), this, true));
    form->addRow("Selection Size X", lineEdit("SelectionX", QString::number(x), this, true));
    form->addRow("Selection Size Y", lineEdit("SelectionY", QString::number(y), this, true));
    layout->addLayout(form);
    auto* modes = new QHBoxLayout;
    m_random = new QRadioButton("Random", this);
    m_butted = new QRadioButton("Butted", this);
    m_period = new QRadioButton("Period", this);
    for (QRadioButton* b : {m_random, m_butted, m_period}) {
        b->setObjectName(b->text());
        modes->addWidget(b);
    }
    (settings.mode == ExecutionSettings::Random   ? m_random
     : settings.mode == ExecutionSettings::Period ? m_period
                                                  : m_butted)
        ->setChecked(true);
    layout->addLayout(modes);
    auto* values = new QFormLayout;
    m_units = lineEdit("PeriodUnits", QString::number(settings.period), this);
    values->addRow("# units in Period", m_units);
    m_intensity = checkBox("Random Intensity", settings.randomIntensity, this);
    values->addRow(m_intensity);
    m_minimum = lineEdit("Minimum", number(settings.minimum), this);
    m_maximum = lineEdit("Maximum", number(settings.maximum), this);
    m_coverage = lineEdit("Coverage", number(settings.coverage), this);
    values->addRow("Minimum", m_minimum);
    values->addRow("Maximum", m_maximum);
    values->addRow("% coverage", m_coverage);
    layout->addLayout(values);
    m_single = checkBox("Single Effect Only", settings.singleEffectOnly, this);
    m_chase = checkBox("Chase - Single Event", settings.chase, this);
    layout->addWidget(m_single);
    layout->addWidget(m_chase);
    layout->addWidget(okCancel(this));
}

void ExecutionDialog::accept() {
    // The edits go into a copy, so the caller's settings change only once validation passes.
    ExecutionSettings s = m_settings;
    s.mode = m_random->isChecked()   ? ExecutionSettings::Random
             : m_period->isChecked() ? ExecutionSettings::Period
                                     : ExecutionSettings::Butted;
    // Text that is not a number gives a period of 0, which validateExecution then sees.
    s.period = m_units->text().trimmed().toUInt();
    s.randomIntensity = m_intensity->isChecked();
    s.minimum = m_minimum->text().toFloat();
    s.maximum = m_maximum->text().toFloat();
    s.coverage = m_coverage->text().toFloat();
    s.singleEffectOnly = m_single->isChecked();
    s.chase = m_chase->isChecked();
    if (auto why = validateExecution(s, m_x, m_y, m_total)) {
        m_prompts.message(*why);
        return;
    }
    // confirmed is set only here, so callers can tell an accepted dialog from a cancelled one.
    s.confirmed = true;
    m_settings = s;
    QDialog::accept();
}

// ---- group actions ----------------------------------------------------------------------

GroupActionDialog::GroupActionDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("GroupAction");
    setWindowTitle(qs(kGroupActionTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setObjectName("Actions");
    for (std::string_view t : kGroupActionTexts)
        m_list->addItem(qs(t));
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(m_list);
    layout->addWidget(okCancel(this));
}

std::optional<int> GroupActionDialog::chosen() const {
    const int r = m_list->currentRow();
    // Empty when no row is current, or when the current row is not selected.
    return r >= 0 && m_list->currentItem()->isSelected() ? std::optional<int>(r) : std::nullopt;
}

// ---- tool bar ---------------------------------------------------------------------------

VxoToolBar::VxoToolBar(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName("VxoToolBar");
    setWindowTitle("VXO Tool Bar");
    auto* grid = new QGridLayout(this);
    auto action = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(text);
        return b;
    };
    QPushButton* effect = action("Change RGB Color Effects");
    QPushButton* vertical = action("Chase RGB Vertical");
    QPushButton* horizontal = action("Chase RGB Horizontal");
    QPushButton* move = action("MOVE Selection");
    QPushButton* corner = action("Pull Chase Corner");
    grid->addWidget(effect, 0, 0);
    grid->addWidget(colorButton("EffectColor"), 0, 1);
    grid->addWidget(vertical, 1, 0);
    grid->addWidget(colorButton("VerticalStart"), 1, 1);
    grid->addWidget(colorButton("VerticalEnd"), 1, 2);
    grid->addWidget(horizontal, 2, 0);
    grid->addWidget(colorButton("HorizontalStart"), 2, 1);
    grid->addWidget(colorButton("HorizontalEnd"), 2, 2);
    grid->addWidget(move, 3, 0);
    grid->addWidget(corner, 4, 0);
    // Colours are read from the swatches at click time, so they are the latest picks.
    connect(effect, &QPushButton::clicked, this, [this] { Q_EMIT effectColor(color("EffectColor")); });
    connect(vertical, &QPushButton::clicked, this,
            [this] { Q_EMIT chaseVertical(color("VerticalStart"), color("VerticalEnd")); });
    connect(horizontal, &QPushButton::clicked, this,
            [this] { Q_EMIT chaseHorizontal(color("HorizontalStart"), color("HorizontalEnd")); });
    connect(move, &QPushButton::clicked, this, &VxoToolBar::moveSelection);
    connect(corner, &QPushButton::clicked, this, &VxoToolBar::pullChaseCorner);
}

QPushButton* VxoToolBar::colorButton(const QString& name) {
    auto* b = new QPushButton(this);
    b->setObjectName(name);
    b->setFixedSize(28, 22);
    // Every swatch starts red.
    paintSwatch(b, 0x0000FF); // red
    connect(b, &QPushButton::clicked, this, [this, b] {
        // The stored value is turned into a QColor so the picker opens on the current colour.
        const std::uint32_t bgr = b->property("bgr").toUInt();
        const QColor now(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                         static_cast<int>((bgr >> 16) & 0xFF));
        const QColor c = QColorDialog::getColor(now, this);
        if (c.isValid())
            paintSwatch(b, static_cast<std::uint32_t>(c.red()) | static_cast<std::uint32_t>(c.green()) << 8 |
                               static_cast<std::uint32_t>(c.blue()) << 16);
    });
    return b;
}

std::uint32_t VxoToolBar::color(const QString& buttonName) const {
    // Swatches are found by object name; an unknown name gives 0.
    const auto* b = findChild<QPushButton*>(buttonName);
    return b ? b->property("bgr").toUInt() : 0;
}

void VxoToolBar::setColor(const QString& buttonName, std::uint32_t bgr) {
    // An unknown name is ignored.
    if (auto* b = findChild<QPushButton*>(buttonName))
        paintSwatch(b, bgr);
}

} // namespace vxo
