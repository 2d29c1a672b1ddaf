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
    ShowDesk(const std::filesystem::path& folder, const Clock& clock, ShowUdpReceiver::Options discovery);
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

// The senders the show network accepts: the setting "Show/AllowedSenders" ("10.0.0.0/24, ..."),
// else the subnet of the adapter the endpoint is bound to.
std::optional<SenderAllowList> allowedSendersSetting();

// Starts the program run's show (menu "Play Specific Play List", "Play Show Schedule" and
// "Play Show Schedule With Active Debug"): after the checks, the devices, the engine and the
// runner's modeless window. Nothing when a check refuses.
void startShow(ShowDesk& desk, Session& session, ShowStartKind kind, ExportFilePicker pick,
               QWidget* parent);

} // namespace vxo
