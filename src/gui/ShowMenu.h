#pragma once

#include "PlayListShowWindow.h"
#include "show/NetworkLog.h"
#include "show/ShowNetwork.h"
#include "show/ShowStart.h"

#include <QPointer>
#include <memory>

namespace vxo {

struct ShowHardware;
class ShowStation;
class Session;

// What the show entries of the main menu keep for the program run: the players' addresses and
// the show network's log.
struct ShowDesk {
    // The discovery listener listens and accepts as the show network's settings say.
    ShowDesk(const std::filesystem::path& folder, const Clock& clock);
    // The runner's window goes before the station it plays through.
    ~ShowDesk();
    NetworkLog log;
    PlayerAddressTable players;
    // Answers players that announce themselves, for as long as the window lives.
    DiscoveryListener listener;
    // The one show of the program run: the devices and engine it plays through, its window.
    std::unique_ptr<ShowHardware> hardware;
    std::unique_ptr<ShowStation> station;
    QPointer<PlayListShowWindow> window;
};

// The show network's settings of the window ("Show/ListenAddress", "Show/AllowedSenders"); a
// setting that cannot be used is said in the network log.
ShowNetworkSettings showNetworkSettings(NetworkLog& log);

// Starts the program run's show (menu "Play Specific Play List", "Play Show Schedule" and
// "Play Show Schedule With Active Debug"): after the checks, the devices, the engine and the
// runner's modeless window. Nothing when a check refuses.
void startShow(ShowDesk& desk, Session& session, ShowStartKind kind, ExportFilePicker pick,
               QWidget* parent);

} // namespace vxo
