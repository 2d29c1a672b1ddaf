#pragma once

#include "model/ShowTables.h"

#include <optional>
#include <string>
#include <string_view>

namespace vxo {

// A trigger as a compiled show holds it: "%d,%s,%s,%s|%d,%d,%d" (trigger number, event name,
// file, arguments, player ID, delay, stop). The compile writes it and the show reads it with
// these two, so they always agree. In the event name and the file a comma, a bar and a percent
// sign are written %2C, %7C and %25 ("Intro, part 1" stays one name); in the arguments, which
// run to the bar and so keep their commas, a bar and a percent sign.
std::string compiledTriggerText(const TriggerEvent& trigger, int number);

// The key is the number's low 8 bits. Nullopt when the text has not that shape. Texts written
// before the escapes read as they stand, arguments with commas or bars included.
std::optional<TriggerEvent> parseShowTrigger(std::string_view text);

} // namespace vxo
