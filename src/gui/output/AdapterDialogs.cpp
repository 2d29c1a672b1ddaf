/*
 * Provides two choosers that leave the decision to their models. UsbSerial lists UsbSerialModel's
 * lines for the attached adapters; SelectNIC lists SelectNicModel's adapter lines beside a Just
 * Use Default box. Both read the list's selection through selectedRow and pass it to the model's
 * ok; the dialog closes only when ok allows.
 */
#include "output/AdapterDialogs.h"

#include "output/ComPortDialogs.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// OK is routed to the dialog's own accept override, so the model check runs.
QDialogButtonBox* okCancel(QDialog* dialog, QVBoxLayout* layout) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return box;
}

} // namespace

UsbSerial::UsbSerial(FtdiDeviceList& devices, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(devices, prompts) {
    setObjectName("UsbSerial");
    setWindowTitle("Select USB Adapter");
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    m_list->setMinimumWidth(360);
    for (const std::string& line : m_model.lines())
        m_list->addItem(QString::fromStdString(line));
    layout->addWidget(m_list);
    // The error text is shown only when the model reports one.
    if (!m_model.listError().empty()) {
        auto* why = new QLabel(QString::fromStdString(m_model.listError()), this);
        why->setObjectName("ListError");
        why->setWordWrap(true);
        layout->addWidget(why);
    }
    okCancel(this, layout);
    // A double click counts as OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void UsbSerial::accept() {
    // Any answer from the model is kept for chosen(); nullopt keeps the window open and resets
    // chosen().
    m_chosen = m_model.ok(selectedRow(*m_list));
    if (m_chosen)
        QDialog::accept();
}

SelectNIC::SelectNIC(Session& session, NetworkAdapterList& adapters, QWidget* parent)
    : QDialog(parent), m_model(session, adapters) {
    setObjectName("SelectNIC");
    setWindowTitle(QString::fromUtf8(kSelectNicTitle.data(), static_cast<qsizetype>(kSelectNicTitle.size())));
    auto* layout = new QVBoxLayout(this);
    auto* currentRow = new QHBoxLayout;
    currentRow->addWidget(new QLabel("Current NIC:", this));
    m_current = new QLabel(QString::fromStdString(m_model.current()), this);
    m_current->setObjectName("CurrentNic");
    currentRow->addWidget(m_current, 1);
    layout->addLayout(currentRow);
    m_list = new QListWidget(this);
    for (const std::string& line : m_model.lines())
        m_list->addItem(QString::fromStdString(line));
    layout->addWidget(m_list);
    m_default = new QCheckBox("Just Use Default", this);
    // The box starts checked when no NIC is set yet.
    m_default->setChecked(m_model.current().empty());
    layout->addWidget(m_default);
    okCancel(this, layout);
    // Picking an address means using it.
    connect(m_list, &QListWidget::itemSelectionChanged, this, [this] {
        if (!m_list->selectedItems().isEmpty())
            m_default->setChecked(false);
    });
}

void SelectNIC::accept() {
    // The model gets both the box state and the selected row, and decides whether these make a
    // choice.
    if (m_model.ok(m_default->isChecked(), selectedRow(*m_list)))
        QDialog::accept();
}

} // namespace vxo
