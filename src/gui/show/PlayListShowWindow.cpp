/*
 * Builds the show window's widgets, creates the PlayListShow runner and wires the two together
 * both ways. Widget signals call runner methods, and the runner's onChanged and onLog callbacks
 * update the window. A one-second timer calls tick(), and a single-shot precise timer calls
 * advance() after the wait reported by msToNextStep(); that timer is rearmed on every refresh.
 * refresh() copies runner state into the widgets with m_refreshing set, so the checkbox toggles it
 * causes are not sent back to the runner.
 */
#include "show/PlayListShowWindow.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vxo {

PlayListShowWindow::PlayListShowWindow(ShowServices services, const ShowScheduleTable& table, bool debugAtStart,
                                       ExportFilePicker pick, QWidget* parent)
    : QDialog(parent), m_pick(std::move(pick)) {
    setObjectName("PlayListShow");
    setWindowTitle("Play a Specific Show");
    setModal(false);
    auto* layout = new QGridLayout(this);
    m_select = new QPushButton("SelectPlayList", this);
    m_name = new QLineEdit(this);
    m_name->setReadOnly(true);
    layout->addWidget(m_select, 0, 0);
    layout->addWidget(m_name, 0, 1);
    m_modeNow = new QRadioButton("Play Now", this);
    m_modeScheduled = new QRadioButton("Play Per Scheduled Show", this);
    layout->addWidget(m_modeNow, 1, 0);
    layout->addWidget(m_modeScheduled, 1, 1);
    m_playNow = new QPushButton("Play Now", this);
    layout->addWidget(m_playNow, 2, 0);
    m_remote = new QCheckBox("Remote Control OverRide - Based on UDP Commands", this);
    layout->addWidget(m_remote, 3, 0, 1, 2);
    m_debug = new QCheckBox("Write Debug File of OutPut", this);
    m_dontMute = new QCheckBox("Test Show - Don't Mute Video Player", this);
    layout->addWidget(m_debug, 4, 0);
    layout->addWidget(m_dontMute, 4, 1);
    auto* times = new QHBoxLayout;
    times->addWidget(new QLabel("Show Starts:", this));
    m_starts = new QLabel(this);
    times->addWidget(m_starts);
    times->addWidget(new QLabel("Show Ends:", this));
    m_ends = new QLabel(this);
    times->addWidget(m_ends);
    layout->addLayout(times, 5, 0, 1, 2);
    m_current = new QLineEdit(this);
    m_current->setReadOnly(true);
    layout->addWidget(m_current, 6, 0, 1, 2);
    m_songs = new QListWidget(this);
    m_songs->setObjectName("Songs");
    layout->addWidget(m_songs, 0, 2, 7, 1);
    m_log = new QListWidget(this);
    m_log->setObjectName("Log");
    layout->addWidget(m_log, 7, 0, 1, 3);
    auto* cancel = new QPushButton("Cancel", this);
    layout->addWidget(cancel, 8, 2);

    // Lines the runner already holds are copied before onLog is set, so lines logged during its
    // construction appear once, in the runner's order.
    m_runner = std::make_unique<PlayListShow>(std::move(services), table, debugAtStart);
    for (const auto& l : m_runner->logLines())
        m_log->addItem(QString::fromStdString(l));
    // Each new line goes on top and the oldest leaves: a night's rows are never rebuilt.
    m_runner->onLog = [this](const std::string& line) {
        m_log->insertItem(0, QString::fromStdString(line));
        // Trims from the bottom until kShowLogLines rows remain. takeItem hands the item over, so
        // each removed row is deleted here.
        while (static_cast<std::size_t>(m_log->count()) > kShowLogLines)
            delete m_log->takeItem(m_log->count() - 1);
    };
    m_runner->onChanged = [this] { refresh(); };

    connect(m_select, &QPushButton::clicked, this, &PlayListShowWindow::selectPlayList);
    connect(m_playNow, &QPushButton::clicked, this, [this] { m_runner->playNow(); });
    connect(m_modeNow, &QRadioButton::clicked, this, [this] { m_runner->setMode(PlayListShow::Mode::PlayNow); });
    connect(m_modeScheduled, &QRadioButton::clicked, this,
            [this] { m_runner->setMode(PlayListShow::Mode::Scheduled); });
    // Toggles made by refresh() are ignored, so showing the runner's value does not set it again.
    connect(m_remote, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_runner->setRemoteOverride(on);
    });
    connect(m_debug, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_runner->setDebugOutput(on);
    });
    // refresh() never sets this box, so it needs no m_refreshing guard.
    connect(m_dontMute, &QCheckBox::toggled, this, [this](bool on) { m_runner->setDontMuteVideo(on); });
    connect(cancel, &QPushButton::clicked, this, &PlayListShowWindow::reject);
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, [this] { m_runner->tick(); });
    m_timer->start();
    // Single-shot, and restarted by refresh() for each pending step, so a step between ticks fires
    // at its own time rather than at the next second.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setTimerType(Qt::PreciseTimer);
    connect(m_stepTimer, &QTimer::timeout, this, [this] { m_runner->advance(); });
    refresh();
    resize(820, 560);
}

// The callbacks capture this. Clearing them stops the runner, which is destroyed after this body
// runs, from calling into the window while it is torn down.
PlayListShowWindow::~PlayListShowWindow() {
    if (m_runner) {
        m_runner->onChanged = nullptr;
        m_runner->onLog = nullptr;
    }
}

void PlayListShowWindow::refresh() {
    if (!m_runner)
        return;
    // Skipped while the step timer does not exist yet. After that, each refresh restarts it with
    // the runner's current wait, or stops it when no step is pending.
    if (m_stepTimer) {
        if (const auto ms = m_runner->msToNextStep())
            m_stepTimer->start(*ms);
        else
            m_stepTimer->stop();
    }
    m_refreshing = true;
    const bool now = m_runner->mode() == PlayListShow::Mode::PlayNow;
    m_modeNow->setChecked(now);
    m_modeScheduled->setChecked(!now);
    // Choosing a list and playing it at once belong to "Play Now" only.
    m_select->setVisible(now);
    m_name->setVisible(now);
    m_playNow->setVisible(now);
    m_name->setText(QString::fromStdString(m_runner->playListName()));
    m_remote->setChecked(m_runner->remoteOverride());
    m_debug->setChecked(m_runner->debugOutput());
    m_starts->setText(QString::fromStdString(m_runner->showStarts()));
    m_ends->setText(QString::fromStdString(m_runner->showEnds()));
    m_current->setText(QString::fromStdString(m_runner->currentSong()));
    // The song list is rebuilt only when its rows differ from the ones last shown, so a refresh
    // every second does not reset its scroll and selection.
    if (m_shownSongs != m_runner->songRows()) {
        m_shownSongs = m_runner->songRows();
        m_songs->clear();
        for (const auto& r : m_shownSongs)
            m_songs->addItem(QString::fromStdString(r));
    }
    m_refreshing = false;
}

void PlayListShowWindow::selectPlayList() {
    if (!m_pick)
        return;
    // Nothing happens when no picker was given or the user picks nothing.
    if (const auto chosen = m_pick(SelectExportFile::Mode::PlayList))
        m_runner->selectPlayList(*chosen);
}

// The tick timer stops first so no tick reaches the runner after cancel(); then the dialog closes
// as rejected.
void PlayListShowWindow::reject() {
    m_timer->stop();
    m_runner->cancel();
    QDialog::reject();
}

} // namespace vxo
