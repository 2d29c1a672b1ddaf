// The dialogs that set up singing faces: mouth positions per class, channels per position.
#include "faces/FaceDialogs.h"
#include "qt/QtText.h"

#include "faces/FaceSetup.h"
#include "faces/Phonemes.h"
#include "model/ChannelTable.h"
#include "session/Session.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// Background for mouth-position cells whose h_MouthVactive flag is off in AssignMouthChannels.
const QColor kUnusable(150, 190, 255);
// Background for a face whose WActive flag is set.
const QColor kEnabledFace(255, 240, 140);

} // namespace

// The button group owns the ten radio buttons and gives each its mouth-position id, 1 to 10.
MouthPosition::MouthPosition(int preset, QWidget* parent) : QDialog(parent), m_buttons(new QButtonGroup(this)) {
    setObjectName("MouthPosition");
    setWindowTitle("Select Your Mouth Position");
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    for (int id = 1; id <= 10; ++id) {
        auto* b = new QRadioButton(qs(mouthPositionName(id)));
        m_buttons->addButton(b, id);
        // The ids run down two columns of five: ids 1 to 5 in column 0 and 6 to 10 in column 1.
        // For example, id 7 lands in row 1, column 1.
        grid->addWidget(b, (id - 1) % 5, (id - 1) / 5);
        // A preset outside 1 to 10, such as 0, leaves every button unchecked.
        b->setChecked(id == preset);
    }
    layout->addLayout(grid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

int MouthPosition::chosen() const {
    const int id = m_buttons->checkedId();
    // checkedId gives -1 when nothing is checked, and that is turned into 0.
    return id < 0 ? 0 : id;
}

// The grid has one row per phoneme class and one column per face, while the table stores cells as
// [face][class], so the loops below transpose it.
AssignMouth2Face::AssignMouth2Face(const FaceMouthTable& table, const std::array<std::string, kFaces>& names,
                                   QWidget* parent)
    : QDialog(parent), m_grid(new QTableWidget(static_cast<int>(kPhonemeClasses), static_cast<int>(kFaces))),
      m_from(new QSpinBox), m_to(new QSpinBox) {
    setObjectName("AssignMouth2Face");
    setWindowTitle(qs(kAssignMouthTitle));
    m_grid->setObjectName("AssignMouth2FaceGrid");
    QStringList rows;
    for (std::size_t c = 0; c < kPhonemeClasses; ++c)
        rows << QString("%1 %2").arg(c + 1).arg(qs(kPhonemeClassNames[c]));
    m_grid->setVerticalHeaderLabels(rows);
    QStringList columns;
    for (std::size_t f = 0; f < kFaces; ++f)
        columns << qs(faceTitle(names[f], f));
    m_grid->setHorizontalHeaderLabels(columns);
    for (std::size_t f = 0; f < kFaces; ++f)
        for (std::size_t c = 0; c < kPhonemeClasses; ++c)
            m_grid->setItem(static_cast<int>(c), static_cast<int>(f),
                            readOnly(qs(mouthPositionName(table.cells[f][c]))));
    // Cells cannot be typed into; a click opens the MouthPosition picker instead.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(m_grid, &QTableWidget::cellClicked, this, &AssignMouth2Face::cellClicked);

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    // The phoneme classes and the sounds in each, beside the grid.
    auto* classes = new QLabel(
        "1 AI: aa ae ah ay ih\n2 etc: ch d dh g h jh k n ng r s sh t th y z zh\n3 E: eh er ey iy\n"
        "4 FV: f v\n5 L: l\n6 MBP: b m p\n7 O: ao aw ax ow\n8 U: uh uw\n9 WQ: oy w\n10 rest: silence");
    classes->setObjectName("PhonemeClasses");
    top->addWidget(classes);
    top->addWidget(m_grid, 1);
    layout->addLayout(top, 1);
    auto* copy = new QHBoxLayout;
    // Both spin boxes take face numbers counted from 1, up to kFaces.
    for (QSpinBox* s : {m_from, m_to})
        s->setRange(1, static_cast<int>(kFaces));
    auto* copyButton = new QPushButton("Copy");
    copyButton->setObjectName("Copy");
    connect(copyButton, &QPushButton::clicked, this, [this] { copyColumn(m_from->value(), m_to->value()); });
    copy->addWidget(new QLabel("Copy From Face:"));
    copy->addWidget(m_from);
    copy->addWidget(new QLabel("To Face:"));
    copy->addWidget(m_to);
    copy->addWidget(copyButton);
    copy->addStretch();
    layout->addLayout(copy);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
    resize(1100, 420);
}

void AssignMouth2Face::cellClicked(int row, int column) {
    QTableWidgetItem* item = m_grid->item(row, column);
    // The cell's name is turned back into an id to preset the picker. Accepting rewrites only the
    // cell text; the table is read out later by table().
    MouthPosition pick(mouthPositionId(item->text().toStdString()), this);
    if (pick.exec() == QDialog::Accepted)
        item->setText(qs(mouthPositionName(pick.chosen())));
}

void AssignMouth2Face::copyColumn(int from, int to) {
    // Faces are numbered from 1, and out-of-range numbers copy nothing. For example, from 2 to 5
    // copies grid column 1 into column 4, row by row.
    if (from < 1 || to < 1 || from > static_cast<int>(kFaces) || to > static_cast<int>(kFaces))
        return;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, to - 1)->setText(m_grid->item(r, from - 1)->text());
}

// Rebuilds the table from the cell texts, mapping each name back to its id and storing it at
// cells[face][class].
FaceMouthTable AssignMouth2Face::table() const {
    FaceMouthTable t;
    for (std::size_t f = 0; f < kFaces; ++f)
        for (std::size_t c = 0; c < kPhonemeClasses; ++c)
            t.cells[f][c] = static_cast<std::uint8_t>(
                mouthPositionId(m_grid->item(static_cast<int>(c), static_cast<int>(f))->text().toStdString()));
    return t;
}

SelectMouthChannel::SelectMouthChannel(const std::vector<const RawChan*>& channels, QWidget* parent)
    : QDialog(parent), m_list(new QListWidget) {
    setObjectName("SelectMouthChannel");
    setWindowTitle("Select Mouth Channel");
    for (const RawChan* c : channels) {
        m_list->addItem(QString::fromStdString(c->name));
        // m_keys is filled in list order, so a list row indexes its key.
        m_keys.push_back(c->key);
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QPushButton* remove = box->addButton("Remove Channel", QDialogButtonBox::DestructiveRole);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Remove Channel ends the dialog with the Removed result, which lets the caller tell it apart
    // from OK and Cancel.
    connect(remove, &QPushButton::clicked, this, [this] { done(Removed); });
    layout->addWidget(box);
}

std::optional<GuidKey> SelectMouthChannel::choice() const {
    const int row = m_list->currentRow();
    // A current row that is not also selected counts as no choice, as does a row with no key.
    if (row < 0 || static_cast<std::size_t>(row) >= m_keys.size() || !m_list->currentItem()->isSelected())
        return std::nullopt;
    return m_keys[static_cast<std::size_t>(row)];
}

AnimationChannels::AnimationChannels(const Session& session, const std::vector<GuidKey>& ticked,
                                     const QString& title, QWidget* parent)
    : QDialog(parent), m_grid(new QTableWidget) {
    setObjectName("AnimationChannels");
    setWindowTitle(title);
    // One grid row per channel from animationChannelChoices. m_keys is pushed in the same order,
    // so tickedKeys can map rows back to keys.
    const auto channels = animationChannelChoices(session.channels());
    m_grid->setColumnCount(7);
    m_grid->setHorizontalHeaderLabels({"", "Name", "Universe", "Channel", "Color", "Work", "Order"});
    m_grid->setRowCount(static_cast<int>(channels.size()));
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = *channels[i];
        const int r = static_cast<int>(i);
        m_keys.push_back(c.key);
        auto* tick = new QTableWidgetItem;
        tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // A row starts ticked when its key appears in ticked.
        tick->setCheckState(std::find(ticked.begin(), ticked.end(), c.key) != ticked.end() ? Qt::Checked
                                                                                             : Qt::Unchecked);
        m_grid->setItem(r, 0, tick);
        m_grid->setItem(r, 1, readOnly(QString::fromStdString(c.name)));
        m_grid->setItem(r, 2, readOnly(QString::number(c.controller)));
        m_grid->setItem(r, 3, readOnly(QString::number(c.controllerChannel)));
        auto* colour = readOnly(QString());
        // The stored colour keeps red in the low byte and blue in bits 16 to 23, so 0x0000FF shows
        // as red.
        colour->setBackground(QColor(static_cast<int>(c.color & 0xFF), static_cast<int>(c.color >> 8 & 0xFF),
                                     static_cast<int>(c.color >> 16 & 0xFF)));
        m_grid->setItem(r, 4, colour);
        m_grid->setItem(r, 5, readOnly(c.h_RGB ? "RGB" : ""));
        m_grid->setItem(r, 6, readOnly(QString::number(c.displayOrder)));
    }
    m_grid->resizeColumnsToContents();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_grid, 1);
    auto* buttons = new QHBoxLayout;
    auto* check = new QPushButton("Check");
    auto* uncheck = new QPushButton("UnCheck");
    connect(check, &QPushButton::clicked, this, [this] { tickSelected(true); });
    connect(uncheck, &QPushButton::clicked, this, [this] { tickSelected(false); });
    buttons->addWidget(check);
    buttons->addWidget(uncheck);
    buttons->addStretch();
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->addWidget(box);
    layout->addLayout(buttons);
    resize(640, 480);
}

void AnimationChannels::tickSelected(bool on) {
    const auto rows = m_grid->selectionModel()->selectedRows();
    // Check and UnCheck act only when at least two rows are selected. A single row is changed
    // through its own box.
    if (rows.size() < 2)
        return;
    for (const QModelIndex& i : rows)
        m_grid->item(i.row(), 0)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

std::vector<GuidKey> AnimationChannels::tickedKeys() const {
    std::vector<GuidKey> out;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        if (m_grid->item(r, 0)->checkState() == Qt::Checked)
            out.push_back(m_keys[static_cast<std::size_t>(r)]);
    return out;
}

AssignMouthChannels::AssignMouthChannels(Session& session, const std::array<std::string, kFaces>& names,
                                         QWidget* parent)
    : QDialog(parent), m_session(session), m_names(names),
      m_grid(new QTableWidget(static_cast<int>(kFaces), 3 + static_cast<int>(kMouthPositions))) {
    setObjectName("AssignMouthChannels");
    setWindowTitle(qs(kAssignChannelsTitle));
    m_grid->setObjectName("AssignMouthChannelsGrid");
    // refreshFaceChannels is called on the session before any row is shown.
    refreshFaceChannels(m_session);
    QStringList columns{"Faces", "Vocals", "Mouth"};
    for (const std::string_view n : kMouthPositionNames)
        columns << qs(n);
    m_grid->setHorizontalHeaderLabels(columns);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int r = 0; r < static_cast<int>(kFaces); ++r)
        showRow(r);
    connect(m_grid, &QTableWidget::cellClicked, this, &AssignMouthChannels::leftClick);
    // A right-click is mapped to the cell under it. Clicks outside any cell are ignored.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const QModelIndex i = m_grid->indexAt(p);
        if (i.isValid())
            rightClick(i.row(), i.column());
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(qs(kUnusableNote)));
    layout->addWidget(new QLabel(qs(kRightClickNote)));
    layout->addWidget(m_grid, 1);
    auto* done = new QPushButton("Done");
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(done, 0, Qt::AlignRight);
    resize(1100, 620);
}

void AssignMouthChannels::showRow(int row) {
    const auto f = static_cast<std::size_t>(row);
    const FaceChannels& face = m_session.tables().mouthChannels[f];
    auto name = [this](GuidKey k) {
        // A key that tests false, or one not found among the session's channels, shows as an empty
        // cell.
        const RawChan* c = k ? m_session.channels().findByKey(k) : nullptr;
        return c ? QString::fromStdString(c->name) : QString();
    };
    // An unnamed face is titled by its number counted from 1, so row 0 shows Face 1.
    auto* faceItem = readOnly(m_names[f].empty() ? QString("Face %1").arg(row + 1) : QString::fromStdString(m_names[f]));
    if (face.WActive)
        faceItem->setBackground(kEnabledFace);
    m_grid->setItem(row, 0, faceItem);
    m_grid->setItem(row, 1, readOnly(name(face.h_WordG)));
    m_grid->setItem(row, 2, readOnly(name(face.h_MouthG)));
    for (std::size_t k = 0; k < kMouthPositions; ++k) {
        auto* item = readOnly(QString::fromStdString(positionCellText(face.positions[k])));
        if (!face.positions[k].h_MouthVactive)
            item->setBackground(kUnusable);
        // Mouth position k sits in column 3 + k.
        m_grid->setItem(row, 3 + static_cast<int>(k), item);
    }
}

void AssignMouthChannels::leftClick(int row, int column) {
    if (row < 0 || row >= static_cast<int>(kFaces))
        return;
    FaceChannels& face = m_session.tables().mouthChannels[static_cast<std::size_t>(row)];
    // Column 0 toggles the face; column 1 picks the word (vocals) channel and column 2 the mouth
    // channel. Other columns ignore left clicks.
    if (column == 0) {
        toggleFaceEnabled(face);
    } else if (column == 1 || column == 2) {
        const bool word = column == 1;
        SelectMouthChannel pick(controlChannelChoices(m_session.channels(), word ? 2 : 3), this);
        const int r = pick.exec();
        // Remove Channel sets the key to 0. Cancel, or OK with no selected entry, returns early,
        // so the session is not marked modified.
        if (r == SelectMouthChannel::Removed)
            setFaceControlChannel(face, word, 0);
        else if (r == QDialog::Accepted && pick.choice())
            setFaceControlChannel(face, word, *pick.choice());
        else
            return;
    } else {
        return;
    }
    // Each change made here marks the session modified and redraws only the affected row.
    m_session.flags().modified = true;
    showRow(row);
}

void AssignMouthChannels::rightClick(int row, int column) {
    // Only the position columns, 3 and up, respond, and only for positions whose h_MouthVactive is
    // set.
    if (row < 0 || row >= static_cast<int>(kFaces) || column < 3)
        return;
    FaceChannels& face = m_session.tables().mouthChannels[static_cast<std::size_t>(row)];
    MouthPositionChannels& position = face.positions[static_cast<std::size_t>(column - 3)];
    if (!position.h_MouthVactive)
        return;
    AnimationChannels dialog(m_session, position.channels(),
                             QString("Physical Channels for Mouth Position %1")
                                 .arg(qs(mouthPositionName(column - 2))),
                             this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The keys ticked in the dialog are handed to assign as the position's channels.
    position.assign(dialog.tickedKeys());
    m_session.flags().modified = true;
    showRow(row);
}

FaceChoice::FaceChoice(const QString& title, const std::vector<std::size_t>& faces,
                       const std::array<std::string, kFaces>& names, QWidget* parent)
    : QDialog(parent), m_faces(faces), m_list(new QListWidget) {
    setObjectName("FaceChoice");
    setWindowTitle(title);
    for (const std::size_t f : faces)
        m_list->addItem(qs(faceTitle(names[f], f)));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(box);
}

std::optional<std::size_t> FaceChoice::chosen() const {
    const int row = m_list->currentRow();
    // A current item that is not selected counts as no choice. Otherwise the row is mapped through
    // m_faces to a face index.
    if (row < 0 || !m_list->currentItem()->isSelected())
        return std::nullopt;
    return m_faces[static_cast<std::size_t>(row)];
}

} // namespace vxo
