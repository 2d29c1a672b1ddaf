/*
 * Three dialogs each keep a QTableWidget in step with a model. A fill method rebuilds the table
 * from the model, clicks and cell edits go straight to model setters, and most actions end with a
 * fresh fill. The m_filling flag is set during each fill so the cellChanged handlers ignore the
 * edits fill itself makes. OK hands the work to the model: RgbConversion converts into the
 * EffectStore and keeps the count, and StickyChannels writes every order and calls ok.
 * MasterLighting stays open unless its model's ok succeeds.
 */
#include "channels/ChannelServiceDialogs.h"
#include "qt/QtText.h"

#include "channels/GroupDialogs.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Auto-default off keeps a focused tool button from being pressed by Enter just because it has
// focus.
QPushButton* button(const QString& text, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(text);
    b->setAutoDefault(false);
    return b;
}

// Table columns of the conversion grid.
enum { kChannelsColumn = 0, kMarkerColumn = 1, kRedColumn = 2, kRgbColumn = 5 };

} // namespace

RgbConversionDialog::RgbConversionDialog(RgbConversionModel& model, EffectStore& store, Progress& progress,
                                         QWidget* parent)
    : QDialog(parent), m_model(model), m_store(store), m_progress(progress) {
    setObjectName("RgbConversion");
    setWindowTitle(qs(kRgbConversionTitle));
    chooseFile = [this](bool save) {
        const QString filter = qs(kRgbProfileFilter);
        // Saving over a profile asks its own append-or-replace question.
        return save ? QFileDialog::getSaveFileName(this, {}, {}, filter, nullptr,
                                                   QFileDialog::DontConfirmOverwrite)
                    : QFileDialog::getOpenFileName(this, {}, {}, filter);
    };
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setObjectName("Conversions");
    m_table->setColumnCount(6);
    // The columns are the channel name, the picked marker, the red, green and blue cells at 2 to
    // 4, and the editable RGB name at 5.
    m_table->setHorizontalHeaderLabels({"Channels", "", "RED", "GREEN", "BLUE", "RGB"});
    m_table->horizontalHeader()->resizeSection(kMarkerColumn, 12);
    // The custom policy turns a right click into customContextMenuRequested, handled below as a
    // right click on a cell.
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_table);
    layout->addWidget(new QLabel(qs(kRgbClickHint), this));
    auto* tools = new QHBoxLayout;
    auto* save = button("Save Conversion Profile", this);
    auto* load = button("Load Conversion Profile", this);
    tools->addWidget(save);
    tools->addWidget(load);
    layout->addLayout(tools);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);

    connect(m_table, &QTableWidget::cellClicked, this, [this](int r, int c) { clickCell(r, c, false); });
    connect(m_table, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        const QModelIndex i = m_table->indexAt(pos);
        // Right clicks that land on no cell are ignored.
        if (i.isValid())
            clickCell(i.row(), i.column(), true);
    });
    connect(m_table, &QTableWidget::cellChanged, this, [this](int r, int c) {
        // Only the RGB name column writes back, trimmed, and never while fill is setting the
        // items.
        if (!m_filling && c == kRgbColumn && m_table->item(r, c))
            m_model.setRgbName(static_cast<std::size_t>(r),
                               m_table->item(r, c)->text().trimmed().toStdString());
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString f = chooseFile(true);
        if (!f.isEmpty())
            m_model.saveProfile(f.toStdString());
    });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString f = chooseFile(false);
        // The table is rebuilt only when the model reports the profile loaded.
        if (!f.isEmpty() && m_model.loadProfile(f.toStdString()))
            fill();
    });
    connect(box, &QDialogButtonBox::accepted, this, &RgbConversionDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &RgbConversionDialog::reject);
    fill();
}

void RgbConversionDialog::fill() {
    m_filling = true;
    const auto& candidates = m_model.candidates();
    const auto& rows = m_model.rows();
    // The table is as long as the longer list. Example: 5 candidates and 2 conversion rows give 5
    // table rows, with rows 2 to 4 having blank colour and RGB cells.
    const int n = static_cast<int>(std::max(candidates.size(), rows.size()));
    m_table->clearContents();
    m_table->setRowCount(n);
    for (int i = 0; i < n; ++i) {
        const auto r = static_cast<std::size_t>(i);
        auto* name = readOnly(r < candidates.size() ? QString::fromStdString(candidates[r].name) : QString());
        // Candidates already used are greyed but stay clickable.
        if (r < candidates.size() && candidates[r].used)
            name->setForeground(Qt::gray);
        m_table->setItem(i, kChannelsColumn, name);
        // ">" marks the candidate row the model holds as picked.
        m_table->setItem(
            i, kMarkerColumn,
            readOnly(m_model.picked() && *m_model.picked() == r ? QStringLiteral(">") : QString()));
        for (int c = 0; c < 3; ++c)
            m_table->setItem(
                i, kRedColumn + c,
                readOnly(r < rows.size() ? QString::fromStdString(rows[r].channels[c]) : QString()));
        // The RGB name is the only cell built as a plain item rather than through readOnly.
        m_table->setItem(
            i, kRgbColumn,
            new QTableWidgetItem(r < rows.size() ? QString::fromStdString(rows[r].rgbName) : QString()));
    }
    m_filling = false;
}

void RgbConversionDialog::clickCell(int row, int column, bool right) {
    if (row < 0)
        return;
    const auto r = static_cast<std::size_t>(row);
    // A left click on a name picks it, and a left or right click on a colour cell places or
    // removes. Anything else returns before the refill.
    if (column == kChannelsColumn && !right) {
        m_model.pickChannel(r);
    } else if (column >= kRedColumn && column < kRgbColumn) {
        // Example: a click in column 3, GREEN, gives Column value 1.
        const auto colour = static_cast<RgbConversionModel::Column>(column - kRedColumn);
        if (right)
            m_model.removeFromCell(r, colour);
        else
            m_model.placeInCell(r, colour);
    } else {
        return;
    }
    fill();
}

void RgbConversionDialog::accept() {
    // The conversion runs before the dialog closes, and its result is kept for converted().
    m_converted = m_model.convert(m_store, m_progress);
    QDialog::accept();
}

StickyChannelsDialog::StickyChannelsDialog(StickyChannelsModel& model, QWidget* parent)
    : QDialog(parent), m_model(model) {
    setObjectName("StickyChannels");
    setWindowTitle(qs(kStickyChannelsTitle));
    auto* layout = new QVBoxLayout(this);
    // Rows are fixed when the dialog opens; the hidden third column holds each channel's key.
    m_table = new QTableWidget(static_cast<int>(model.rows().size()), 3, this);
    m_table->setObjectName("Channels");
    m_table->setHorizontalHeaderLabels({"Channel Name", "Order", "GUID"});
    m_table->setColumnHidden(2, true);
    for (int i = 0; i < m_table->rowCount(); ++i) {
        const auto& r = model.rows()[static_cast<std::size_t>(i)];
        m_table->setItem(i, 0, readOnly(QString::fromStdString(r.name)));
        m_table->setItem(i, 1, new QTableWidgetItem(QString::number(r.order)));
        m_table->setItem(i, 2, readOnly(QString::number(r.key)));
    }
    layout->addWidget(m_table);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(box, &QDialogButtonBox::accepted, this, &StickyChannelsDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &StickyChannelsDialog::reject);
}

void StickyChannelsDialog::accept() {
    // Every Order cell is read back, edited or not, before ok is called and the dialog closes.
    for (int i = 0; i < m_table->rowCount(); ++i)
        m_model.setOrder(static_cast<std::size_t>(i), m_table->item(i, 1)->text().trimmed().toLongLong());
    m_model.ok();
    QDialog::accept();
}

MasterLightingDialog::MasterLightingDialog(MasterLightingModel& model, EffectStore& store, Progress& progress,
                                           QWidget* parent)
    : QDialog(parent), m_model(model), m_store(store), m_progress(progress) {
    setObjectName("MasterLighting");
    setWindowTitle(qs(kMasterLightingTitle));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(this);
    m_table->setObjectName("Lighting");
    m_table->setColumnCount(3);
    m_table->setHorizontalHeaderLabels({"Active", "Name", "# Channels"});
    layout->addWidget(m_table);
    auto* add = button("Add New Lighting Channel", this);
    layout->addWidget(add);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(box);
    connect(add, &QPushButton::clicked, this, [this] {
        m_model.addNew();
        fill();
    });
    connect(m_table, &QTableWidget::cellClicked, this, [this](int r, int c) {
        // Only the "# Channels" column opens the member editor.
        if (c == 2)
            editMembers(r);
    });
    connect(m_table, &QTableWidget::cellChanged, this, [this](int r, int c) {
        // Edits made by fill, and cells without an item, are skipped.
        if (m_filling || !m_table->item(r, c))
            return;
        if (c == 0)
            m_model.setActive(static_cast<std::size_t>(r), m_table->item(r, c)->checkState() == Qt::Checked);
        else if (c == 1)
            m_model.setName(static_cast<std::size_t>(r), m_table->item(r, c)->text().toStdString());
    });
    connect(box, &QDialogButtonBox::accepted, this, &MasterLightingDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &MasterLightingDialog::reject);
    fill();
}

void MasterLightingDialog::fill() {
    m_filling = true;
    const auto& rows = m_model.rows();
    m_table->clearContents();
    m_table->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const auto& r = rows[static_cast<std::size_t>(i)];
        auto* active = new QTableWidgetItem;
        active->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        active->setCheckState(r.active ? Qt::Checked : Qt::Unchecked);
        m_table->setItem(i, 0, active);
        m_table->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(r.name)));
        // The member count is shown only for rows whose kind is 2; other rows leave the cell
        // blank, though a click there still reaches editMembers.
        m_table->setItem(i, 2, readOnly(r.kind == 2 ? QString::number(r.members.size()) : QString()));
    }
    m_filling = false;
}

void MasterLightingDialog::editMembers(int row) {
    if (row < 0)
        return;
    // pick is a local value built for this row; nullopt opens nothing.
    auto pick = m_model.lightingChannels(static_cast<std::size_t>(row));
    if (!pick)
        return;
    // The sub-dialog edits the local pick. Only after OK is it written back with setMembers, so
    // Cancel leaves the row's members as they were.
    LightingChannelsDialog dialog(*pick, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_model.setMembers(static_cast<std::size_t>(row), *pick);
    fill();
}

void MasterLightingDialog::accept() {
    // The dialog stays open when ok returns false.
    if (m_model.ok(m_store, m_progress))
        QDialog::accept();
}

} // namespace vxo
