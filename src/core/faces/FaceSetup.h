#pragma once

#include "model/FaceTables.h"
#include "model/GuidKey.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class ChannelTable;
class Session;
struct RawChan;
struct SequenceTables;

inline constexpr std::string_view kAssignMouthTitle = "Assign Mouth Positions to Display Faces";
inline constexpr std::string_view kAssignChannelsTitle = "Assign Mouth Position Channels";
inline constexpr std::string_view kUnusableNote = "Blue Cells indicate unuseable Mouth Positions";
inline constexpr std::string_view kRightClickNote = "Right Click on Mouth Positions to Assign Physical Channels";
inline constexpr std::string_view kPhysicalChannelsTitle = "Physical Channels for Mouth Position %s";
inline constexpr std::size_t kMaxControlChoices = 1000;

// A face's column title: "<name> <n>" or "Face <n>" (n from 1).
std::string faceTitle(std::string_view name, std::size_t face);

// What the channel dialog does on opening: a face whose mouth table assigns every class is
// complete, and each of its positions is usable when some class maps to it; other faces are
// marked incomplete and keep their usable flags. Keys of channels no longer there are cleared.
void refreshFaceChannels(Session& session);

// A click on "Faces": an enabled face is disabled; a disabled one is enabled only when both
// channel keys are set and every usable position has a channel. The new state.
bool toggleFaceEnabled(FaceChannels& face);

// The Word (kind 2) or Mouth (kind 3) channels "Select Mouth Channel" lists, by name.
std::vector<const RawChan*> controlChannelChoices(const ChannelTable& channels, std::uint8_t kind);
// Sets the face's Word or Mouth channel; 0 ("Remove Channel") also disables the face.
void setFaceControlChannel(FaceChannels& face, bool word, GuidKey key);

// The channels "Animation Channels" lists: active, not a pixel plane, not a lighting channel,
// not a control channel; in channel-table order.
std::vector<const RawChan*> animationChannelChoices(const ChannelTable& channels);
// A position cell of the channel dialog: "%d Channels" for a usable position with channels.
std::string positionCellText(const MouthPositionChannels& position);

// Copies the ten cells of one face's column into another's (faces 0..19).
void copyFaceColumn(FaceMouthTable& table, std::size_t from, std::size_t to);

} // namespace vxo
