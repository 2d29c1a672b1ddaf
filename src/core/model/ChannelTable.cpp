#include "model/ChannelTable.h"

#include "model/MyDocument.h"

#include <algorithm>

namespace vxo {

std::expected<RawChan*, std::string> ChannelTable::add(const ChannelSpec& spec,
                                                       std::uint32_t numberOfTimeCells) {
    if (RawChan* existing = findByKey(spec.key)) {
        existing->controller = spec.controller;
        existing->controllerChannel = spec.controllerChannel;
        existing->name = spec.name;
        existing->color = spec.color;
        existing->active = spec.active;
        existing->h_RGB = spec.rgb;
        existing->ensureColorArray();
        return existing;
    }
    if (m_channels.size() >= kMaxChannels)
        return std::unexpected(std::string(kChannelLimitMessage));
    return &append(spec, numberOfTimeCells);
}

RawChan& ChannelTable::append(const ChannelSpec& spec, std::uint32_t numberOfTimeCells) {
    auto c = std::make_unique<RawChan>();
    c->key = spec.key;
    c->controller = spec.controller;
    c->controllerChannel = spec.controllerChannel;
    c->name = spec.name;
    c->color = spec.color;
    c->active = spec.active;
    c->h_RGB = spec.rgb;
    c->h_SpecialChannel = spec.special;
    c->h_LightingSegment = spec.lightingSegment;
    c->h_SegmentChannel = spec.segment;
    c->displayOrder = static_cast<std::uint32_t>(m_channels.size());
    c->allocateArrays(spec.cellCount != 0 ? spec.cellCount : numberOfTimeCells);
    m_byKey.emplace(spec.key, m_channels.size());
    m_channels.push_back(std::move(c));
    return *m_channels.back();
}

RawChan* ChannelTable::findByKey(GuidKey key) {
    const auto it = m_byKey.find(key);
    return it == m_byKey.end() ? nullptr : m_channels[it->second].get();
}

const RawChan* ChannelTable::findByKey(GuidKey key) const {
    return const_cast<ChannelTable*>(this)->findByKey(key);
}

RawChan* ChannelTable::findByName(std::string_view name) {
    for (auto& c : m_channels)
        if (c->name == name)
            return c.get();
    return nullptr;
}

const RawChan* ChannelTable::findByName(std::string_view name) const {
    return const_cast<ChannelTable*>(this)->findByName(name);
}

RawChan* ChannelTable::nthMember(const RawChan& parent, std::size_t n) {
    if (!parent.hasMemberList || n == 0)
        return nullptr;
    std::size_t found = 0;
    for (GuidKey k : parent.members.slots()) {
        if (k == 0)
            continue;
        if (RawChan* m = findByKey(k); m && ++found == n)
            return m;
    }
    return nullptr;
}

void ChannelTable::clearCells(RawChan& channel, std::uint32_t first, std::uint32_t last) {
    channel.ChanEffects.clearRange(first, last);
    if (channel.h_SegmentChannel == 0)
        return;
    forEachMemberRecursive(channel, [&](RawChan& m) { m.ChanEffects.clearRange(first, last); });
}

void ChannelTable::reserveKeys(KeyGenerator& keys) const {
    GuidKey largest = 0;
    for (const auto& c : m_channels)
        largest = std::max(largest, c->key);
    keys.reserveThrough(largest);
}

RawChan& ChannelTable::ensureMasterLighting(KeyGenerator& keys, std::uint32_t numberOfTimeCells) {
    for (auto& c : m_channels)
        if (c->h_LightingSegment == 1)
            return *c;
    ChannelSpec spec;
    spec.key = keys.next();
    spec.name = std::string(kMasterLightingName);
    spec.color = 0xFFFFFF;
    spec.rgb = 0;
    spec.controller = 0;
    spec.lightingSegment = 1;
    // The master channel must exist even in a full table: lighting rules hang on it.
    return append(spec, numberOfTimeCells);
}

void ChannelTable::rekey(RawChan& channel, GuidKey newKey) {
    const auto it = m_byKey.find(channel.key);
    if (it == m_byKey.end() || m_channels[it->second].get() != &channel)
        return;
    const std::size_t index = it->second;
    m_byKey.erase(it);
    channel.key = newKey;
    m_byKey[newKey] = index;
}

void ChannelTable::clear() {
    m_channels.clear();
    m_byKey.clear();
}

void ChannelTable::truncate(std::size_t first) {
    while (m_channels.size() > first) {
        const auto it = m_byKey.find(m_channels.back()->key);
        if (it != m_byKey.end() && it->second == m_channels.size() - 1)
            m_byKey.erase(it);
        m_channels.pop_back();
    }
}

std::size_t ChannelTable::memoryBytes() const {
    std::size_t total =
        m_channels.capacity() * sizeof(void*) + m_byKey.size() * (sizeof(GuidKey) + 3 * sizeof(void*));
    for (const auto& c : m_channels)
        total += c->memoryBytes();
    return total;
}

std::expected<void, std::string> changeResolution(MyDocument& doc, const ChannelTable& channels,
                                                  std::uint16_t units25ms) {
    if (!channels.empty())
        return std::unexpected(std::string(kResolutionLockedMessage));
    doc.h_Resolution25MsecUnits = MyDocument::normalisedResolution(units25ms);
    // With a song attached the cells must still cover all of it at the new length.
    if (doc.h_SizeOfDataArrayForAudioAndOutput != 0)
        doc.h_SizeOfDataArrayForAudioAndOutput = doc.songLength25ms / doc.resolution() + 1;
    return {};
}

} // namespace vxo
