#pragma once

#include <filesystem>
#include <string_view>

namespace vxo {

class UserPrompts;

inline constexpr std::string_view kCrashMarkerName = "active.ctr";

// The empty file whose presence at open means the last process wrote to the store and did
// not close it.
std::filesystem::path crashMarkerPath(const std::filesystem::path& folder);
bool crashMarkerExists(const std::filesystem::path& folder);
// Creates the empty marker; false when it could not be made.
bool createCrashMarker(const std::filesystem::path& folder);
// Removes the marker; silent when there is none. A failure is reported and removal is
// tried once more. True when no marker is left.
bool removeCrashMarker(const std::filesystem::path& folder, UserPrompts& prompts);

} // namespace vxo
