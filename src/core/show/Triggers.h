#pragma once

#include "model/ShowTables.h"
#include "output/TriggerLaunch.h"
#include "show/NetworkLog.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class PlayerMessenger;

// Starts the trigger's program without a shell and without waiting for it. False (and a line
// in the network log) when it cannot be started.
bool executeTrigger(const TriggerEvent& trigger, NetworkLog& log);

// "%u,%d,%s": a number, the don't-mute flag and a text; nullopt past the 99-character work area.
std::optional<std::string> playerPayload(std::uint32_t number, bool dontMute, std::string_view text);

// A trigger that fired during a show: its program runs here, or its player is told to stop
// (all players for 100) or to play its file.
void fireShowTrigger(const TriggerEvent& trigger, bool dontMute, PlayerMessenger& players, NetworkLog& log,
                     const std::function<bool(const TriggerEvent&)>& execute = {});

// The messages as a song readies: 108 to all; then 109 to each player with a video slot in use.
// True when any slot is in use: the players wait for sendVideosGo.
bool sendSongCue(const VideoStartData& videos, bool dontMute, std::uint32_t timeOfDay, PlayerMessenger& players,
                 NetworkLog& log);
// 110 after the load delay: to all players, or to player 1 alone at midnight.
void sendVideosGo(std::uint32_t timeOfDay, PlayerMessenger& players);

} // namespace vxo
