/*
 * Provides the COM port dialogs. SetUpComPort edits one ComPort's number, parity, stop bits and
 * baud. ManageComPorts lists the configured ports; Add and Modify open SetUpComPort through
 * editPort, and each action refills the list when the model accepts it. SelectComPort picks one
 * port through its model. selectedRow, also used by the adapter dialogs, turns a list's selection
 * into a model index.
 */
#include "output/ComPortDialogs.h"
#include "qt/QtText.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace vxo {

namespace {

// A framed group of exclusive radio buttons, laid out in a row.
QRadioButton* radio(QGroupBox* box, QButtonGroup* group, const char* text) {
    auto* r = new QRadioButton(text, box);
    group->addButton(r);
    box->layout()->addWidget(r);
    return r;
}

// The QHBoxLayout installs itself on the box, which radio reaches through box->layout().
QGroupBox* radioBox(QWidget* parent) {
    auto* box = new QGroupBox(parent);
    new QHBoxLayout(box);
    return box;
}

} // namespace

std::optional<std::size_t> selectedRow(const QListWidget& list) {
    // The selection, not the current row: focus alone makes the first entry current.
    const QList<QListWidgetItem*> picked = list.selectedItems();
    if (picked.isEmpty())
        return std::nullopt;
    // Returns the index of the first selected item.
    return static_cast<std::size_t>(list.row(picked.front()));
}

SetUpComPort::SetUpComPort(const ComPort& preset, QWidget* parent) : QDialog(parent) {
    setObjectName("SetUpComPort");
    setWindowTitle(qs(kSetUpComPortTitle));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    portNumber = new QSpinBox(this);
    portNumber->setObjectName("ComPortNumber");
    portNumber->setRange(kMinComPortNumber, kMaxComPortNumber);
    // A stored number outside the range is shown at the nearest limit rather than rejected.
    portNumber->setValue(std::clamp<int>(preset.portNumber, kMinComPortNumber, kMaxComPortNumber));
    form->addRow("COM Port Number", portNumber);
    layout->addLayout(form);

    // Any nonzero parity shows as Mark; settings writes it back as 1. The same holds for stop bits
    // below.
    QGroupBox* parity = radioBox(this);
    auto* parityGroup = new QButtonGroup(this);
    noParity = radio(parity, parityGroup, "No Parity");
    markParity = radio(parity, parityGroup, "Mark Parity");
    (preset.parity ? markParity : noParity)->setChecked(true);
    QGroupBox* stop = radioBox(this);
    auto* stopGroup = new QButtonGroup(this);
    oneStopBit = radio(stop, stopGroup, "1 Stop Bit");
    twoStopBits = radio(stop, stopGroup, "2 Stop Bits");
    (preset.stop ? twoStopBits : oneStopBit)->setChecked(true);
    // Baud code 0 is 38400, 2 is 115200, and any other value is shown as 57600.
    QGroupBox* baud = radioBox(this);
    auto* baudGroup = new QButtonGroup(this);
    baud38400 = radio(baud, baudGroup, "38400 Baud");
    baud57600 = radio(baud, baudGroup, "57600 Baud");
    baud115200 = radio(baud, baudGroup, "115200 Baud");
    (preset.baud == 0 ? baud38400 : preset.baud == 2 ? baud115200 : baud57600)->setChecked(true);
    layout->addWidget(parity);
    layout->addWidget(stop);
    layout->addWidget(baud);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &SetUpComPort::accept);
    connect(box, &QDialogButtonBox::rejected, this, &SetUpComPort::reject);
}

// Reverses the constructor's mapping. For example, a preset baud of 5 shows as 57600 and comes
// back as 1.
ComPort SetUpComPort::settings() const {
    ComPort p;
    p.portNumber = static_cast<std::uint16_t>(portNumber->value());
    p.parity = markParity->isChecked() ? 1 : 0;
    p.stop = twoStopBits->isChecked() ? 1 : 0;
    p.baud = baud38400->isChecked() ? 0 : baud115200->isChecked() ? 2 : 1;
    return p;
}

ManageComPorts::ManageComPorts(Session& session, QWidget* parent) : QDialog(parent), m_model(session) {
    setObjectName("ManageComPorts");
    setWindowTitle(qs(kManageComPortsTitle));
    // editPort opens SetUpComPort modally and returns its settings, or nullopt on Cancel.
    editPort = [this](const ComPort& preset) -> std::optional<ComPort> {
        SetUpComPort dialog(preset, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.settings();
    };
    auto* layout = new QHBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setMinimumWidth(320);
    layout->addWidget(m_list);
    auto* buttons = new QVBoxLayout;
    auto button = [&](const char* text, void (ManageComPorts::*run)()) {
        auto* b = new QPushButton(text, this);
        // Off, so Enter in the dialog does not press Add, Modify or Remove.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, run);
    };
    button("Add", &ManageComPorts::add);
    button("Modify", &ManageComPorts::modify);
    button("Remove", &ManageComPorts::remove);
    buttons->addStretch();
    auto* ok = new QPushButton("OK", this);
    buttons->addWidget(ok);
    // The dialog has no Cancel; OK closes it as accepted.
    connect(ok, &QPushButton::clicked, this, &ManageComPorts::accept);
    layout->addLayout(buttons);
    refill();
}

// Rebuilt from the model, which also clears the selection.
void ManageComPorts::refill() {
    m_list->clear();
    for (const std::string& line : m_model.lines())
        m_list->addItem(QString::fromStdString(line));
}

std::optional<std::size_t> ManageComPorts::selectedLine() const {
    return selectedRow(*m_list);
}

// A new port starts from newComPortSettings; the list is refilled only when the model takes it.
void ManageComPorts::add() {
    if (const std::optional<ComPort> port = editPort(newComPortSettings()))
        if (m_model.add(*port))
            refill();
}

void ManageComPorts::modify() {
    const std::optional<std::size_t> line = selectedLine();
    if (!line)
        return;
    // If the model has no port at that line, editing starts from new settings.
    const std::optional<ComPort> current = m_model.portAt(*line);
    const std::optional<ComPort> port = editPort(current ? *current : newComPortSettings());
    if (port && m_model.modify(*line, *port))
        refill();
}

void ManageComPorts::remove() {
    // Without a selection, nothing is removed.
    if (const std::optional<std::size_t> line = selectedLine(); line && m_model.remove(*line))
        refill();
}

SelectComPort::SelectComPort(Session& session, QWidget* parent) : QDialog(parent), m_model(session) {
    setObjectName("SelectComPort");
    setWindowTitle(qs(kSelectComPortTitle));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const std::string& line : m_model.lines())
        m_list->addItem(QString::fromStdString(line));
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &SelectComPort::accept);
    connect(box, &QDialogButtonBox::rejected, this, &SelectComPort::reject);
    // A double click counts as OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void SelectComPort::accept() {
    // The model maps the selected row to a port; nullopt keeps the window open.
    m_chosen = m_model.ok(selectedRow(*m_list));
    if (m_chosen)
        QDialog::accept();
}

} // namespace vxo
