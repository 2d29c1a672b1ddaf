#pragma once

#include "MainMenu.h"
#include "show/PlayListShowWindow.h"
#include "show/NetworkLog.h"
#include "show/ShowNetwork.h"
#include "show/ShowStart.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;

namespace vxo {

struct ShowHardware;
class Application;
class Settings;

// What the show entries of the main menu keep for the program run: the players' addresses and
// the show network's log.
struct ShowDesk {
    // The discovery listener listens and accepts as the show network's settings say.
    explicit ShowDesk(Application& app);
    // The runner's window goes before the station it plays through.
    ~ShowDesk();
    Application& app; // owns the station the show plays through
    NetworkLog log;
    PlayerAddressTable players;
    // Answers players that announce themselves, for as long as the window lives.
    DiscoveryListener listener;
    // The one show of the program run: where its messages go, its window.
    std::unique_ptr<ShowHardware> hardware;
    QPointer<PlayListShowWindow> window;
};

// The show network's settings of the window ("Show/ListenAddress", "Show/AllowedSenders"); a
// setting that cannot be used is said in the network log.
ShowNetworkSettings showNetworkSettings(const Settings& settings, NetworkLog& log);

// Starts the program run's show (menu "Play Specific Play List", "Play Show Schedule" and
// "Play Show Schedule With Active Debug"): after the checks, the devices, the engine and the
// runner's modeless window. Nothing when a check refuses.
void startShow(ShowDesk& desk, ShowStartKind kind, ExportFilePicker pick, QWidget* parent);

// The show entries of the main menu (play lists, the schedule, the show runner, the player
// test), bound to their actions; holds the show desk for the program run.
class ShowMenu final : public QObject {
    Q_OBJECT
public:
    using ActionOf = std::function<QAction*(MenuId)>;
    ShowMenu(Application& app, QWidget* window, const ActionOf& action);
    // The runner's window and the show go before the output they play through.
    ~ShowMenu() override;

private:
    std::unique_ptr<ShowDesk> m_desk;
};

} // namespace vxo
