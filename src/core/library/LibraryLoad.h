#pragma once

#include "model/GuidKey.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

class Progress;
class Session;
class UserPrompts;

inline constexpr std::string_view kLoadAudioFirst =
    "Please Load your Audio File First so we can acquire the proper array sizes\r\n\r\n"
    "Or State that No Audio is to be Used";
inline constexpr std::string_view kExistingChannelsQuestion =
    "You already have existing Channels.\r\n\r\nYou should NOT use this Process YET if you are still doing "
    "Vixen "
    "RGB channel conversions\r\n\r\nContinue?";
inline constexpr std::string_view kCompareByNameQuestion =
    "Channel comparison is done by Name\r\n\r\nYES is to ADD Channels in Library Layout NOT currently in "
    "sequence\r\nNO is to NOT add ANY channels found in the Library Layout.";
inline constexpr std::string_view kLayoutNotFound = "Requested Library Layout Not Found";
inline constexpr std::string_view kChannelDataPathError = "SetPath Error to ChannelData";
inline constexpr std::string_view kMissingSegArray = "Sync Error - Missing Channel SegArray_GUID During Load";
inline constexpr std::string_view kGroupNamesPathError = "Error Setting Root ViewAbleGroups Names";

// What happens to the layout's channels when the sequence has channels of its own.
enum class ExistingChannels {
    Merge, // add the layout's channels missing by name, update those that exist
    Keep,  // add no channel
};

// The sequence has channels a layout could meet: any active one but the lighting channels a
// new sequence may already hold.
bool hasOwnChannels(const Session& session);

// Refuses (with its message) when no song or silent track is attached.
bool songReadyForLayout(Session& session);

// Asks the two questions about existing channels; nullopt when the user stops.
std::optional<ExistingChannels> askExistingChannels(UserPrompts& prompts);

// "Channel \"A\" keeps a New Key: the Key it has in the Layout already belongs to Channel \"B\"".
std::string keyClashMessage(std::string_view channel, std::string_view owner);

// Adds the layout's channels, display groups and face data to the session. A key the layout
// gives a channel that already belongs to another channel is not taken over: the channel keeps
// a fresh key (said so), and member lists and face data of the layout follow it there. False
// when the layout could not be read (after its message).
bool loadLayout(Session& session, const std::filesystem::path& library, GuidKey layout, ExistingChannels mode,
                Progress& progress);

} // namespace vxo
