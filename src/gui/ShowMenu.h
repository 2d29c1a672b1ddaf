#pragma once

#include "show/NetworkLog.h"
#include "show/ShowNetwork.h"

#include <memory>

namespace vxo {

// What the show entries of the main menu keep for the program run: the players' addresses and
// the show network's log.
struct ShowDesk {
    ShowDesk(const std::filesystem::path& folder, const Clock& clock, ShowUdpReceiver::Options discovery)
        : log(folder, clock), listener(log, players, std::move(discovery)) {}
    NetworkLog log;
    PlayerAddressTable players;
    // Answers players that announce themselves, for as long as the window lives.
    DiscoveryListener listener;
};

// The senders the show network accepts: the setting "Show/AllowedSenders" ("10.0.0.0/24, ..."),
// else the subnet of the adapter the endpoint is bound to.
std::optional<SenderAllowList> allowedSendersSetting();

} // namespace vxo
