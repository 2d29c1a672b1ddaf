#pragma once

#include "output/OutputEngine.h"
#include "output/OutputSnapshot.h"
#include "show/NetworkLog.h"
#include "show/PlayListEntry.h"
#include "show/SongCache.h"

#include <atomic>
#include <expected>
#include <memory>
#include <string>

namespace vxo {

// What the output engine plays for one song of a show: its universes with the song's cached
// levels, its serial ports, triggers, length and cell size. The levels are owned by the snapshot.
std::expected<std::shared_ptr<const OutputSnapshot>, std::string> buildSongSnapshot(const PlayListEntry& entry,
                                                                                    SongLevels levels);

class PlayerMessenger;

// Triggers fired during a show: programs run here without a shell, players are told to stop
// (all for 100) or to play, through the show network.
class ShowTriggerActions final : public TriggerActions {
public:
    ShowTriggerActions(PlayerMessenger& players, NetworkLog& log) : m_players(players), m_log(log) {}
    void launch(const TriggerEvent& trigger) override;
    void playerStop(std::uint32_t playerId) override;
    void playerStart(std::uint32_t playerId, const std::string& payload) override;
    // On the output thread: with the runner's don't-mute flag in the play message.
    void showTrigger(const TriggerEvent& trigger) override;
    void setDontMute(bool on) { m_dontMute.store(on); }

private:
    PlayerMessenger& m_players;
    NetworkLog& m_log;
    std::atomic<bool> m_dontMute{false};
};

} // namespace vxo
