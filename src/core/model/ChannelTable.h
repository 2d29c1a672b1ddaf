#pragma once

#include "model/GuidKey.h"
#include "model/RawChan.h"

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vxo {

struct MyDocument;

// What Add channel is told about a channel.
struct ChannelSpec {
    GuidKey key = 0;
    std::uint16_t controller = 0;
    std::uint16_t controllerChannel = 0;
    std::string name;
    std::uint32_t color = 0xFFFFFF;
    std::uint8_t active = 1;
    std::uint8_t rgb = 0;
    std::uint8_t special = 0;
    std::uint8_t lightingSegment = 0;
    std::uint8_t segment = 0;
    std::uint32_t cellCount = 0; // 0 = the sequence's NumberOfTimeCells
};

inline constexpr std::string_view kChannelLimitMessage =
    "Error Adding Raw Channel - Max Limit Reached of 30000";
inline constexpr std::string_view kMasterLightingName = "Master Lighting Control";
inline constexpr std::string_view kResolutionLockedMessage =
    "I'm Sorry - Once Channels have been Acquired, the Timing can not be Changed";

// The raw channels of the sequence, in insertion order. Records never move once added, so a
// pointer to one stays good until the table is cleared.
class ChannelTable {
public:
    static constexpr std::size_t kMaxChannels = 30000;

    std::size_t size() const { return m_channels.size(); }
    bool empty() const { return m_channels.empty(); }
    RawChan& operator[](std::size_t i) { return *m_channels[i]; }
    const RawChan& operator[](std::size_t i) const { return *m_channels[i]; }

    // Replaces the identity fields of the channel with that key, or appends a new channel with
    // the arrays of its kind. The error is the message to show when the table is full.
    std::expected<RawChan*, std::string> add(const ChannelSpec& spec, std::uint32_t numberOfTimeCells);

    RawChan* findByKey(GuidKey key);
    const RawChan* findByKey(GuidKey key) const;
    // First channel with exactly this name.
    RawChan* findByName(std::string_view name);
    const RawChan* findByName(std::string_view name) const;
    // The n-th (from 1) member of the channel whose key names a channel in the table.
    RawChan* nthMember(const RawChan& parent, std::size_t n);

    // Empties ChanEffects over [first, last] of the channel and, for a segment channel, of
    // every member reachable from it; each channel is visited once even when lists repeat.
    void clearCells(RawChan& channel, std::uint32_t first, std::uint32_t last);

    // Calls f for the channel's members (and theirs) depth first, each channel once, never
    // the channel itself.
    template <typename F> void forEachMemberRecursive(const RawChan& channel, F&& f);

    // Raises the generator past every key in the table, so a channel added later never takes
    // the key of one that was loaded.
    void reserveKeys(KeyGenerator& keys) const;

    // Makes sure a master lighting channel exists; returns it.
    RawChan& ensureMasterLighting(KeyGenerator& keys, std::uint32_t numberOfTimeCells);

    // Changes a channel's key, keeping the index right.
    void rekey(RawChan& channel, GuidKey newKey);

    void clear();
    // Removes the channels from index first on (those an interrupted import added).
    void truncate(std::size_t first);
    std::size_t memoryBytes() const;

private:
    RawChan& append(const ChannelSpec& spec, std::uint32_t numberOfTimeCells);

    std::vector<std::unique_ptr<RawChan>> m_channels;
    std::unordered_map<GuidKey, std::size_t> m_byKey;
};

// Changes the cell length; refused while any channel exists.
std::expected<void, std::string> changeResolution(MyDocument& doc, const ChannelTable& channels,
                                                  std::uint16_t units25ms);

template <typename F> void ChannelTable::forEachMemberRecursive(const RawChan& channel, F&& f) {
    std::vector<const RawChan*> stack{&channel};
    std::unordered_set<GuidKey> seen{channel.key};
    while (!stack.empty()) {
        const RawChan* c = stack.back();
        stack.pop_back();
        if (!c->hasMemberList)
            continue;
        for (GuidKey k : c->members.slots()) {
            if (k == 0 || !seen.insert(k).second)
                continue;
            if (RawChan* m = findByKey(k)) {
                f(*m);
                stack.push_back(m);
            }
        }
    }
}

} // namespace vxo
