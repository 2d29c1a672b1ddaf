#include "show/Triggers.h"

#include "show/ShowNetwork.h"

namespace vxo {

bool executeTrigger(const TriggerEvent& trigger, NetworkLog& log) {
    if (trigger.file.empty()) {
        log.write("Trigger " + trigger.eventName + " Has No File to Execute");
        return false;
    }
    if (const auto started = launchTrigger(trigger); !started) {
        log.write("Trigger " + trigger.eventName + " Failed to Start " + trigger.file + " - " + started.error());
        return false;
    }
    return true;
}

std::optional<std::string> playerPayload(std::uint32_t number, bool dontMute, std::string_view text) {
    std::string p = std::to_string(number) + "," + (dontMute ? "1" : "0") + "," + std::string(text);
    if (p.size() > kMaxTextPayload)
        return std::nullopt;
    return p;
}

void fireShowTrigger(const TriggerEvent& trigger, bool dontMute, PlayerMessenger& players, NetworkLog& log,
                     const std::function<bool(const TriggerEvent&)>& execute) {
    if (trigger.playerId == 0) {
        if (execute)
            execute(trigger);
        else
            executeTrigger(trigger, log);
        return;
    }
    if (trigger.playerStop) {
        const unsigned to = trigger.playerId == 100 ? PlayerMessenger::kAllPlayers : trigger.playerId;
        if (to == PlayerMessenger::kAllPlayers || to <= PlayerAddressTable::kPlayers)
            players.send(to, kPlayerStop, "");
        return;
    }
    if (trigger.playerId > PlayerAddressTable::kPlayers)
        return;
    const auto payload = playerPayload(trigger.playerDelay, dontMute, trigger.file);
    if (!payload) {
        log.write("Player Message 111 Refused - Video File Name Too Long: " + trigger.file);
        return;
    }
    players.send(trigger.playerId, kPlayerTriggerPlay, *payload);
}

bool sendSongCue(const VideoStartData& videos, bool dontMute, std::uint32_t timeOfDay, PlayerMessenger& players,
                 NetworkLog& log) {
    players.send(PlayerMessenger::kAllPlayers, kPlayerSongStart, "");
    bool any = false;
    for (unsigned p = 1; p <= VideoStartData::kPlayers; ++p) {
        const std::string& file = videos.forPlayer(p);
        if (file.empty())
            continue;
        any = true;
        const auto payload = playerPayload(timeOfDay, dontMute, file);
        if (!payload) {
            log.write("Player Message 109 Refused - Video File Name Too Long: " + file);
            continue;
        }
        players.send(p, kPlayerVideoSlot, *payload);
    }
    return any;
}

void sendVideosGo(std::uint32_t timeOfDay, PlayerMessenger& players) {
    players.send(timeOfDay == 0 ? 1u : PlayerMessenger::kAllPlayers, kPlayerGo, std::to_string(timeOfDay));
}

} // namespace vxo
