/*
 * Dialogs for the show scheduler: picking an export file or play list, editing a play list,
 * picking a time of day, editing one scheduled event, and the week grid of events. Most dialogs
 * wrap a model, copy widget values into it in accept(), and close only when the model's ok() or
 * save() succeeds, staying open otherwise. Dialogs that open other dialogs take picker functions.
 * ShowEventDialog and ShowScheduleDialog open SelectTimeDialog and ShowEventDialog themselves when
 * none is given.
 */
#include "show/ShowDialogs.h"
#include "qt/QtText.h"

#include "support/DateTime.h"
#include "support/UserPrompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vxo {

namespace {

// accept() is virtual, so OK lets each dialog's own override decide whether to close.
QDialogButtonBox* okCancel(QDialog* d, QLayout* layout) {
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    layout->addWidget(box);
    QObject::connect(box, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return box;
}

} // namespace

SelectExportFileDialog::SelectExportFileDialog(const std::filesystem::path& exportFolder, SelectExportFile::Mode mode,
                                               UserPrompts& prompts, QWidget* parent)
    : QDialog(parent), m_model(exportFolder, mode), m_prompts(prompts) {
    setObjectName("SelectExportFile");
    setWindowTitle("Select Export File");
    auto* layout = new QVBoxLayout(this);
    m_list = new QListWidget(this);
    for (const auto& e : m_model.entries())
        m_list->addItem(QString::fromStdString(e));
    layout->addWidget(m_list);
    okCancel(this, layout);
    // A double-click goes through accept(), so it closes only when the model accepts the row.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
}

void SelectExportFileDialog::accept() {
    const QList<QListWidgetItem*> picked = m_list->selectedItems();
    // No selection is passed as nullopt, and the model decides, with the prompts, what that means.
    // The dialog stays open when the model returns nothing.
    m_chosen = m_model.ok(picked.isEmpty() ? std::nullopt
                                           : std::optional<std::size_t>(static_cast<std::size_t>(m_list->row(picked.front()))),
                          m_prompts);
    if (m_chosen)
        QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

PlayListDialog::PlayListDialog(const std::filesystem::path& dataFolder, UserPrompts& prompts, ExportFilePicker pick,
                               FolderPicker folder, QWidget* parent)
    : QDialog(parent), m_model(dataFolder), m_prompts(prompts), m_pick(std::move(pick)), m_folder(std::move(folder)) {
    setObjectName("PlayList");
    setWindowTitle("Play List");
    auto* layout = new QVBoxLayout(this);
    auto* form = new QGridLayout;
    form->addWidget(new QLabel("Name of List", this), 0, 0);
    m_name = new QLineEdit(this);
    form->addWidget(m_name, 0, 1);
    m_random = new QCheckBox("Play Random Order", this);
    form->addWidget(m_random, 1, 1);
    auto* select = new QPushButton("Select Export File to Play", this);
    form->addWidget(select, 2, 0);
    m_selected = new QLabel(this);
    form->addWidget(m_selected, 2, 1);
    form->addWidget(new QLabel("Seconds delay after Song Ends", this), 3, 0);
    // The field itself refuses a delay outside 1..600.
    m_delay = new QSpinBox(this);
    m_delay->setRange(kMinSongDelay, kMaxSongDelay);
    m_delay->setValue(kDefaultSongDelay);
    form->addWidget(m_delay, 3, 1);
    layout->addLayout(form);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Add Song to List", this);
    auto* remove = new QPushButton("Remove Song from List", this);
    auto* rds = new QPushButton("Folder To Store RDS.TXT", this);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addWidget(rds);
    layout->addLayout(buttons);
    m_rds = new QLabel(this);
    layout->addWidget(m_rds);
    m_songs = new QListWidget(this);
    layout->addWidget(m_songs);
    okCancel(this, layout);
    connect(select, &QPushButton::clicked, this, &PlayListDialog::selectExportFile);
    connect(add, &QPushButton::clicked, this, &PlayListDialog::addSong);
    connect(remove, &QPushButton::clicked, this, &PlayListDialog::removeSong);
    connect(rds, &QPushButton::clicked, this, &PlayListDialog::chooseRdsFolder);
}

// Rebuilds every shown field and the whole song list from the model; the delay box is left alone.
void PlayListDialog::refresh() {
    m_name->setText(QString::fromStdString(m_model.name));
    m_random->setChecked(m_model.random);
    m_selected->setText(QString::fromStdString(m_model.selectedExportFile()));
    m_rds->setText(QString::fromStdString(m_model.rdsFolder));
    m_songs->clear();
    for (const auto& r : m_model.rows())
        m_songs->addItem(QString::fromStdString(PlayList::rowText(r)));
}

// Loads a saved play list chosen through the picker and shows it. Nothing changes when there is no
// picker or nothing is chosen.
void PlayListDialog::loadExisting() {
    if (!m_pick)
        return;
    if (const auto chosen = m_pick(SelectExportFile::Mode::PlayList)) {
        m_model.load(*chosen, m_prompts);
        refresh();
    }
}

void PlayListDialog::selectExportFile() {
    if (!m_pick)
        return;
    // Only the model's chosen file and its label change here.
    if (const auto chosen = m_pick(SelectExportFile::Mode::ExportFile)) {
        m_model.setSelectedExportFile(*chosen);
        m_selected->setText(QString::fromStdString(*chosen));
    }
}

// The delay box's value goes to the model first, so the added song takes the delay shown. The list
// is redrawn only when addSong() reports success.
void PlayListDialog::addSong() {
    m_model.setCurrentDelay(m_delay->value());
    if (m_model.addSong())
        refresh();
}

void PlayListDialog::removeSong() {
    const int row = m_songs->currentRow();
    // No current row is passed as nullopt and left to the model. The list is redrawn in every
    // case.
    m_model.removeSong(row < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(row)));
    refresh();
}

void PlayListDialog::chooseRdsFolder() {
    if (!m_folder)
        return;
    if (const auto f = m_folder()) {
        m_model.rdsFolder = *f;
        m_rds->setText(QString::fromStdString(*f));
    }
}

// Name and random flag reach the model only here, at OK. The dialog stays open when save() returns
// false.
void PlayListDialog::accept() {
    m_model.name = m_name->text().toStdString();
    m_model.random = m_random->isChecked();
    if (m_model.save(m_prompts))
        QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

SelectTimeDialog::SelectTimeDialog(std::uint32_t input, QWidget* parent) : QDialog(parent), m_model(input) {
    setObjectName("SelectTime");
    setWindowTitle("Select Time");
    auto* layout = new QVBoxLayout(this);
    auto* hours = new QGroupBox("Hour", this);
    auto* hourGrid = new QGridLayout(hours);
    auto* minutes = new QGroupBox("Minute", this);
    auto* minuteGrid = new QGridLayout(minutes);
    // Hours, minutes and AM/PM are radio groups of their own; the two special choices are
    // apart, so each rule of the picker is applied by hand.
    for (int i = 0; i < 12; ++i) {
        // Hour position 0 is labelled 12:00 and positions 1 to 11 read 1:00 to 11:00. Minute
        // position i is i*5 minutes, so position 3 reads :15.
        m_hours[i] = new QRadioButton(i == 0 ? QString("12:00") : QString("%1:00").arg(i), hours);
        hourGrid->addWidget(m_hours[i], i / 4, i % 4);
        // Each click tells the model first, then refresh() redraws every button from it.
        connect(m_hours[i], &QRadioButton::clicked, this, [this, i] {
            m_model.chooseHour(i);
            refresh();
        });
        m_minutes[i] = new QRadioButton(QString(":%1").arg(i * 5, 2, 10, QChar('0')), minutes);
        minuteGrid->addWidget(m_minutes[i], i / 4, i % 4);
        connect(m_minutes[i], &QRadioButton::clicked, this, [this, i] {
            m_model.chooseMinute(i);
            refresh();
        });
    }
    layout->addWidget(hours);
    layout->addWidget(minutes);
    auto* ampm = new QHBoxLayout;
    m_am = new QRadioButton("AM", this);
    m_pm = new QRadioButton("PM", this);
    ampm->addWidget(m_am);
    ampm->addWidget(m_pm);
    layout->addLayout(ampm);
    connect(m_am, &QRadioButton::clicked, this, [this] {
        m_model.choosePm(false);
        refresh();
    });
    connect(m_pm, &QRadioButton::clicked, this, [this] {
        m_model.choosePm(true);
        refresh();
    });
    m_afterMidnight = new QRadioButton("0:0:1 AM ---  1 Sec After Midnight", this);
    m_beforeMidnight = new QRadioButton("11:59:59 PM  --- 1 Sec Before Midnight", this);
    layout->addWidget(m_afterMidnight);
    layout->addWidget(m_beforeMidnight);
    connect(m_afterMidnight, &QRadioButton::clicked, this, [this] {
        m_model.chooseSpecial(SelectTime::Special::AfterMidnight);
        refresh();
    });
    connect(m_beforeMidnight, &QRadioButton::clicked, this, [this] {
        m_model.chooseSpecial(SelectTime::Special::BeforeMidnight);
        refresh();
    });
    // With auto-exclusion on, Qt will not uncheck the checked button of a group, so refresh()
    // could never clear one. With it off, refresh() alone sets every check from the model.
    for (QRadioButton* b : m_hours)
        b->setAutoExclusive(false);
    for (QRadioButton* b : m_minutes)
        b->setAutoExclusive(false);
    for (QRadioButton* b : {m_am, m_pm, m_afterMidnight, m_beforeMidnight})
        b->setAutoExclusive(false);
    okCancel(this, layout);
    refresh();
}

// Any value other than AfterMidnight, None included, gives the before-midnight button.
QRadioButton* SelectTimeDialog::specialButton(SelectTime::Special s) const {
    return s == SelectTime::Special::AfterMidnight ? m_afterMidnight : m_beforeMidnight;
}

// Each hour and minute button is checked only when it matches the model's position, so position -1
// checks none. AM also needs an hour chosen, and neither AM nor PM is checked while a special time
// is chosen.
void SelectTimeDialog::refresh() {
    for (int i = 0; i < 12; ++i) {
        m_hours[i]->setChecked(m_model.hourPosition() == i);
        m_minutes[i]->setChecked(m_model.minutePosition() == i);
    }
    const bool special = m_model.special() != SelectTime::Special::None;
    m_am->setChecked(!special && m_model.hourPosition() >= 0 && !m_model.pm());
    m_pm->setChecked(!special && m_model.pm());
    m_afterMidnight->setChecked(m_model.special() == SelectTime::Special::AfterMidnight);
    m_beforeMidnight->setChecked(m_model.special() == SelectTime::Special::BeforeMidnight);
}

// ---------------------------------------------------------------------------------------------

ShowEventDialog::ShowEventDialog(const ScheduleEvent& event, UserPrompts& prompts, ExportFilePicker pick,
                                 TimePicker pickTime, QWidget* parent)
    : QDialog(parent), m_model(event.isSet() ? event : ScheduleEvent{}), m_prompts(prompts), m_pick(std::move(pick)),
      m_pickTime(std::move(pickTime)) {
    setObjectName("ShowEventData");
    setWindowTitle("Show Event");
    // An event that is not set starts from a default ScheduleEvent. Without a time picker, the
    // dialog opens its own SelectTimeDialog, which gives nothing on Cancel and the picked time on
    // OK.
    if (!m_pickTime) {
        m_pickTime = [this](std::uint32_t in) -> std::optional<std::uint32_t> {
            SelectTimeDialog d(in, this);
            if (d.exec() != QDialog::Accepted)
                return std::nullopt;
            return d.result();
        };
    }
    auto* layout = new QGridLayout(this);
    auto* list = new QPushButton("Select Play List", this);
    auto* start = new QPushButton("Select Start Time", this);
    auto* end = new QPushButton("Select End Time", this);
    m_list = new QLabel(this);
    m_start = new QLabel(this);
    m_end = new QLabel(this);
    layout->addWidget(list, 0, 0);
    layout->addWidget(m_list, 0, 1);
    layout->addWidget(start, 1, 0);
    layout->addWidget(m_start, 1, 1);
    layout->addWidget(end, 2, 0);
    layout->addWidget(m_end, 2, 1);
    m_once = new QCheckBox("Play Only Once", this);
    m_remote = new QCheckBox("Show Controlled by Remote UDP Device from Start", this);
    m_delete = new QCheckBox("Delete From Show", this);
    layout->addWidget(m_once, 3, 0, 1, 2);
    layout->addWidget(m_remote, 4, 0, 1, 2);
    layout->addWidget(m_delete, 5, 0, 1, 2);
    auto* box = new QVBoxLayout;
    layout->addLayout(box, 6, 0, 1, 2);
    okCancel(this, box);
    connect(list, &QPushButton::clicked, this, &ShowEventDialog::selectPlayList);
    connect(start, &QPushButton::clicked, this, &ShowEventDialog::selectStart);
    connect(end, &QPushButton::clicked, this, &ShowEventDialog::selectEnd);
    // The two boxes are set once from the event. refresh() only repaints the labels, and accept()
    // reads the boxes back.
    m_once->setChecked(m_model.event().playOnce != 0);
    m_remote->setChecked(m_model.event().remoteFromStart != 0);
    refresh();
}

void ShowEventDialog::refresh() {
    const ScheduleEvent& e = m_model.event();
    m_list->setText(QString::fromStdString(e.playList));
    m_start->setText(QString::fromStdString(timeTextWithSeconds(static_cast<int>(e.start))));
    m_end->setText(QString::fromStdString(timeTextWithSeconds(static_cast<int>(e.end))));
}

void ShowEventDialog::selectPlayList() {
    if (!m_pick)
        return;
    if (const auto chosen = m_pick(SelectExportFile::Mode::PlayList)) {
        m_model.event().playList = *chosen;
        refresh();
    }
}

// Opens the picker at the current start; Cancel leaves the start unchanged.
void ShowEventDialog::selectStart() {
    if (const auto t = m_pickTime(m_model.event().start)) {
        m_model.event().start = *t;
        refresh();
    }
}

void ShowEventDialog::selectEnd() {
    if (const auto t = m_pickTime(m_model.event().end)) {
        m_model.event().end = *t;
        refresh();
    }
}

// Flags are stored as 1 or 0. The dialog closes only when the model's ok() returns an event, which
// is kept in m_result.
void ShowEventDialog::accept() {
    m_model.event().playOnce = m_once->isChecked() ? 1 : 0;
    m_model.event().remoteFromStart = m_remote->isChecked() ? 1 : 0;
    m_model.deleteFromShow = m_delete->isChecked();
    m_result = m_model.ok(m_prompts);
    if (m_result)
        QDialog::accept();
}

// ---------------------------------------------------------------------------------------------

ShowScheduleDialog::ShowScheduleDialog(const std::filesystem::path& dataFolder, UserPrompts& prompts,
                                       ExportFilePicker pick, EventEditor editEvent, QWidget* parent)
    : QDialog(parent), m_model(dataFolder), m_prompts(prompts), m_editEvent(std::move(editEvent)) {
    setObjectName("ShowSchedule");
    setWindowTitle("Show Schedule");
    if (!m_editEvent) {
        // Without an editor, each cell opens a ShowEventDialog with the same prompts and picker
        // but no time picker, so that dialog uses its own.
        m_editEvent = [this, pick](const ScheduleEvent& e) -> std::optional<ScheduleEvent> {
            ShowEventDialog d(e, m_prompts, pick, {}, this);
            if (d.exec() != QDialog::Accepted)
                return std::nullopt;
            return d.result();
        };
    }
    auto* layout = new QVBoxLayout(this);
    // Rows are event slots and columns are days, so cells are addressed (row, day) in the grid but
    // (day, row) in the model.
    m_grid = new QTableWidget(kEventsPerDay, kScheduleDays, this);
    m_grid->setObjectName("ShowScheduleGrid");
    QStringList heads;
    for (auto d : kWeekdayNames)
        heads << qs(d);
    m_grid->setHorizontalHeaderLabels(heads);
    // Cells are never edited in place. The viewport's event filter turns mouse releases into event
    // edits and marks.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setWordWrap(true);
    m_grid->verticalHeader()->setDefaultSectionSize(80);
    m_grid->horizontalHeader()->setDefaultSectionSize(130);
    m_grid->viewport()->installEventFilter(this);
    layout->addWidget(m_grid);
    layout->addWidget(new QLabel(qs(kScheduleHint), this));
    okCancel(this, layout);
    // The model is opened before any cell is filled, so the grid shows the loaded schedule.
    m_model.open(m_prompts);
    for (int r = 0; r < kEventsPerDay; ++r)
        for (int d = 0; d < kScheduleDays; ++d)
            refreshCell(r, d);
    resize(980, 460);
}

// Every call makes a new item for the cell, and only the marked cell gets the yellow background.
void ShowScheduleDialog::refreshCell(int row, int day) {
    auto* item = new QTableWidgetItem(QString::fromStdString(m_model.cellText(day, row)));
    const auto mark = m_model.marked();
    if (mark && mark->day == day && mark->row == row)
        item->setBackground(QColor(255, 230, 120));
    m_grid->setItem(row, day, item);
}

// Out-of-range cells are ignored. Only an edit the editor returns is stored and redrawn.
void ShowScheduleDialog::leftClick(int row, int day) {
    if (row < 0 || row >= kEventsPerDay || day < 0 || day >= kScheduleDays)
        return;
    if (const auto e = m_editEvent(m_model.event(day, row))) {
        m_model.setEvent(day, row, *e);
        refreshCell(row, day);
    }
}

void ShowScheduleDialog::rightClick(int row, int day) {
    if (row < 0 || row >= kEventsPerDay || day < 0 || day >= kScheduleDays)
        return;
    // The old mark is read before the model moves it, so both the old and the new marked cells are
    // redrawn.
    const auto before = m_model.marked();
    m_model.rightClick(day, row);
    if (before)
        refreshCell(before->row, before->day);
    refreshCell(row, day);
}

// Every mouse release on a cell, whatever the button, is consumed so the table does not also
// handle it. Releases off any cell, and all other events, pass on to QDialog.
bool ShowScheduleDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const QModelIndex idx = m_grid->indexAt(me->position().toPoint());
        if (idx.isValid()) {
            if (me->button() == Qt::LeftButton)
                leftClick(idx.row(), idx.column());
            else if (me->button() == Qt::RightButton)
                rightClick(idx.row(), idx.column());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The dialog stays open when the model's ok() refuses.
void ShowScheduleDialog::accept() {
    if (m_model.ok(m_prompts))
        QDialog::accept();
}

} // namespace vxo
