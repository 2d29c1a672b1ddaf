/*
 * Shows the backups listed by SavedFiles in a one-column table and passes the buttons' work to
 * that model. The constructor opens the model through the file chooser and fills the table. A
 * click sends the row to the model and copies the selected row's file name into the read-only
 * line. Delete and restore ask the model to act, then rebuild the table from its rows. After a
 * restore the dialog accepts and emits restored.
 */
#include "frame/ManageSavedFiles.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

ManageSavedFiles::ManageSavedFiles(Session& session, FileChooser& files, QWidget* parent)
    : QDialog(parent), m_model(session) {
    setObjectName("ManageSavedFiles");
    setWindowTitle("Manage Saved VXO Files");
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, 1, this);
    m_grid->setHorizontalHeaderLabels({QString::fromUtf8(kBackupListHeading.data())});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->verticalHeader()->setDefaultSectionSize(30);
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(m_grid);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("Edit1001");
    m_edit->setReadOnly(true);
    layout->addWidget(m_edit);
    auto* buttons = new QHBoxLayout;
    auto* remove = new QPushButton("Delete Hi-Lighted Files", this);
    auto* restore = new QPushButton("Make Selected Backup Active VXO File", this);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addWidget(remove);
    buttons->addWidget(restore);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    resize(520, 420);

    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { clickRow(row); });
    connect(remove, &QPushButton::clicked, this, &ManageSavedFiles::deleteHighlighted);
    connect(restore, &QPushButton::clicked, this, &ManageSavedFiles::makeSelectedActive);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    m_model.open(files);
    fillGrid();
}

void ManageSavedFiles::fillGrid() {
    const auto& rows = m_model.rows();
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto* item = new QTableWidgetItem(QString::fromStdString(rows[i].display));
        // Each item keeps the row's file name under Qt::UserRole, next to the display text it
        // shows.
        item->setData(Qt::UserRole, QString::fromStdString(rows[i].fileName));
        m_grid->setItem(static_cast<int>(i), 0, item);
    }
    // The highlight is set again from the model's selection, so it follows the model and not the
    // last click.
    m_grid->clearSelection();
    if (const auto s = m_model.selected())
        m_grid->selectRow(static_cast<int>(*s));
}

void ManageSavedFiles::clickRow(int row) {
    // A negative row is ignored because it cannot become an index.
    if (row < 0)
        return;
    m_model.click(static_cast<std::size_t>(row));
    m_grid->selectRow(row);
    if (const auto s = m_model.selected())
        m_edit->setText(QString::fromStdString(m_model.rows()[*s].fileName));
}

void ManageSavedFiles::deleteHighlighted() {
    m_model.deleteHighlighted();
    // The deleted rows may include the one named in the line, so the line is emptied before the
    // table is refilled.
    m_edit->clear();
    fillGrid();
}

void ManageSavedFiles::makeSelectedActive() {
    // Any result other than Restored leaves the dialog open and the table as it was.
    if (m_model.restoreSelected(m_save) != SavedFiles::Restore::Restored)
        return;
    fillGrid();
    accept();
    Q_EMIT restored();
}

} // namespace vxo
