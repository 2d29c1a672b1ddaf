/*
 * Presents the universe manager's model as a dialog. The grid draws the model's rows. A click on a
 * Transport cell lets the model walk through the transport choice, and DialogTransportChoices
 * opens the matching dialog modally for each step the model asks for. Edits go to the model first,
 * and the changed grid row is then redrawn from the model with m_filling set, so that the redraw
 * is not taken as a user edit. OK and Export both copy the RDS text and the dimming-curve box into
 * the model and build the records before going on.
 */
#include "output/Universes.h"
#include "qt/QtText.h"

#include "output/AdapterDialogs.h"
#include "qt/BgrColor.h"
#include "output/ComPortDialogs.h"
#include "session/Session.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Each transport step as its dialog, over the universe manager.
class DialogTransportChoices final : public TransportChoices {
public:
    // Each step runs its dialog modally over the parent and gives nullopt when the dialog is
    // cancelled.
    DialogTransportChoices(Session& session, FtdiDeviceList& adapters, QWidget* parent)
        : m_session(session), m_adapters(adapters), m_parent(parent) {}

    std::optional<TransportKind> transportType(TransportKind preset) override {
        TransportType dialog(preset, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    }
    std::optional<std::uint16_t> comPort() override {
        SelectComPort dialog(m_session, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    }
    // The names are wrapped in a ProtocolChooser. Because SelectProtocol accepts only with a
    // choice, an accepted dialog always carries a value here.
    std::optional<std::size_t> protocol(const std::vector<std::string>& names) override {
        ProtocolChooser chooser(names, m_session.prompts());
        SelectProtocol dialog(chooser, m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    }
    std::optional<std::string> adapter() override {
        UsbSerial dialog(m_adapters, m_session.prompts(), m_parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    }

private:
    Session& m_session;
    FtdiDeviceList& m_adapters;
    QWidget* m_parent;
};

// Grid cells can be selected but not edited, so the shown text cannot be typed over.
QTableWidgetItem* selectableItem(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// The headers of the Problem and MultiDmx columns are empty. Only the Info column stretches with
// the dialog.
UniverseGrid::UniverseGrid(QWidget* parent) : QTableWidget(parent) {
    setObjectName("UniverseGrid");
    setColumnCount(ColumnCount);
    setHorizontalHeaderLabels({"Universe", "Channels", "Start", "End", "Transport", "Protocol", "Status", "",
                               "Active", "Info", "USB", ""});
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    horizontalHeader()->setSectionResizeMode(ColInfo, QHeaderView::Stretch);
}

void UniverseGrid::showRows(const std::vector<UniverseRow>& rows) {
    setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i)
        showRow(static_cast<int>(i), rows[i]);
    resizeColumnsToContents();
}

// Every item of the row is replaced. A Ready status is coloured green, any other non-plain status
// red, and a plain status is left uncoloured. An Active box that cannot change gets no flags, so
// it is neither enabled nor tickable.
void UniverseGrid::showRow(int index, const UniverseRow& row) {
    setItem(index, ColUniverse, selectableItem(QString::number(row.universe)));
    setItem(index, ColChannels, selectableItem(QString::number(row.channels)));
    setItem(index, ColStart, selectableItem(QString::number(row.start)));
    setItem(index, ColEnd, selectableItem(QString::number(row.end)));
    setItem(index, ColTransport, selectableItem(QString::fromStdString(row.transport)));
    setItem(index, ColProtocol, selectableItem(QString::fromStdString(row.protocol)));
    QTableWidgetItem* status = selectableItem(QString::fromStdString(row.statusText()));
    if (row.status != RowStatus::Plain)
        status->setBackground(fromBgr(row.status == RowStatus::Ready ? kStatusGreen : kStatusRed));
    setItem(index, ColStatus, status);
    setItem(index, ColProblem, selectableItem(row.problem ? "1" : "0"));
    auto* active = new QTableWidgetItem;
    active->setFlags(row.activeChangeable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
    active->setCheckState(row.active ? Qt::Checked : Qt::Unchecked);
    setItem(index, ColActive, active);
    setItem(index, ColInfo, selectableItem(QString::fromStdString(row.info)));
    setItem(index, ColUsb, selectableItem(QString::fromStdString(row.serial)));
    setItem(index, ColMultiDmx, selectableItem(QString::number(row.multiDmxGroup)));
}

// Button i stands for TransportKind value i: None, COM, Ethernet, USB - DMX. The button group is
// exclusive, so checking the preset leaves exactly one button ticked.
TransportType::TransportType(TransportKind preset, QWidget* parent) : QDialog(parent) {
    setObjectName("TransportType");
    setWindowTitle(qs(kTransportTypeTitle));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QButtonGroup(this);
    const char* texts[] = {"None", "COM", "Ethernet", "USB - DMX"};
    for (int i = 0; i < 4; ++i) {
        m_buttons[i] = new QRadioButton(texts[i], this);
        group->addButton(m_buttons[i]);
        layout->addWidget(m_buttons[i]);
    }
    button(preset)->setChecked(true);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &TransportType::accept);
    connect(box, &QDialogButtonBox::rejected, this, &TransportType::reject);
}

// None is returned only if no button is checked.
TransportKind TransportType::chosen() const {
    for (int i = 0; i < 4; ++i)
        if (m_buttons[i]->isChecked())
            return static_cast<TransportKind>(i);
    return TransportKind::None;
}

// A double click goes through the same accept as OK, so it also needs a valid choice.
SelectProtocol::SelectProtocol(ProtocolChooser& model, QWidget* parent) : QDialog(parent), m_model(model) {
    setObjectName("SelectProtocol");
    setWindowTitle(qs(kSelectProtocolTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const std::string& name : model.lines())
        m_list->addItem(QString::fromStdString(name));
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &SelectProtocol::accept);
    connect(box, &QDialogButtonBox::rejected, this, &SelectProtocol::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

// The model judges the selected row. Without a result, the dialog stays open and m_chosen stays
// empty.
void SelectProtocol::accept() {
    m_chosen = m_model.ok(selectedRow(*m_list));
    if (m_chosen)
        QDialog::accept();
}

// m_filling is set around the first fill, so the itemChanged connection made below would ignore it
// anyway.
Universes::Universes(Session& session, FtdiDeviceList& adapters, QWidget* parent)
    : QDialog(parent), m_session(session), m_adapters(adapters), m_model(session) {
    setObjectName("Universes");
    setWindowTitle(qs(kManageUniversesTitle));
    resize(1000, 480);
    auto* layout = new QVBoxLayout(this);
    m_grid = new UniverseGrid(this);
    m_filling = true;
    m_grid->showRows(m_model.rows());
    m_filling = false;
    layout->addWidget(m_grid, 1);

    auto* form = new QFormLayout;
    m_rds = new QLineEdit(QString::fromStdString(m_model.rdsText), this);
    m_rds->setObjectName("RdsText");
    form->addRow("RDS Text for Output File", m_rds);
    layout->addLayout(form);
    m_noCurves = new QCheckBox("Disable Dimming Curves in Export", this);
    m_noCurves->setChecked(m_model.disableDimmingCurves);
    layout->addWidget(m_noCurves);
    m_debug = new QCheckBox("Create A Debug File of Output Stream", this);
    m_debug->setEnabled(false);
    layout->addWidget(m_debug);

    auto* bottom = new QHBoxLayout;
    m_export = new QPushButton("Export Illumination Data - Compiled Data for Show", this);
    // Not a default button, so Enter does not press Export when the button has focus. It stays
    // greyed until setExportHandler is given a handler.
    m_export->setAutoDefault(false);
    m_export->setEnabled(false);
    bottom->addWidget(m_export);
    bottom->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bottom->addWidget(box);
    layout->addLayout(bottom);

    connect(box, &QDialogButtonBox::accepted, this, &Universes::accept);
    connect(box, &QDialogButtonBox::rejected, this, &Universes::reject);
    connect(m_export, &QPushButton::clicked, this, &Universes::exportShow);
    connect(m_grid, &QTableWidget::cellClicked, this, &Universes::clickCell);
    // Only ticks on the Active column are taken. When the model refuses the change, the row is
    // redrawn from the model, which undoes the tick without coming back here.
    connect(m_grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_filling || item->column() != UniverseGrid::ColActive)
            return;
        if (!m_model.setActive(static_cast<std::size_t>(item->row()), item->checkState() == Qt::Checked)) {
            m_filling = true;
            m_grid->showRow(item->row(), m_model.rows()[static_cast<std::size_t>(item->row())]);
            m_filling = false;
        }
    });
    // The handler reports whether the file is open after the change. If that differs from the
    // tick, the box is set back silently.
    connect(m_debug, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling || !m_debugHandler)
            return;
        const bool open = m_debugHandler(on);
        if (open != on) {
            m_filling = true;
            m_debug->setChecked(open);
            m_filling = false;
        }
    });
}

void Universes::setExportHandler(ExportHandler handler) {
    m_exportHandler = std::move(handler);
    m_export->setEnabled(static_cast<bool>(m_exportHandler));
}

// The box is set to the current state without calling the handler, because m_filling is set during
// the change.
void Universes::setDebugFileHandler(bool open, DebugFileHandler handler) {
    m_debugHandler = std::move(handler);
    m_filling = true;
    m_debug->setChecked(open);
    m_filling = false;
    m_debug->setEnabled(static_cast<bool>(m_debugHandler));
}

// Only Transport cells react. The row is redrawn only when the model reports a change, so a
// cancelled step leaves the grid as it was.
void Universes::clickCell(int row, int column) {
    if (column != UniverseGrid::ColTransport || row < 0)
        return;
    DialogTransportChoices choices(m_session, m_adapters, this);
    if (m_model.chooseTransport(static_cast<std::size_t>(row), choices)) {
        m_filling = true;
        m_grid->showRow(row, m_model.rows()[static_cast<std::size_t>(row)]);
        m_filling = false;
    }
}

void Universes::takeOptions() {
    m_model.rdsText = m_rds->text().toStdString();
    m_model.disableDimmingCurves = m_noCurves->isChecked();
}

// The handler runs only after the records are built, and with the dimming-curve flag just taken
// from the box.
void Universes::exportShow() {
    if (!m_exportHandler)
        return;
    takeOptions();
    if (m_model.build())
        m_exportHandler(m_model.disableDimmingCurves);
}

void Universes::accept() {
    takeOptions();
    if (m_model.build())
        QDialog::accept();
}

} // namespace vxo
