#pragma once

#include "model/GuidKey.h"
#include "editor/GridRows.h"
#include "model/RawChan.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Progress;
class Renderer;
struct RawChan;
class ViewGroup;

inline constexpr std::string_view kNoSelectionMade = "No Selection Made";
inline constexpr std::string_view kNoViewableGroupYet = "You have Not Created a Viewable Group Yet";
inline constexpr std::string_view kSyncErrorGroupName = "Sync Error Finding Work Viewable Group by Name";
inline constexpr std::string_view kSyncErrorFindingChannel =
    "Sync Error Finding Work Viewable Group by Name - Finding Channel";
inline constexpr std::string_view kSyncErrorRemovingGroup = "Sync Error Removing Work Group Name";
inline constexpr std::string_view kChannelDeletedRow =
    "Channel has been Deleted - Please Redefine View Group";
inline constexpr std::string_view kRemovePixelPlaneQuestion =
    "Are Your SURE you wish to Remove a PixelPlane\r\n\r\nALL Nutcracker and Complex Effects associated with "
    "it\r\n\r\nwill also be REMOVED\r\n\r\nContinue?";

inline constexpr std::string_view kChooseGroupTitle = "Select Displayable Work Group";
inline constexpr std::string_view kChooseGroupToUseTitle = "Select Displayable Work Group to Use";
inline constexpr std::string_view kChooseSegmentTitle = "Select Segment Channel";
inline constexpr std::string_view kChoosePixelPlaneTitle = "Select PixelPlane Channel";

// Grey of the effects a segment parent shows where its members disagree (0x00BBGGRR).
inline constexpr std::uint32_t kMismatchColor = 0x00C8C8C8;

// Names compared as the user sees them: without case.
bool equalsNoCase(std::string_view a, std::string_view b);

// What the chooser lists and edits.
enum class GroupKind { DisplayGroup = 0, Segment = 1, PixelPlane = 2 };

// One entry of the chooser: a group name, or a segment parent / pixel plane channel.
struct ChooserEntry {
    std::string name;
    GuidKey key = 0; // the channel, for segments and pixel planes
};

std::vector<ChooserEntry> chooserEntries(const Session& session, GroupKind kind);
ViewGroup* findGroup(Session& session, std::string_view name);


// "Select Displayable Work Group" and its kin: a list, New, Delete, OK and Cancel.
class GroupChooserModel {
public:
    enum class Outcome { Open, Chosen, NewRequested, Cancelled };

    GroupChooserModel(Session& session, GroupKind kind, std::string_view title);

    GroupKind kind() const { return m_kind; }
    const std::string& title() const { return m_title; }
    // New and Delete are hidden when only choosing the group to use.
    bool editable() const { return m_title != kChooseGroupToUseTitle; }
    const std::vector<ChooserEntry>& entries() const { return m_entries; }

    // OK (or a double click) with the chosen entry; no choice shows "No Selection Made".
    Outcome ok(std::optional<std::size_t> selected);
    Outcome requestNew();
    // Delete removes the chosen entry by the rules of its kind and lists again.
    void remove(std::optional<std::size_t> selected, EffectStore& store, GridRows& grid, Progress& progress);

    const std::optional<ChooserEntry>& chosen() const { return m_chosen; }

private:
    Session& m_session;
    GroupKind m_kind;
    std::string m_title;
    std::vector<ChooserEntry> m_entries;
    std::optional<ChooserEntry> m_chosen;
};

// Builds the grid rows of the named group, refreshing the segment parents and pixel planes
// it holds. An empty name does nothing. False after a sync error (shown).
bool activateGroup(Session& session, EffectStore& store, GridRows& grid, std::string_view name);

// A segment parent shows its first active member's effects, with a grey mismatch effect
// over every range where another active member differs; a pixel plane keeps only its
// pixel-plane effects.
void refreshSegment(Session& session, EffectStore& store, RawChan& parent);

// Removes a display group; the active one also empties the grid.
void deleteGroup(Session& session, GridRows& grid, std::string_view name);
// Retires a segment parent: inactive, no longer a segment, out of every group. Members keep
// their effects.
void deleteSegment(Session& session, RawChan& parent);
// Asks first; clears the members' cells under the plane's effects, renders them again and
// retires the plane. False when the user says No.
bool deletePixelPlane(Session& session, EffectStore& store, RawChan& plane, Progress& progress);

// Takes a channel's key out of every display group.
void removeFromGroups(Session& session, GuidKey key);
// Drops from every group the keys of channels that are deleted or unknown; the count dropped.
std::size_t repairGroups(Session& session);

// "Select Display Group To Work On" before the chooser: false, after saying so, when no
// group exists yet.
bool haveGroupToUse(Session& session);
// "Select Display Group To Work On" after the chooser, and "Select Channels and Assign to
// Display Group" after saving (with the name chosen there, empty after New): the active name becomes the
// choice.
void useGroup(Session& session, EffectStore& store, GridRows& grid, std::string_view name);

} // namespace vxo
