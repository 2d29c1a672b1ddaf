/*
 * Turns a play-list entry and its cached levels into the output engine's snapshot, and carries out
 * show triggers through the player messenger and the network log. The levels move into a shared
 * pointer that the snapshot keeps as showData, so they live as long as the snapshot does.
 */
#include "desk/ShowPlayback.h"

#include "show/ShowNetwork.h"
#include "show/SongFields.h"
#include "show/Triggers.h"

namespace vxo {

std::expected<std::shared_ptr<const OutputSnapshot>, std::string> buildSongSnapshot(const PlayListEntry& entry,
                                                                                    SongLevels levels) {
    // The cache must hold one level set per universe, with no more universes than
    // kMaxShowUniverses; for example, three universes with two cached sets fail with
    // kCacheBoundsError.
    if (levels.size() != entry.universes.size() || entry.universes.size() > kMaxShowUniverses)
        return std::unexpected(std::string(kCacheBoundsError));
    auto owned = std::make_shared<SongLevels>(std::move(levels));
    auto snap = std::make_shared<OutputSnapshot>();
    snap->gridCode = entry.resolutionCode;
    snap->numberOfTimeCells = entry.timeCells;
    snap->nic = entry.adapter;
    snap->triggers = entry.triggers;
    snap->readyForTransmission = true;
    for (std::size_t u = 0; u < entry.universes.size(); ++u) {
        const ShowUniverse& su = entry.universes[u];
        const auto& channels = (*owned)[u];
        // Each universe's cache must hold exactly its channel count, and a mismatch abandons the
        // whole snapshot, not only that universe.
        if (channels.size() != su.channelCount)
            return std::unexpected(std::string(kCacheBoundsError));
        UniversePlan plan;
        plan.universe = su.universeNumber;
        plan.transport = su.transport;
        plan.protocol = su.protocol;
        plan.comPort = su.comPort;
        plan.serialNumber = su.serialNumber;
        // slots is sized to the channel count while showSlots gets one entry per cached channel;
        // the check above makes these two counts equal.
        plan.slots.resize(su.channelCount);
        for (const auto& levelsOfChannel : channels)
            plan.showSlots.emplace_back(levelsOfChannel);
        // Port 0 means the universe has no serial port; any other port adds a ComPort, with the
        // baud converted by showBaudCode and each setting narrowed to 16 bits.
        if (su.comPort != 0) {
            ComPort port;
            port.portNumber = static_cast<std::uint16_t>(su.comPort);
            port.baud = static_cast<std::uint16_t>(showBaudCode(su.baud));
            port.parity = static_cast<std::uint16_t>(su.parity);
            port.stop = static_cast<std::uint16_t>(su.stopBits);
            snap->comPorts.add(port);
        }
        snap->universes.push_back(std::move(plan));
    }
    // showData keeps the moved levels alive together with the snapshot.
    snap->showData = owned;
    return std::shared_ptr<const OutputSnapshot>(std::move(snap));
}

void ShowTriggerActions::launch(const TriggerEvent& trigger) { executeTrigger(trigger, m_log); }

void ShowTriggerActions::showTrigger(const TriggerEvent& trigger) {
    fireShowTrigger(trigger, m_dontMute.load(), m_players, m_log);
}

void ShowTriggerActions::playerStop(std::uint32_t playerId) {
    // 100 addresses all players, 1 through kPlayers addresses one player, and any other id is
    // ignored.
    if (playerId == 100)
        m_players.send(PlayerMessenger::kAllPlayers, kPlayerStop, "");
    else if (playerId >= 1 && playerId <= PlayerAddressTable::kPlayers)
        m_players.send(playerId, kPlayerStop, "");
}

void ShowTriggerActions::playerStart(std::uint32_t playerId, const std::string& payload) {
    // Ids out of range are dropped; unlike stop, start has no all-players id.
    if (playerId >= 1 && playerId <= PlayerAddressTable::kPlayers)
        m_players.send(playerId, kPlayerTriggerPlay, payload); // refused and logged past 99 characters
}

} // namespace vxo
