#pragma once

#include "MainMenu.h"
#include "MenuHost.h"
#include "qt/QtProgress.h"
#include "channels/DisplayGroups.h"
#include "desk/DeskCommands.h"
#include "store/EffectStore.h"

#include <QMainWindow>
#include <QString>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QSplitter;

namespace vxo {

class Application;
class Audio;
class AudioMenu;
class ChannelMenu;
class EditingMenu;
class EffectOperations;
class ChannelPane;
class FileChooser;
class FtdiDeviceList;
class ImportMenu;
class LiveOutput;
class MyRightView;
class NetworkAdapterList;
class OutputMenu;
class FaceMenu;
class TimeRulerPane;
class Transport;
class WorkPanel;
class QtFileChooser;
class Session;
class Settings;
class ShowMenu;
class SupportMenu;
class TimingMenu;
class LibraryMenu;
class PreviewMenu;

// The one top-level window: the main menu, the status bar and the pane layout. Each feature's
// menu binds its own entries and reaches the window as its menu host.
class CMainFrame : public QMainWindow, private MenuHost {
    Q_OBJECT
public:
    // The window over the program's application object; files are chosen through `files`
    // (file dialogs when null).
    explicit CMainFrame(Application& app, FileChooser* files = nullptr, QWidget* parent = nullptr);
    // A window with an application of its own over the window's settings (tests make it so).
    explicit CMainFrame(Session& session, FileChooser* files = nullptr, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The action of a command (menu entries and the commands bound to keys only).
    QAction* action(MenuId id) const override;
    // The menu entry with this text (nullptr if none), as a user finds it: for tests.
    QAction* action(const QString& text) const;
    int rowHeight() const;
    void refreshStatus();
    EffectStore& store() { return m_store; }
    Application& application() { return m_app; }
    Audio* audioPane() const { return m_audioPane; }
    // 100, 75, 50 or 25: the speed the next play uses.
    int playSpeed() const;
    // The rows the active display group gives, and the first one shown.
    const GridRows& gridRows() const { return m_grid; }
    // The grid's editing commands and their undo history.
    EffectOperations& editing() { return *m_editing; }
    std::size_t firstGridRow() const;
    MyRightView* gridView() const { return m_view; }
    WorkPanel* workPanel() const { return m_panel; }
    PreviewMenu* previewMenu() const { return m_previewMenu.get(); }
    TimeRulerPane* timeRuler() const { return m_ruler; }
    ChannelPane* channelPane() const { return m_channelPane; }
    Transport& transport() { return *m_transport; }
    // The output engine the "OutPut Sequence" switch drives.
    LiveOutput& liveOutput() { return *m_live; }
    // Last run's size, position and pane splits; on the first run about 80 % of the screen.
    // Only a window that restored its state saves it again when it closes.
    void restoreWindowState();
    // Opens the sequence named when the program started, as File Open would.
    bool openAtStart(const std::filesystem::path& file);
    // After the window is up: the crash reports an earlier run left, then the silent update check.
    void supportAtStart();
    SupportMenu& supportMenu() { return *m_supportMenu; }
    // Another copy of the program was started (with a file, or none): the window comes to the
    // front and opens the file as Open would, once no dialog is up.
    void openFromAnotherCopy(const std::optional<std::filesystem::path>& file);
    // The program was told to end: unsaved work goes to the recovery copy, open dialogs are
    // dismissed unanswered, the frame closes as usual and the program ends (waits for a
    // running load or save first).
    void closeAfterSignal();
    // What "Export Illumination Data - Compiled Data for Show" runs once the universe records
    // are built (the flag: "Disable Dimming Curves in Export"); the button is greyed without it.
    void setShowExport(std::function<void(bool disableDimmingCurves)> compile);
    // The adapter lists the output dialogs show (the system's by default).
    void setOutputAdapters(std::unique_ptr<FtdiDeviceList> ftdi, std::unique_ptr<NetworkAdapterList> nics);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    void buildPanes();
    void buildStatusBar();
    void connectCommands();
    void setResolution(int units25ms);
    void setGridZoom(int cellPixels, int rowPixels);
    void showAbout();
    void connectFileCommands();
    // Binds a menu entry (or the hidden New Sequence action) to a command and enables it.
    void command(MenuId id, void (CMainFrame::*run)());
    QWidget& mainWindow() override { return *this; }
    void afterCommand() override;
    void gridChanged() override;
    void showCurrentSong() override;
    // The feature menus, over the panes and the editing commands.
    void bindFeatureMenus();

    // The opened sequence's song and its active display group's rows.
    void afterOpen();
    void openWhenNoDialog(const std::filesystem::path& file);
    void openPlain();
    void openRebuild();
    void openEffectsFromFile();
    void saveExisting();
    void saveAs();
    void manageSavedFiles();
    void purgeEffects();
    void newSequence();
    // After Shorten or Lengthen: a grid whose cell count changed drops its undo history.
    void songLengthChanged();

    // The grid, its panes and the transport panel (EditorPanes.cpp).
    void connectEditorCommands();
    void transportKey(int key);
    void showPlayPosition(std::optional<std::uint64_t> songFrames);
    void placeFromPanel(std::uint16_t kind, bool chosenColor);
    void customFromPanel();
    void viewMoved();
    void marksChanged();
    void saveWindowState();

    // A window made over a session alone owns its application and that one's settings.
    struct OwnApplication {
        std::unique_ptr<Settings> settings;
        std::unique_ptr<Application> app;
    };
    static OwnApplication ownApplication(Session& session);
    CMainFrame(Application* app, OwnApplication own, FileChooser* files, QWidget* parent);
    OwnApplication m_own;
    Application& m_app;
    Session& m_session;
    EffectStore& m_store;
    QtProgress m_progress;
    std::unique_ptr<QtFileChooser> m_ownFiles;
    FileChooser& m_files;
    DeskCommands m_commands;
    std::unique_ptr<ImportMenu> m_importMenu; // File menu: Vixen and LOR imports
    Audio* m_audioPane = nullptr;
    MyRightView* m_view = nullptr;
    ChannelPane* m_channelPane = nullptr;
    TimeRulerPane* m_ruler = nullptr;
    WorkPanel* m_panel = nullptr;
    std::unique_ptr<LiveOutput> m_live; // made before the transport, which stops it
    std::unique_ptr<Transport> m_transport;
    QSplitter* m_outerSplit = nullptr;
    QSplitter* m_bodySplit = nullptr;
    QSplitter* m_rightSplit = nullptr;
    bool m_rememberWindow = false;
    GridRows m_grid;
    std::map<QString, QAction*> m_actions;
    std::array<QAction*, static_cast<std::size_t>(MenuId::Count)> m_byId{};
    QActionGroup* m_resolutionGroup = nullptr;
    QLabel* m_versionPane = nullptr;
    QLabel* m_pathPane = nullptr;
    QLabel* m_groupPane = nullptr;
    QLabel* m_beatPane = nullptr;
    QLabel* m_cursorPane = nullptr;
    std::unique_ptr<EffectOperations> m_editing;
    // After the panes and the editing commands they work on, which they go before.
    std::unique_ptr<AudioMenu> m_audioMenu;
    std::unique_ptr<ChannelMenu> m_channelMenu;
    std::unique_ptr<EditingMenu> m_editingMenu;
    std::unique_ptr<OutputMenu> m_outputMenu;
    std::unique_ptr<TimingMenu> m_timingMenu;
    std::unique_ptr<FaceMenu> m_faceMenu;
    std::unique_ptr<LibraryMenu> m_libraryMenu;
    std::unique_ptr<PreviewMenu> m_previewMenu;
    std::unique_ptr<SupportMenu> m_supportMenu; // bench, manual output test, update check
    std::unique_ptr<ShowMenu> m_showMenu; // last: its show goes before the output it plays through
};

} // namespace vxo
