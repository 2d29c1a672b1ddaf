#pragma once

#include "model/ShowTables.h"

#include <expected>
#include <string>
#include <vector>

namespace vxo {

// The argument list a trigger's program gets: the program itself, then the argument text
// unchanged (commas and blanks included) as one argument when it holds anything but blanks.
std::vector<std::string> triggerArguments(const TriggerEvent& trigger);

// Starts the trigger's program with posix_spawn, no shell, and does not wait for it (a
// detached thread reaps it). The error says why it could not start.
std::expected<void, std::string> launchTrigger(const TriggerEvent& trigger);

} // namespace vxo
