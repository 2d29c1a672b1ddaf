/*
 * Builds two Qt dialogs over library models. LibraryBrowser shows LibraryBrowserModel's rows in a
 * four-column table, forwards clicks to the model and repaints the highlight the model reports.
 * LibraryInsertDialog gathers a library, a description and an element kind for LibraryAddModel. In
 * both, the model decides whether the dialog may close; otherwise it stays open. Every widget is a
 * child of its dialog, so Qt deletes them together.
 */
#include "library/LibraryDialogs.h"
#include "qt/QtText.h"

#include "support/UserPrompts.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// OK goes to the dialog's accept, so each dialog's own accept runs.
void addOkCancel(QDialog* d, QLayout* layout) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    layout->addWidget(box);
}

} // namespace

LibraryBrowser::LibraryBrowser(const std::filesystem::path& folder, LibraryBrowserModel::Mode mode,
                               std::uint16_t sequenceResolution, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(folder, mode, sequenceResolution, prompts) {
    setObjectName("Library");
    setWindowTitle(qs(kLibraryWindowTitle));
    auto* layout = new QVBoxLayout(this);
    const auto& rows = m_model.rows();
    // There is one table row per model row, so table row r is model row r; clickRow and
    // showHighlight rely on this.
    m_grid = new QTableWidget(static_cast<int>(rows.size()), 4, this);
    m_grid->setObjectName("LibraryGrid");
    m_grid->setHorizontalHeaderLabels({"Description", "Resolution", "Channels", "Length"});
    const int widths[] = {400, 75, 75, 100};
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnWidth(c, widths[c]);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->verticalHeader()->setVisible(false);
    // A library header row has only its column 0 item, spanned and bold. An element row fills all
    // four columns.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const LibraryRow& row = rows[static_cast<std::size_t>(r)];
        m_grid->setItem(r, 0, new QTableWidgetItem(qs(row.description)));
        if (row.kind == LibraryRow::Kind::Library) {
            m_grid->setSpan(r, 0, 1, 4); // the library's name over all four columns
            QFont bold = m_grid->font();
            bold.setBold(true);
            m_grid->item(r, 0)->setFont(bold);
            continue;
        }
        m_grid->setItem(r, 1, new QTableWidgetItem(qs(row.resolutionText)));
        m_grid->setItem(r, 2, new QTableWidgetItem(qs(row.channelsText)));
        m_grid->setItem(r, 3, new QTableWidgetItem(qs(row.lengthText)));
    }
    m_grid->resizeRowsToContents();
    // The column is ignored: a click on any cell picks its row.
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int row, int) { clickRow(row); });
    layout->addWidget(m_grid);
    addOkCancel(this, layout);
    resize(700, 420);
}

void LibraryBrowser::clickRow(int row) {
    // The highlight is repainted only when the model's click reports a change. The r >= 0 test
    // also covers direct callers passing -1.
    if (row >= 0 && m_model.click(static_cast<std::size_t>(row)))
        showHighlight();
}

// Repaints every item, lighting only the model's row and clearing all others. With no highlight,
// every row is cleared.
void LibraryBrowser::showHighlight() {
    const auto lit = m_model.highlighted();
    const QColor highlight = palette().color(QPalette::Highlight);
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < m_grid->columnCount(); ++c)
            if (QTableWidgetItem* item = m_grid->item(r, c))
                item->setBackground(lit && static_cast<int>(*lit) == r ? QBrush(highlight) : QBrush());
}

void LibraryBrowser::accept() {
    // On a refusal the dialog stays open.
    if (m_model.ok())
        QDialog::accept();
}

LibraryInsertDialog::LibraryInsertDialog(LibraryAddModel& model, UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(model), m_prompts(prompts) {
    setObjectName("LibraryInsert");
    setWindowTitle(qs(kAddWindowTitle));
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    // The list order follows m_model.libraries(), so the current row indexes that vector in
    // accept.
    m_libraries = new QListWidget(this);
    for (const std::string& name : m_model.libraries())
        m_libraries->addItem(qs(name));
    m_information = new QListWidget(this);
    lists->addWidget(m_libraries);
    lists->addWidget(m_information, 2);
    layout->addLayout(lists);
    layout->addWidget(new QLabel("Description", this));
    m_description = new QLineEdit(this);
    layout->addWidget(m_description);
    auto* kinds = new QHBoxLayout;
    m_grouping = new QRadioButton("Effect Grouping", this);
    m_layout = new QRadioButton("Sequence Layout", this);
    // Effect Grouping is hidden when the model offers no grouping. Neither button starts checked.
    m_grouping->setVisible(m_model.groupingOffered());
    kinds->addWidget(m_grouping);
    kinds->addWidget(m_layout);
    layout->addLayout(kinds);
    // Choosing grouping tells the model and refills the information list from it. Unchecking does
    // nothing.
    connect(m_grouping, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        m_model.chooseEffectGroup();
        m_information->clear();
        for (const std::string& line : m_model.information())
            m_information->addItem(qs(line));
    });
    // Choosing layout only tells the model; the information list keeps what it shows.
    connect(m_layout, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            m_model.chooseLayout();
    });
    addOkCancel(this, layout);
    resize(640, 360);
}

std::string LibraryInsertDialog::descriptionText() const {
    return m_description->text().toStdString();
}

void LibraryInsertDialog::accept() {
    // A library counts as chosen only when the current item is also selected, since a list can
    // have a current item with nothing selected.
    const int row = m_libraries->currentRow();
    const std::optional<std::size_t> library =
        row >= 0 && m_libraries->currentItem() && m_libraries->currentItem()->isSelected()
            ? std::optional<std::size_t>(static_cast<std::size_t>(row))
            : std::nullopt;
    // The model checks the description and the library and returns the refusal text. On a refusal
    // the message is shown and the window stays open with its entries.
    if (const auto refusal = m_model.check(descriptionText(), library)) {
        m_prompts.message(*refusal);
        return;
    }
    // Stored for chosenLibrary once the model's check has passed.
    m_library = m_model.libraries()[*library];
    QDialog::accept();
}

} // namespace vxo
