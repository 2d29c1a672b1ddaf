#pragma once

#include "model/ShowTables.h"

#include <expected>
#include <string>
#include <vector>

namespace vxo {

// The desktop's opener, for trigger files that are not programs.
inline constexpr const char* kFileOpener = "xdg-open";

// The argument list a trigger's program gets: the program itself, then the argument text
// unchanged (commas and blanks included) as one argument when it holds anything but blanks.
// A file that is not executable (a video, a page, a document) is opened instead: the opener
// with the file as its one argument; the argument text is not passed.
std::vector<std::string> triggerArguments(const TriggerEvent& trigger, bool executable = true);

// Starts the trigger's program (or opens its file) with posix_spawn, no shell, and does not
// wait for it (a detached thread reaps it). The program inherits no descriptor beyond the
// standard three. The error says why it could not start.
std::expected<void, std::string> launchTrigger(const TriggerEvent& trigger);

} // namespace vxo
