#pragma once

#include "show/NetworkLog.h"
#include "show/ShowNetwork.h"

#include <memory>

namespace vxo {

// What the show entries of the main menu keep for the program run: the players' addresses and
// the show network's log.
struct ShowDesk {
    ShowDesk(const std::filesystem::path& folder, const Clock& clock) : log(folder, clock) {}
    NetworkLog log;
    PlayerAddressTable players;
};

} // namespace vxo
