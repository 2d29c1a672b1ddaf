#pragma once

#include "channels/SelectChannels.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Progress;

inline constexpr std::string_view kMasterLightingTitle = "Master Lighting Management";
inline constexpr std::string_view kLightingChannelsTitle = "Lighting Channels";
inline constexpr std::string_view kNewLightingName = "New";

// Scales the levels (single colour) or colours (RGB) of the members of every active sub
// lighting channel, then of every ordinary channel under an active master, by the lighting
// level wherever it is 0 or more. The affected channels are rendered from their effects
// first, so applying twice does not compound. Returns the channels under lighting control.
std::unordered_set<GuidKey> applyLighting(Session& session, EffectStore& store, Progress& progress);

// Per channel, the level arrays of the active lighting channels that scale it, in the order
// applyLighting scales by them. Levels are read from the arrays as they are, so the lighting
// channels must be rendered first.
using LightingScales = std::unordered_map<GuidKey, std::vector<const std::vector<float>*>>;
LightingScales lightingScales(Session& session);

// "Master Lighting Management": one row per lighting channel. Nothing reaches the channel
// table before OK; Cancel leaves everything as it was, new rows included.
class MasterLightingModel {
public:
    struct Row {
        bool active = false; // the lighting-active flag
        std::string name;
        std::uint8_t kind = 2; // 1 master, 2 sub lighting
        std::vector<GuidKey> members;
        GuidKey key = 0; // 0 until a new row is created on OK
    };

    explicit MasterLightingModel(Session& session);

    const std::vector<Row>& rows() const { return m_rows; }
    void setActive(std::size_t row, bool on);
    void setName(std::size_t row, std::string name);
    // "Add New Lighting Channel": a sub-lighting row named "New".
    void addNew();

    // "Lighting Channels" for a sub-lighting row: the channel list, members checked. Null
    // for the master, which has no members.
    std::optional<ChannelPickModel> lightingChannels(std::size_t row) const;
    // OK in "Lighting Channels": the checked rows become the members.
    void setMembers(std::size_t row, const ChannelPickModel& picked);

    // OK: writes the rows back (creating new channels), then applies lighting. False when
    // the channel table is full (shown).
    bool ok(EffectStore& store, Progress& progress);

private:
    Session& m_session;
    std::vector<Row> m_rows;
};

} // namespace vxo
