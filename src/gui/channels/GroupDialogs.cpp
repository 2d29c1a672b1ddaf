/*
 * Builds the group-editing dialogs over their models: a chooser that lists named entries, and a
 * reusable channel table that two dialogs wrap. GroupChooserDialog fills a list from the model's
 * entries and lets the model's ok decide whether a choice closes it; New and Delete appear only
 * when the model is editable. ChannelPickTable binds a model's pick rows to a QTableWidget, with
 * six columns or nine with RGB, and passes name, Work and Order edits back. SelectChannelsDialog
 * and LightingChannelsDialog add buttons that run model operations on the selected rows and then
 * refill the table.
 */
#include "channels/GroupDialogs.h"
#include "qt/QtText.h"

#include "channels/MasterLighting.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QDialogButtonBox>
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

// The low byte is red, then green, then blue, and the top byte is ignored; 0x0000FF gives pure
// red.
QColor fromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    // Object names drop surrounding spaces, so the "UN-Check " button is named "UN-Check".
    b->setObjectName(text.trimmed());
    b->setAutoDefault(false);
    return b;
}

QTableWidgetItem* checkItem(bool on, bool editable) {
    auto* item = new QTableWidgetItem;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (editable)
        flags |= Qt::ItemIsUserCheckable;
    item->setFlags(flags);
    item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    return item;
}

} // namespace

GroupChooserDialog::GroupChooserDialog(GroupChooserModel& model, EffectStore& store, GridRows& grid,
                                       Progress& progress, QWidget* parent)
    : QDialog(parent), m_model(model), m_store(store), m_grid(grid), m_progress(progress) {
    setObjectName("GroupChooser");
    setWindowTitle(qs(model.title()));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLineEdit(qs(model.title()), this);
    title->setObjectName("Title");
    title->setReadOnly(true);
    layout->addWidget(title);
    m_list = new QListWidget(this);
    m_list->setObjectName("Choices");
    layout->addWidget(m_list);
    auto* row = new QHBoxLayout;
    auto* newButton = button("New", this);
    auto* deleteButton = button("Delete", this);
    // New and Delete are built either way and only hidden for a chooser that is not editable.
    newButton->setVisible(model.editable());
    deleteButton->setVisible(model.editable());
    row->addWidget(newButton);
    row->addWidget(deleteButton);
    layout->addLayout(row);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);

    connect(box, &QDialogButtonBox::accepted, this, &GroupChooserDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &GroupChooserDialog::reject);
    // A double click accepts with the row just clicked, taking the same path as OK.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(newButton, &QPushButton::clicked, this, [this] {
        // New skips the model's ok and closes at once as accepted, recording the choice in m_new.
        m_model.requestNew();
        m_new = true;
        QDialog::accept();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        const int r = m_list->currentRow();
        // With nothing selected, nullopt is passed and the model decides what a delete without a
        // row does.
        m_model.remove(r < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(r)),
                       m_store, m_grid, m_progress);
        fill();
    });
    fill();
}

void GroupChooserDialog::fill() {
    m_list->clear();
    for (const ChooserEntry& e : m_model.entries())
        m_list->addItem(QString::fromStdString(e.name));
    // No row starts selected, so OK without a click passes nullopt to the model.
    m_list->setCurrentRow(-1);
}

void GroupChooserDialog::accept() {
    const int r = m_list->currentRow();
    // Any outcome other than Chosen leaves the dialog open.
    if (m_model.ok(r < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(r))) ==
        GroupChooserModel::Outcome::Chosen)
        QDialog::accept();
}

ChannelPickTable::ChannelPickTable(ChannelPickModel& model, QTableWidget* table, bool withRgb)
    : m_model(model), m_table(table), m_withRgb(withRgb) {
    QStringList headers{"Name", "Universe", "Channel", "Color", "Work", "Order"};
    // The RGB extras add columns 6 to 8; columns 7 and 8, the raw colour number and the key, are
    // hidden.
    if (withRgb)
        headers << "RGB"
                << "ColorNumber"
                << "GUID";
    m_table->setColumnCount(static_cast<int>(headers.size()));
    m_table->setHorizontalHeaderLabels(headers);
    if (withRgb) {
        m_table->setColumnHidden(7, true);
        m_table->setColumnHidden(8, true);
    }
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows are selected, and several at a time with shift or control; selectedRows gathers
    // them.
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The table is the connection's context, so the handler goes away with the table.
    QObject::connect(m_table, &QTableWidget::cellChanged, m_table, [this](int r, int c) { edited(r, c); });
    fill();
}

void ChannelPickTable::fill() {
    m_filling = true;
    const auto& rows = m_model.rows();
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const PickRow& r = rows[static_cast<std::size_t>(i)];
        m_table->setItem(i, 0, new QTableWidgetItem(QString::fromStdString(r.name)));
        m_table->setItem(i, 1, readOnly(QString::number(r.universe)));
        m_table->setItem(i, 2, readOnly(QString::number(r.channel)));
        auto* swatch = readOnly({});
        // Column 3 is a swatch with no text, its background the row's colour.
        swatch->setBackground(fromBgr(r.color));
        m_table->setItem(i, 3, swatch);
        m_table->setItem(i, 4, checkItem(r.work, true));
        m_table->setItem(i, 5, new QTableWidgetItem(QString::number(r.order)));
        if (m_withRgb) {
            // RGB is shown but cannot be toggled by the user.
            m_table->setItem(i, 6, checkItem(r.rgb, false));
            m_table->setItem(i, 7, readOnly(QString::number(r.color)));
            m_table->setItem(i, 8, readOnly(QString::number(r.key)));
        }
    }
    m_filling = false;
}

void ChannelPickTable::edited(int row, int column) {
    // Edits made by fill itself are ignored.
    if (m_filling || row < 0)
        return;
    const auto r = static_cast<std::size_t>(row);
    QTableWidgetItem* item = m_table->item(row, column);
    if (!item)
        return;
    // Only name, Work and Order edits reach the model; other columns are ignored here.
    if (column == 0) {
        m_model.setRowName(r, item->text().toStdString());
    } else if (column == 4) {
        m_model.setWork(r, item->checkState() == Qt::Checked);
    } else if (column == 5) {
        bool ok = false;
        const qlonglong v = item->text().trimmed().toLongLong(&ok);
        if (ok) {
            m_model.setOrder(r, v);
        } else {
            m_filling = true;
            item->setText(QString::number(m_model.rows()[r].order));
            m_filling = false;
        }
    }
}

std::vector<std::size_t> ChannelPickTable::selectedRows() const {
    std::vector<std::size_t> out;
    for (const QModelIndex& i : m_table->selectionModel()->selectedRows())
        out.push_back(static_cast<std::size_t>(i.row()));
    // Sorted ascending, since selectedRows comes in no set order.
    std::sort(out.begin(), out.end());
    return out;
}

SelectChannelsDialog::SelectChannelsDialog(SelectChannelsModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("SelectChannels");
    setWindowTitle(qs(kSelectChannelsTitle));
    auto* layout = new QVBoxLayout(this);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel("Name", this));
    m_name = new QLineEdit(QString::fromStdString(model.name()), this);
    m_name->setObjectName("Name");
    m_name->setReadOnly(model.nameReadOnly());
    nameRow->addWidget(m_name);
    layout->addLayout(nameRow);

    m_table = new QTableWidget(this);
    m_table->setObjectName("Channels");
    // true adds the RGB, colour number and key columns.
    m_grid = std::make_unique<ChannelPickTable>(model.grid(), m_table, true);
    layout->addWidget(m_table);

    auto* tools = new QHBoxLayout;
    auto* check = button("Check", this);
    auto* uncheck = button("UN-Check ", this);
    auto* fill = button("Fill Selection with Value", this);
    auto* renumber = button("ReNumber Selection Starting At", this);
    // The number field starts at 1 and feeds both Fill and ReNumber.
    m_number = new QLineEdit("1", this);
    m_number->setObjectName("Number");
    m_increment = new QRadioButton("Increment", this);
    auto* decrement = new QRadioButton("Decrement", this);
    m_increment->setChecked(true);
    auto* modify = button("Modify List", this);
    for (QWidget* w : std::initializer_list<QWidget*>{check, uncheck, fill, renumber, m_number, m_increment,
                                                      decrement, modify})
        tools->addWidget(w);
    layout->addLayout(tools);
    layout->addWidget(new QLabel(qs(kOrderHint), this));
    auto* bottom = new QHBoxLayout;
    auto* save = button("Save Changes", this);
    auto* cancel = button("Cancel", this);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    layout->addLayout(bottom);

    // Read at each button press, so the current text is used.
    auto number = [this] {
        return m_number->text().trimmed().toLongLong();
    };
    connect(check, &QPushButton::clicked, this, [this] {
        // Each toolbar action works on the sorted selected rows, then refills the table to show
        // the model's result.
        m_model.grid().check(m_grid->selectedRows(), true);
        m_grid->fill();
    });
    connect(uncheck, &QPushButton::clicked, this, [this] {
        m_model.grid().check(m_grid->selectedRows(), false);
        m_grid->fill();
    });
    connect(fill, &QPushButton::clicked, this, [this, number] {
        m_model.grid().fill(m_grid->selectedRows(), number());
        m_grid->fill();
    });
    connect(renumber, &QPushButton::clicked, this, [this, number] {
        // The radio buttons choose counting up or down from the number.
        m_model.grid().renumber(m_grid->selectedRows(), number(), m_increment->isChecked());
        m_grid->fill();
    });
    connect(modify, &QPushButton::clicked, this, [this] {
        m_model.grid().modifyList();
        m_grid->fill();
    });
    connect(save, &QPushButton::clicked, this, &SelectChannelsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &SelectChannelsDialog::reject);
}

// Defaulted here, where ChannelPickTable is a complete type, as destroying m_grid needs.
SelectChannelsDialog::~SelectChannelsDialog() = default;

void SelectChannelsDialog::accept() {
    // The name is taken only when it is editable, and the dialog closes only when save succeeds.
    if (!m_model.nameReadOnly())
        m_model.setName(m_name->text().trimmed().toStdString());
    if (m_model.save())
        QDialog::accept();
}

LightingChannelsDialog::LightingChannelsDialog(ChannelPickModel& model, QWidget* parent) : QDialog(parent) {
    setObjectName("LightingChannels");
    setWindowTitle(qs(kLightingChannelsTitle));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setObjectName("Channels");
    // false leaves out the RGB columns.
    m_grid = std::make_unique<ChannelPickTable>(model, m_table, false);
    layout->addWidget(m_table);
    auto* tools = new QHBoxLayout;
    auto* check = button("Check", this);
    auto* uncheck = button("UnCheck", this);
    tools->addWidget(check);
    tools->addWidget(uncheck);
    layout->addLayout(tools);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    // The lambdas hold model by reference, so the model must outlive the dialog.
    connect(check, &QPushButton::clicked, this, [this, &model] {
        model.check(m_grid->selectedRows(), true);
        m_grid->fill();
    });
    connect(uncheck, &QPushButton::clicked, this, [this, &model] {
        model.check(m_grid->selectedRows(), false);
        m_grid->fill();
    });
    // OK and Cancel only close the dialog. Check edits are already in the model, and the caller
    // decides from the result whether to keep them.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

LightingChannelsDialog::~LightingChannelsDialog() = default;

} // namespace vxo
