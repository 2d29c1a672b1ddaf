/*
 * Shows the chooser's choices as a list with OK and Cancel. On OK it passes the selected row
 * index, or nullopt when nothing is selected, to the model's ok, which decides the result. The
 * dialog closes only when ok returns a name, and double-clicking an entry acts like OK.
 */
#include "channels/SelectDimmingCurve.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace vxo {

SelectDimmingCurve::SelectDimmingCurve(DimmingCurveChooser& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("SelectDimmingCurve");
    setWindowTitle(
        QString::fromUtf8(kDimmingCurvesTitle.data(), static_cast<qsizetype>(kDimmingCurvesTitle.size())));
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const std::string& name : model.choices())
        m_list->addItem(QString::fromStdString(name));
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &SelectDimmingCurve::accept);
    connect(box, &QDialogButtonBox::rejected, this, &SelectDimmingCurve::reject);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void SelectDimmingCurve::accept() {
    // The selection, not the current row: focus alone makes the first entry current.
    const QList<QListWidgetItem*> picked = m_list->selectedItems();
    // If ok refuses, m_chosen becomes empty and the list stays open for another pick.
    m_chosen = m_model.ok(
        picked.isEmpty() ? std::nullopt
                         : std::optional<std::size_t>(static_cast<std::size_t>(m_list->row(picked.front()))));
    if (m_chosen)
        QDialog::accept();
}

} // namespace vxo
