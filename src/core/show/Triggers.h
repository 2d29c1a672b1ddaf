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

// The messages at a song's start: 108 to all; with any video slot in use, 109 to each such
// player, the load delay, 110 to all (player 1 at midnight) and the play delay.
void sendSongStart(const VideoStartData& videos, bool dontMute, std::uint32_t timeOfDay, int loadDelayMs,
                   int playDelayMs, PlayerMessenger& players, NetworkLog& log, const std::function<void(int)>& wait);

} // namespace vxo
