#pragma once

#include "QtProgress.h"
#include "channels/DisplayGroups.h"
#include "desk/DeskCommands.h"
#include "store/EffectStore.h"

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;

namespace vxo {

class Audio;
class FileChooser;
class QtFileChooser;
class Session;

// The one top-level window: the main menu, the status bar and the pane layout.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    // Files are chosen through `files` (file dialogs when null). The frame owns the process's
    // effects store.
    explicit CMainFrame(Session& session, FileChooser* files = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The menu entry with this text (nullptr if none): used by the commands and by tests.
    QAction* action(const QString& text) const;
    int rowHeight() const { return m_rowHeight; }
    void refreshStatus();
    EffectStore& store() { return m_store; }
    Audio* audioPane() const { return m_audioPane; }
    // 100, 75, 50 or 25: the speed the next play uses.
    int playSpeed() const { return m_playSpeed; }
    // The rows the active display group gives, and the first one shown.
    const GridRows& gridRows() const { return m_grid; }
    std::size_t firstGridRow() const { return m_firstGridRow; }
    // Opens the sequence named when the program started, as File Open would.
    bool openAtStart(const std::filesystem::path& file);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenus();
    void buildPanes();
    void buildStatusBar();
    void connectCommands();
    void setResolution(int units25ms);
    void setGridZoom(int cellPixels, int rowPixels);
    void showAbout();
    void editDefaults(std::uint16_t kind);
    void connectFileCommands();
    void connectAudioCommands();
    // Binds a menu entry (or the hidden New Sequence action) to a command and enables it.
    void command(const QString& text, void (CMainFrame::*run)());
    void afterCommand();
    void showCurrentSong();

    // The opened sequence's song and its active display group's rows.
    void afterOpen();
    void openPlain();
    void openRebuild();
    void openEffectsFromFile();
    void saveExisting();
    void manageRawChannels();
    void shortenAudio();
    void saveAs();
    void manageSavedFiles();
    void purgeEffects();
    void newSequence();
    void addSong();
    void noAudio();
    void applyFilter();
    void removeFilterCommand();
    void lengthenAudio();
    void selectBeatTrack();
    void setPlaySpeed(int percent);

    void connectChannelCommands();
    bool haveChannels() const;
    void assignDisplayGroup();
    void chooseDisplayGroup();
    void manageSegments();
    void managePixelPlanes();
    void editParents(GroupKind kind, std::string_view title);
    void autoConvertToRgb();
    void manageMasterLighting();
    void manageStickyChannels();
    void gridChanged();

    void connectOutputCommands();
    void designDimmingCurve();
    void designRgbDimmingCurve();

    Session& m_session;
    EffectStore m_store;
    QtProgress m_progress;
    std::unique_ptr<QtFileChooser> m_ownFiles;
    FileChooser& m_files;
    DeskCommands m_commands;
    Audio* m_audioPane = nullptr;
    QLabel* m_speedText = nullptr;
    int m_playSpeed = 100;
    GridRows m_grid;
    std::size_t m_firstGridRow = 0;
    bool m_filterOpen = false;
    std::map<QString, QAction*> m_actions;
    QActionGroup* m_resolutionGroup = nullptr;
    QLabel* m_versionPane = nullptr;
    QLabel* m_pathPane = nullptr;
    QLabel* m_groupPane = nullptr;
    QLabel* m_beatPane = nullptr;
    QLabel* m_cursorPane = nullptr;
    int m_rowHeight = 40;
};

} // namespace vxo
