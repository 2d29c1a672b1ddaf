#pragma once

#include "channels/DisplayGroups.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
struct RawChan;

inline constexpr std::string_view kSelectChannelsTitle = "Select Channels to Work On";
inline constexpr std::string_view kOrderHint = "Use \"Order\" to change the Sequence Order";
inline constexpr std::string_view kGroupNameMissing = "Group Name is Missing";
inline constexpr std::string_view kGroupNameExists = "Group Name Already Exists - Please Change";
inline constexpr std::string_view kSegmentNameMissing = "Segment Name is Missing";
inline constexpr std::string_view kPixelPlaneNameMissing = "PixelPlane Name is Missing";
inline constexpr std::string_view kSegmentMixedColors =
    "A Segment can NOT contain both Single color Channels and RGB Channels";

// Colour of a new segment parent or pixel plane: (100, 200, 100) as 0x00BBGGRR.
inline constexpr std::uint32_t kNewParentColor = 0x0064C864;

// One channel row of a member chooser.
struct PickRow {
    std::string name;
    std::uint16_t universe = 0;
    std::uint16_t channel = 0;
    std::uint32_t color = 0;
    bool work = false;
    std::int64_t order = 0;
    bool rgb = false;
    GuidKey key = 0;
};

// The channel grid shared by the member choosers: rows, Work, Order and the bulk edits.
class ChannelPickModel {
public:
    using Eligible = std::function<bool(const RawChan&)>;

    // Lists the present members checked (in their order), or every eligible channel when
    // there are none to edit.
    ChannelPickModel(const Session& session, Eligible eligible, const std::vector<GuidKey>& members,
                     bool listEveryChannel);

    const std::vector<PickRow>& rows() const { return m_rows; }
    void setWork(std::size_t row, bool on);
    void setOrder(std::size_t row, std::int64_t order);
    void setRowName(std::size_t row, std::string name);

    // "Check" / "UN-Check ".
    void check(const std::vector<std::size_t>& selection, bool on);
    // "Fill Selection with Value".
    void fill(const std::vector<std::size_t>& selection, std::int64_t value);
    // "ReNumber Selection Starting At" with "Increment" or "Decrement".
    void renumber(const std::vector<std::size_t>& selection, std::int64_t start, bool increment);
    // "Modify List": every eligible channel, the present members checked.
    void modifyList();

    // Indexes of the checked rows in Order order (ties keep their row order).
    std::vector<std::size_t> checkedInOrder() const;

private:
    void build(bool everyChannel);

    const Session& m_session;
    Eligible m_eligible;
    std::vector<GuidKey> m_members;
    std::vector<PickRow> m_rows;
};

// "Select Channels to Work On" for a display group, a segment parent or a pixel plane.
class SelectChannelsModel {
public:
    // A new group or parent.
    SelectChannelsModel(Session& session, GroupKind kind);
    // An existing display group (by name) or parent channel (by key).
    static SelectChannelsModel forGroup(Session& session, std::string_view name);
    static SelectChannelsModel forParent(Session& session, GroupKind kind, GuidKey parent);

    GroupKind kind() const { return m_kind; }
    bool isNew() const { return m_new; }
    const std::string& name() const { return m_name; }
    void setName(std::string name) { m_name = std::move(name); }
    // An existing group's or parent's name cannot be changed here.
    bool nameReadOnly() const { return !m_new; }
    ChannelPickModel& grid() { return m_grid; }
    const ChannelPickModel& grid() const { return m_grid; }

    // "Save Changes": checks, then writes. False when a check failed (shown; stay open).
    bool save();
    // The parent channel after saving a segment or pixel plane.
    GuidKey parentKey() const { return m_parent; }

private:
    SelectChannelsModel(Session& session, GroupKind kind, std::string name, GuidKey parent,
                        const std::vector<GuidKey>& members);
    bool saveGroup();
    bool saveParent();

    Session& m_session;
    GroupKind m_kind;
    bool m_new;
    std::string m_name;
    GuidKey m_parent;
    ChannelPickModel m_grid;
};

// Who may be listed: a display group takes any active channel up to control kind 3 (no Eye
// channels); segments, pixel planes and lighting take active ordinary channels.
bool eligibleForGroup(const RawChan& c);
bool eligibleForMembers(const RawChan& c);

} // namespace vxo
