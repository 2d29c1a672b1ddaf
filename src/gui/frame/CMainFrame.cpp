/*
 * Builds and runs the program's main window. The constructors bind the window either to a given
 * application or to one it owns, then build the menus, panes and status bar and bind each command
 * in a fixed order. Every menu action starts disabled and becomes enabled only when something
 * binds it. Bound commands end in afterCommand, which refreshes the audio, channel and output
 * menus and the status bar. Successful opens go through afterOpen, which resets the undo history,
 * the song display and the grid rows. Closing, whether asked by the user or by a signal, passes
 * through the desk commands, which may refuse it.
 */
#include "frame/CMainFrame.h"
#include "qt/QtText.h"

#include "audio/AudioMenu.h"
#include "audio/AudioPane.h"
#include "channels/ChannelMenu.h"
#include "channels/ChannelPane.h"
#include "grid/EditingMenu.h"
#include "grid/EffectOperations.h"
#include "import/ImportDialogs.h"
#include "output/LiveOutput.h"
#include "output/OutputMenu.h"
#include "output/TimingWindows.h"
#include "MainMenu.h"
#include "frame/ManageSavedFiles.h"
#include "grid/MyRightView.h"
#include "qt/QtFileChooser.h"
#include "qt/QtSettings.h"
#include "faces/FaceMenu.h"
#include "library/LibraryMenu.h"
#include "preview/PreviewMenu.h"
#include "support/SupportMenu.h"
#include "show/ShowMenu.h"
#include "grid/TimeRulerPane.h"
#include "audio/Transport.h"
#include "frame/WorkPanel.h"
#include "audio/AudioFilter.h"
#include "audio/SongFiles.h"
#include "desk/Application.h"
#include "session/Session.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace vxo {

// The settings are made first because the application is built over a reference to them. Both are
// kept in the returned struct, so they live as long as the window that takes ownership of it.
CMainFrame::OwnApplication CMainFrame::ownApplication(Session& session) {
    OwnApplication own;
    own.settings = std::make_unique<QtSettings>();
    own.app = std::make_unique<Application>(session, *own.settings);
    return own;
}

// Passes a null application, which makes the private constructor bind m_app to the application it
// owns.
CMainFrame::CMainFrame(Session& session, FileChooser* files, QWidget* parent)
    : CMainFrame(nullptr, ownApplication(session), files, parent) {}

CMainFrame::CMainFrame(Application& app, FileChooser* files, QWidget* parent)
    : CMainFrame(&app, {}, files, parent) {}

// Members are initialised in header order: m_own comes before m_app, so *m_own.app exists when a
// null app selects it, and m_ownFiles comes before m_files. m_ownFiles stays null when the caller
// gives a chooser.
CMainFrame::CMainFrame(Application* app, OwnApplication own, FileChooser* files, QWidget* parent)
    : QMainWindow(parent), m_own(std::move(own)), m_app(app ? *app : *m_own.app), m_session(m_app.session()),
      m_store(m_app.store()), m_progress(this),
      m_ownFiles(files ? nullptr : std::make_unique<QtFileChooser>(this)),
      m_files(files ? *files : *m_ownFiles), m_commands(m_session, m_store, m_progress, m_files) {
    setObjectName("CMainFrame");
    setWindowTitle("VXO");
    // Order matters here. buildMenus fills m_byId before any action(id) call, and the panes must
    // exist before bindFeatureMenus dereferences m_live, m_view, m_panel and the other panes.
    // afterCommand at the end needs the audio, channel and output menus that bindFeatureMenus
    // creates.
    buildMenus();
    buildPanes();
    buildStatusBar();
    connectCommands();
    connectFileCommands();
    bindFeatureMenus();
    connectEditorCommands();
    m_supportMenu = std::make_unique<SupportMenu>(
        m_app, this, [this](MenuId id) { return action(id); }, [this] { close(); });
    m_showMenu = std::make_unique<ShowMenu>(m_app, this, [this](MenuId id) { return action(id); });
    m_libraryMenu = std::make_unique<LibraryMenu>(
        m_app, this, [this](MenuId id) { return action(id); },
        LibraryMenu::Frame{m_view, [this]() -> const GridRows& { return m_grid; },
                           [this] {
                               // The library's new-sequence callback counts as successful only if
                               // the session has a base name afterwards.
                               newSequence();
                               return !m_session.baseName().empty();
                           },
                           [this] {
                               gridChanged();
                               afterCommand();
                           },
                           [this] { m_editing->history().clear(); }});
    m_importMenu = std::make_unique<ImportMenu>(
        m_session, m_store, m_files, this, [this](MenuId id) { return action(id); },
        [this]() -> Ranmar& { return m_editing->random(); },
        [this](bool mustClose) {
            afterOpen();
            afterCommand();
            if (mustClose)
                close(); // merged RGB channels are laid out afresh in a new run
        });
    // One refresh after everything is bound, so the status bar and menu states match the session
    // at startup.
    afterCommand();
}

void CMainFrame::supportAtStart() {
    m_supportMenu->leftOverReports();
    m_supportMenu->updateCheck(true);
}

void CMainFrame::bindFeatureMenus() {
    // Must be created before `parts`, which holds a reference to *m_editing.
    m_editing = std::make_unique<EffectOperations>(m_session, m_store, m_grid.rows, m_files, this);
    const MenuParts parts{m_session,  m_store, m_commands, m_progress,     m_files,      m_grid,
                          *m_editing, *m_live, *m_view,    *m_channelPane, *m_audioPane, *m_transport};
    MenuHost& host = *this;
    m_audioMenu = std::make_unique<AudioMenu>(host, parts);
    connect(m_audioMenu.get(), &AudioMenu::playSpeedChanged, this, [this](int percent) {
        // Any percent other than 100, 75 or 50 falls through to "1/4 Speed".
        m_panel->setSpeedText(percent == 100  ? "Full Speed"
                              : percent == 75 ? "3/4 Speed"
                              : percent == 50 ? "1/2 Speed"
                                              : "1/4 Speed");
    });
    connect(m_audioMenu.get(), &AudioMenu::songLengthChanged, this, &CMainFrame::songLengthChanged);
    m_channelMenu = std::make_unique<ChannelMenu>(host, parts);
    m_editingMenu = std::make_unique<EditingMenu>(host, parts);
    m_outputMenu = std::make_unique<OutputMenu>(host, parts);
    m_previewMenu = std::make_unique<PreviewMenu>(host, parts, m_panel->previewSwitch());
    m_timingMenu = std::make_unique<TimingMenu>(host, parts);
    m_faceMenu = std::make_unique<FaceMenu>(host, parts);
}

int CMainFrame::playSpeed() const {
    return m_audioMenu->playSpeed();
}

void CMainFrame::setShowExport(std::function<void(bool disableDimmingCurves)> compile) {
    m_outputMenu->setShowExport(std::move(compile));
}

void CMainFrame::setOutputAdapters(std::unique_ptr<FtdiDeviceList> ftdi, std::unique_ptr<NetworkAdapterList> nics) {
    m_outputMenu->setOutputAdapters(std::move(ftdi), std::move(nics));
}

CMainFrame::~CMainFrame() {
    m_showMenu.reset(); // the show hands the engine back before it stops
    m_transport->shutDown();
}

void CMainFrame::buildMenus() {
    for (const MenuSpec& spec : mainMenuSpec()) {
        QMenu* menu = menuBar()->addMenu(qs(spec.title));
        for (const MenuEntry& e : spec.entries) {
            // An entry with empty text becomes a separator and gets no action or id.
            if (e.text.empty()) {
                menu->addSeparator();
                continue;
            }
            QAction* a = menu->addAction(qs(e.text));
            a->setEnabled(false); // enabled below once its command exists
            // std::map::emplace keeps the first entry for a given text. If two entries share a
            // text, action(text) returns the earlier one. m_byId.at throws if an id is not below
            // MenuId::Count.
            m_actions.emplace(a->text(), a);
            m_byId.at(static_cast<std::size_t>(e.id)) = a;
        }
    }
    // Hidden commands are added to the window itself, so their shortcuts work without any menu
    // entry showing them.
    for (const MenuEntry& e : hiddenCommands()) {
        auto* a = new QAction(qs(e.text), this);
        a->setObjectName(qs(e.text));
        a->setEnabled(false);
        addAction(a);
        m_actions.emplace(a->text(), a);
        m_byId.at(static_cast<std::size_t>(e.id)) = a;
    }
}

void CMainFrame::buildStatusBar() {
    // Labels are placed in call order, so the version pane comes first and the cursor pane last.
    auto add = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        statusBar()->addPermanentWidget(l);
        return l;
    };
    m_versionPane = add("Pane101");
    m_pathPane = add("Pane102");
    m_groupPane = add("Pane103");
    m_beatPane = add("Pane104");
    m_cursorPane = add("Pane105");
}

void CMainFrame::refreshStatus() {
    const MyDocument& doc = m_session.document();
    m_versionPane->setText(qs(kVersionText));
    m_pathPane->setText(QString::fromStdString(doc.sequencePath));
    m_groupPane->setText("Work Group: " + QString::fromStdString(doc.h_WhichViewableWorkGroupIsActive));
    QString beat;
    // A beat-track key of 0 means there is none. A key that matches no channel also leaves the
    // name empty.
    if (doc.h_BeatTrackGuid != 0)
        if (const RawChan* c = m_session.channels().findByKey(doc.h_BeatTrackGuid))
            beat = QString::fromStdString(c->name);
    m_beatPane->setText("Beat Track: " + beat);
    // The group is null until connectCommands runs. Units 2 ticks Resolution50ms; a value other
    // than 1, 2 or 4 leaves the previous tick as it was.
    if (m_resolutionGroup) {
        const std::uint16_t units = doc.resolution();
        if (units == 1 || units == 2 || units == 4)
            action(units == 1 ? MenuId::Resolution25ms : units == 2 ? MenuId::Resolution50ms : MenuId::Resolution100ms)
                ->setChecked(true);
    }
}

QAction* CMainFrame::action(const QString& text) const {
    const auto it = m_actions.find(text);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction* CMainFrame::action(MenuId id) const {
    // Ids that no menu or hidden command binds stay null, because m_byId is zero-initialised.
    return m_byId.at(static_cast<std::size_t>(id));
}

void CMainFrame::connectCommands() {
    // A QActionGroup is exclusive by default, so ticking one resolution unticks the others.
    m_resolutionGroup = new QActionGroup(this);
    const std::pair<MenuId, int> resolutions[] = {
        {MenuId::Resolution25ms, 1}, {MenuId::Resolution50ms, 2}, {MenuId::Resolution100ms, 4}};
    for (const auto& [id, units] : resolutions) {
        QAction* a = action(id);
        a->setCheckable(true);
        a->setEnabled(true);
        m_resolutionGroup->addAction(a);
        // Structured bindings cannot be captured directly in C++17, so the value is copied through
        // an init-capture.
        connect(a, &QAction::triggered, this, [this, units = units] { setResolution(units); });
    }
    // Each entry holds cell pixels and row pixels; for example, FineGrid gives 10-pixel cells and
    // 20-pixel rows.
    const std::tuple<MenuId, int, int> zooms[] = {
        {MenuId::VeryFine, 5, 10}, {MenuId::FineGrid, 10, 20}, {MenuId::MediumGrid, 15, 30}, {MenuId::NormalGrid, 20, 40}};
    for (const auto& [id, cell, row] : zooms) {
        QAction* a = action(id);
        a->setEnabled(true);
        connect(a, &QAction::triggered, this, [this, cell = cell, row = row] { setGridZoom(cell, row); });
    }
    QAction* about = action(MenuId::AboutVxo);
    about->setEnabled(true);
    connect(about, &QAction::triggered, this, &CMainFrame::showAbout);
}

void CMainFrame::setResolution(int units25ms) {
    // Resolution is not changed in show mode.
    if (m_session.flags().showMode)
        return;
    m_session.setResolution(static_cast<std::uint16_t>(units25ms));
    refreshStatus(); // puts the tick back on the resolution in force when refused
    showCurrentSong();
}

void CMainFrame::setGridZoom(int cellPixels, int rowPixels) {
    if (m_session.flags().showMode)
        return;
    // The sequence is marked modified only when the cell width actually changes. Row height is
    // passed to the view alone.
    if (m_session.document().h_NumPixelsTimeunit != static_cast<std::uint32_t>(cellPixels)) {
        m_session.document().h_NumPixelsTimeunit = static_cast<std::uint32_t>(cellPixels);
        m_session.flags().modified = true; // the cell width is saved with the sequence
    }
    // The song, channel pane and ruler are redrawn so they follow the new cell width.
    m_view->setZoom({cellPixels, rowPixels});
    showCurrentSong();
    m_channelPane->update();
    m_ruler->update();
}

void CMainFrame::showAbout() {
    QMessageBox::about(this, "About VXO", qs(kVersionText));
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Closing while playing stops the song first; the playback thread ends before the store closes.
    if (!m_commands.close([this] { m_transport->shutDown(); })) {
        event->ignore();
        return;
    }
    // Window state is saved only once the close has been accepted.
    saveWindowState();
    event->accept();
}

void CMainFrame::closeAfterSignal() {
    // Retries every 100 ms until the recovery copy is kept, for example while a load or save is
    // still running.
    if (!m_commands.keepRecoveryCopy()) {
        QTimer::singleShot(100, this, &CMainFrame::closeAfterSignal);
        return;
    }
    // Open dialogs and message boxes go as they stand, without their own "are you sure"
    // questions, which would otherwise keep the process (and its lock) after the window.
    bool dialogOpen = false;
    // Only visible dialogs are hidden and counted. Hidden ones do not force the hard exit.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
            d->hide();
            dialogOpen = true;
        }
    close();
    // With no dialog on the stack, the normal event-loop exit is enough.
    if (!dialogOpen) {
        QCoreApplication::quit();
        return;
    }
    // A dialog's caller waits further down this stack: returning into it would take the
    // dismissed box for an answer (No to a recovery copy deletes it). The work is kept and
    // the store closed by now, so the program ends here; the kernel drops the lock.
    std::fflush(nullptr);
    ::_exit(0);
}

// Every bound command runs its member function and then afterCommand, so menus and status follow
// each command.
void CMainFrame::command(MenuId id, void (CMainFrame::*run)()) {
    QAction* a = action(id);
    a->setEnabled(true);
    connect(a, &QAction::triggered, this, [this, run] {
        (this->*run)();
        afterCommand();
    });
}

void CMainFrame::connectFileCommands() {
    command(MenuId::OpenSequence, &CMainFrame::openPlain);
    command(MenuId::OpenSequenceAndRebuild, &CMainFrame::openRebuild);
    command(MenuId::OpenSequenceWithItsEffects, &CMainFrame::openEffectsFromFile);
    command(MenuId::SaveExistingSequence, &CMainFrame::saveExisting);
    // ApplicationShortcut lets Ctrl+S fire from any window of the application, not only while the
    // frame has focus.
    action(MenuId::SaveExistingSequence)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    action(MenuId::SaveExistingSequence)->setShortcutContext(Qt::ApplicationShortcut);
    command(MenuId::SaveAs, &CMainFrame::saveAs);
    command(MenuId::ManageSavedFiles, &CMainFrame::manageSavedFiles);
    command(MenuId::RemoveDeletedEffects, &CMainFrame::purgeEffects);
    command(MenuId::NewSequence, &CMainFrame::newSequence);
}

void CMainFrame::afterCommand() {
    m_audioMenu->refresh();
    m_channelMenu->refresh();
    m_outputMenu->refresh();
    refreshStatus();
}

void CMainFrame::showCurrentSong() {
    const MyDocument& doc = m_session.document();
    // Without a song, the audio pane is closed and viewMoved is not called.
    if (!doc.songPresent) {
        m_audioPane->closeSong();
        return;
    }
    // With a filter active, the pane draws the filtered display copy from the working folder
    // instead of the song file.
    const std::filesystem::path drawn = doc.filterMode != kNoFilter
                                            ? WorkCopies::in(m_session.workingFolder()).filteredDisplay
                                            : songFile(m_session);
    m_audioPane->setSong(drawn, doc.h_MaxWavAudio, doc.resolution());
    viewMoved();
}

void CMainFrame::afterOpen() {
    // The history is cleared first because its records belong to the previous sequence. The rows
    // are emptied so activateGroup rebuilds them for the opened sequence's active group.
    m_editing->history().clear();
    showCurrentSong();
    m_grid.rows.clear();
    m_view->scrollToRow(0);
    activateGroup(m_session, m_store, m_grid, m_session.document().h_WhichViewableWorkGroupIsActive);
    gridChanged();
    marksChanged();
}

bool CMainFrame::openAtStart(const std::filesystem::path& file) {
    // afterCommand runs even when opening fails, so the menus and status still reflect the current
    // session.
    const bool opened = m_commands.openFile(file, OpenVariant::Plain);
    if (opened)
        afterOpen();
    afterCommand();
    return opened;
}

void CMainFrame::openFromAnotherCopy(const std::optional<std::filesystem::path>& file) {
    // The window is un-minimised and raised, and any modal dialog is raised above it so it stays
    // in front.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
    if (file)
        openWhenNoDialog(*file);
}

void CMainFrame::openWhenNoDialog(const std::filesystem::path& file) {
    // Nothing opens under a dialog: the file waits until it is done.
    if (QApplication::activeModalWidget()) {
        // Polls every 250 ms with a copy of the path until no modal widget is active.
        QTimer::singleShot(250, this, [this, file] { openWhenNoDialog(file); });
        return;
    }
    openAtStart(file);
}

void CMainFrame::openPlain() {
    if (m_commands.open(OpenVariant::Plain))
        afterOpen();
}

void CMainFrame::openRebuild() {
    if (m_commands.open(OpenVariant::RebuildIndex))
        afterOpen();
}

void CMainFrame::openEffectsFromFile() {
    if (m_commands.open(OpenVariant::EffectsFromFile))
        afterOpen();
}

void CMainFrame::songLengthChanged() {
    // The cells were cut or grown: no undo step may write the old span back.
    if (m_session.document().numberOfTimeCells() == m_view->view().cellCount())
        return;
    m_editing->history().clear();
    gridChanged();
}

void CMainFrame::saveExisting() {
    m_commands.save();
}

void CMainFrame::saveAs() {
    m_commands.saveAs();
}

void CMainFrame::newSequence() {
    m_commands.newSequence();
}

void CMainFrame::purgeEffects() {
    // Deletes keep their records for undo; once purged those records are gone for good.
    if (m_commands.purge())
        m_editing->history().clear();
}

void CMainFrame::manageSavedFiles() {
    // Saved files cannot be managed in show mode.
    if (m_session.flags().showMode)
        return;
    ManageSavedFiles dialog(m_session, m_files, this);
    // The dialog's save succeeds for any result except SaveResult::Failed.
    dialog.setSaveCommand([this] { return m_commands.save() != SaveResult::Failed; });
    bool restored = false;
    // The lambda refers to the local flag, which outlives it because exec blocks until the dialog
    // closes.
    connect(&dialog, &ManageSavedFiles::restored, this, [&restored] { restored = true; });
    dialog.exec();
    if (restored)
        close(); // the model cleared the modified flag: nothing is saved over the restored file
}

} // namespace vxo
