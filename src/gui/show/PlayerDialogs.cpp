/*
 * Qt dialogs over three models. TriggerManagementDialog edits a trigger list through
 * TriggerManagement, VideoStartShowDialog edits the start-of-show video slots and two delays, and
 * TestPlayerDialog sends test commands to a chosen player. The trigger grid keeps its model as the
 * source of truth: before each model call it copies edited cells back with readBack(), and after
 * it rebuilds the grid with fill(). Edits reach the caller's list, videos and delays only on OK,
 * through the references given to each constructor.
 */
#include "show/PlayerDialogs.h"
#include "qt/QtText.h"

#include "show/ShowNetwork.h"
#include "support/UserPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// accept() is virtual, so OK reaches each dialog's own override.
void okCancel(QDialog* d, QBoxLayout* layout) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
}

// An empty, missing or non-numeric cell reads as 0, since toUInt gives 0 on failure. Surrounding
// spaces are trimmed, so " 42 " gives 42.
std::uint32_t cellNumber(QTableWidget* g, int row, int column) {
    const QTableWidgetItem* i = g->item(row, column);
    return i ? i->text().trimmed().toUInt() : 0u;
}

// A missing cell reads as an empty string.
std::string cellText(QTableWidget* g, int row, int column) {
    const QTableWidgetItem* i = g->item(row, column);
    return i ? i->text().toStdString() : std::string();
}

} // namespace

TriggerManagementDialog::TriggerManagementDialog(TriggerList& list, TriggerManagement::Mode mode, GuidKey preselected,
                                                 UserPrompts& prompts, FileChooser& files,
                                                 std::function<GuidKey()> newKey, std::filesystem::path currentFolder,
                                                 QWidget* parent)
    : QDialog(parent), m_list(list), m_model(list, mode, preselected), m_prompts(prompts), m_files(files),
      m_newKey(std::move(newKey)), m_folder(std::move(currentFolder)) {
    setObjectName("TriggerManagement");
    setWindowTitle(qs(kTriggerTitle));
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(0, Columns, this);
    m_grid->setObjectName("TriggerManagementGrid");
    m_grid->setHorizontalHeaderLabels({"Event Name", QString::fromStdString(m_model.fileHeading()), "Select", "",
                                       "", "Cmd Args (Comma Delimited):  Arg1,Arg2,Arg3", "Player ID",
                                       "Player Delay", "Player Stop"});
    // These columns only carry each row's 64-bit key split in two and are never shown.
    m_grid->setColumnHidden(KeyHigh, true);
    m_grid->setColumnHidden(KeyLow, true);
    const bool execute = mode == TriggerManagement::Mode::Execute;
    // Execute mode shows the command-argument column; the other mode shows the three player
    // columns instead.
    m_grid->setColumnHidden(Args, !execute);
    m_grid->setColumnHidden(PlayerId, execute);
    m_grid->setColumnHidden(PlayerDelay, execute);
    m_grid->setColumnHidden(PlayerStop, execute);
    layout->addWidget(m_grid);
    if (!execute)
        layout->addWidget(new QLabel(qs(kTriggerPlayerNote), this));
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Add New Trigger Event", this);
    auto* remove = new QPushButton("Remove Trigger Event", this);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(new QLabel("Or R Click", this));
    layout->addLayout(buttons);
    okCancel(this, layout);
    connect(add, &QPushButton::clicked, this, &TriggerManagementDialog::addNew);
    connect(remove, &QPushButton::clicked, this, &TriggerManagementDialog::removeSelected);
    connect(m_grid, &QTableWidget::cellClicked, this, &TriggerManagementDialog::cellClicked);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right-click on a row deletes it through the model, which is handed the prompts. Cell edits
    // are read back first so they survive the rebuild. A click below the last row gives row -1 and
    // is ignored.
    connect(m_grid, &QTableWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        const int row = m_grid->rowAt(p.y());
        if (row < 0)
            return;
        readBack();
        m_model.deleteRow(static_cast<std::size_t>(row), m_prompts);
        fill();
    });
    fill();
    resize(900, 400);
}

void TriggerManagementDialog::fill() {
    const auto& rows = m_model.rows();
    // Every cell gets a new item on each call. setItem deletes the old one, so pointers to earlier
    // cells do not stay valid.
    m_grid->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = rows[i];
        const int row = static_cast<int>(i);
        m_grid->setItem(row, Name, new QTableWidgetItem(QString::fromStdString(r.eventName)));
        auto* file = new QTableWidgetItem(QString::fromStdString(r.file));
        // In Execute mode the file is set only through a click that calls chooseFile, so the cell
        // cannot be typed into.
        if (m_model.mode() == TriggerManagement::Mode::Execute)
            file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, File, file);
        auto* select = new QTableWidgetItem("Select");
        select->setFlags(select->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(row, Select, select);
        // The key is shown as two 32-bit halves, so key 4294967298 gives 1 and 2. readBack() never
        // reads these columns, so the key stays as the model holds it.
        m_grid->setItem(row, KeyHigh, new QTableWidgetItem(QString::number(r.key >> 32)));
        m_grid->setItem(row, KeyLow, new QTableWidgetItem(QString::number(r.key & 0xFFFFFFFFu)));
        m_grid->setItem(row, Args, new QTableWidgetItem(QString::fromStdString(r.commandArgs)));
        m_grid->setItem(row, PlayerId, new QTableWidgetItem(QString::number(r.playerId)));
        m_grid->setItem(row, PlayerDelay, new QTableWidgetItem(QString::number(r.playerDelay)));
        auto* stop = new QTableWidgetItem;
        stop->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        stop->setCheckState(r.playerStop ? Qt::Checked : Qt::Unchecked);
        m_grid->setItem(row, PlayerStop, stop);
        // Rows the model does not show are hidden rather than removed, so grid row i stays model
        // row i for readBack() and for clicks.
        m_grid->setRowHidden(row, !m_model.visible(i));
        // The model's selected row is painted light blue across all its cells, and every other row
        // white.
        const bool highlighted = m_model.selected() == i;
        for (int c = 0; c < Columns; ++c)
            if (auto* it = m_grid->item(row, c))
                it->setBackground(highlighted ? QColor(180, 210, 255) : QColor(Qt::white));
    }
}

// Copies every grid row into the model row of the same index, hidden rows included. It relies on
// fill() having made one grid row per model row.
void TriggerManagementDialog::readBack() {
    auto& rows = m_model.rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int row = static_cast<int>(i);
        auto& r = rows[i];
        r.eventName = cellText(m_grid, row, Name);
        r.file = cellText(m_grid, row, File);
        r.commandArgs = cellText(m_grid, row, Args);
        r.playerId = cellNumber(m_grid, row, PlayerId);
        r.playerDelay = cellNumber(m_grid, row, PlayerDelay);
        const QTableWidgetItem* stop = m_grid->item(row, PlayerStop);
        // A missing stop cell counts as unchecked.
        r.playerStop = stop && stop->checkState() == Qt::Checked;
    }
}

// Only a click on Select, or on File in Execute mode, changes the model. Any other click returns
// after readBack() without a rebuild.
void TriggerManagementDialog::cellClicked(int row, int column) {
    if (row < 0)
        return;
    readBack();
    if (column == Select)
        m_model.select(static_cast<std::size_t>(row));
    else if (column == File && m_model.mode() == TriggerManagement::Mode::Execute)
        m_model.chooseFile(static_cast<std::size_t>(row), m_prompts, m_files, m_folder);
    else
        return;
    fill();
}

void TriggerManagementDialog::addNew() {
    readBack();
    // With no key source, the new row gets key 0.
    m_model.addNew(m_newKey ? m_newKey() : GuidKey{0});
    fill();
}

void TriggerManagementDialog::removeSelected() {
    readBack();
    m_model.removeSelected();
    fill();
}

// The model builds a fresh list into rebuilt. When ok() returns nothing, the dialog stays open and
// the caller's list is untouched. Otherwise the list is replaced whole and the returned key
// becomes output().
void TriggerManagementDialog::accept() {
    readBack();
    TriggerList rebuilt;
    const auto out = m_model.ok(m_prompts, rebuilt);
    if (!out)
        return;
    m_list = std::move(rebuilt);
    m_output = *out;
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

VideoStartShowDialog::VideoStartShowDialog(VideoStartData& videos, std::uint32_t& delayLoadPlay,
                                           std::uint32_t& delayPlayBegin, QWidget* parent)
    : QDialog(parent), m_videos(videos), m_delayLoadPlay(delayLoadPlay), m_delayPlayBegin(delayPlayBegin) {
    setObjectName("VideoStartShow");
    setWindowTitle("Video Start of Show");
    auto* layout = new QVBoxLayout(this);
    m_grid = new QTableWidget(static_cast<int>(VideoStartData::kPlayers), 3, this);
    m_grid->setHorizontalHeaderLabels({"Player ID", "Video File Name", "Remove"});
    m_grid->verticalHeader()->hide();
    for (int i = 0; i < static_cast<int>(VideoStartData::kPlayers); ++i) {
        auto* id = new QTableWidgetItem(QString::number(i + 1));
        id->setFlags(id->flags() & ~Qt::ItemIsEditable);
        m_grid->setItem(i, 0, id);
        m_grid->setItem(i, 1, new QTableWidgetItem(QString::fromStdString(videos.fileName[static_cast<std::size_t>(i)])));
        auto* remove = new QTableWidgetItem;
        remove->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        remove->setCheckState(Qt::Unchecked);
        m_grid->setItem(i, 2, remove);
    }
    layout->addWidget(m_grid);
    auto* form = new QFormLayout;
    m_load = new QSpinBox(this);
    m_load->setRange(0, 600000);
    // A stored delay above 600000 is shown clamped to 600000, and is saved that way on OK.
    m_load->setValue(static_cast<int>(delayLoadPlay));
    m_play = new QSpinBox(this);
    m_play->setRange(0, 600000);
    m_play->setValue(static_cast<int>(delayPlayBegin));
    form->addRow("Number of MilliSeconds to Delay after Last Load to Play", m_load);
    form->addRow("Number of MilliSeconds to Delay after Play to Begin", m_play);
    layout->addLayout(form);
    okCancel(this, layout);
    resize(560, 480);
}

// A new model is built from the caller's videos and the spin-box delays. Each row's file name and
// Remove check are copied in before ok() writes to m_videos. The delays are copied to the caller
// on every OK.
void VideoStartShowDialog::accept() {
    VideoStartShow model(m_videos, m_load->value(), m_play->value());
    for (int i = 0; i < static_cast<int>(VideoStartData::kPlayers); ++i) {
        auto& row = model.rows()[static_cast<std::size_t>(i)];
        row.fileName = cellText(m_grid, i, 1);
        row.remove = m_grid->item(i, 2)->checkState() == Qt::Checked;
    }
    m_modified = model.ok(m_videos);
    m_delayLoadPlay = static_cast<std::uint32_t>(m_load->value());
    m_delayPlayBegin = static_cast<std::uint32_t>(m_play->value());
    QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

TestPlayerDialog::TestPlayerDialog(const PlayerAddressTable& players, PlayerMessenger& messenger, QWidget* parent)
    : QDialog(parent), m_model(players), m_messenger(messenger) {
    setObjectName("TestPlayer");
    setWindowTitle("Test VXO Video Player");
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const auto& r : m_model.rows())
        m_list->addItem(QString::fromStdString(r));
    layout->addWidget(m_list);
    layout->addWidget(new QLabel("Video To Play at Player Selected", this));
    m_video = new QLineEdit(this);
    layout->addWidget(m_video);
    auto* buttons = new QHBoxLayout;
    // Each button is bound to its TestPlayer::Button by a copy in the lambda, so all three share
    // press().
    const std::pair<const char*, TestPlayer::Button> all[] = {{"Load and Play", TestPlayer::Button::LoadAndPlay},
                                                              {"Play", TestPlayer::Button::Play},
                                                              {"Stop", TestPlayer::Button::Stop}};
    for (const auto& [text, button] : all) {
        auto* b = new QPushButton(text, this);
        buttons->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, button = button] { press(button); });
    }
    layout->addLayout(buttons);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    layout->addWidget(close);
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

// The first selected row, or none when nothing is selected, and the current video text go to the
// model. The model's result is returned unchanged.
bool TestPlayerDialog::press(TestPlayer::Button b) {
    const QList<QListWidgetItem*> picked = m_list->selectedItems();
    const auto row = picked.isEmpty() ? std::nullopt
                                      : std::optional<std::size_t>(static_cast<std::size_t>(m_list->row(picked.front())));
    m_model.video = m_video->text().toStdString();
    return m_model.press(b, row, m_messenger);
}

} // namespace vxo
