#include "model/RawChan.h"

#include <algorithm>

namespace vxo {

bool MemberList::add(GuidKey key) {
    const auto empty = std::find(m_slots.begin(), m_slots.end(), GuidKey{0});
    if (empty != m_slots.end()) {
        *empty = key;
        return true;
    }
    if (m_slots.size() >= kMaxSlots)
        return false;
    m_slots.push_back(key);
    return true;
}

bool MemberList::setSlot(std::size_t slot, GuidKey key) {
    if (slot >= kMaxSlots)
        return false;
    if (slot >= m_slots.size()) {
        if (key == 0)
            return true;
        m_slots.resize(slot + 1, 0);
    }
    m_slots[slot] = key;
    return true;
}

void MemberList::remove(GuidKey key) {
    std::replace(m_slots.begin(), m_slots.end(), key, GuidKey{0});
}

bool MemberList::contains(GuidKey key) const {
    return key != 0 && std::find(m_slots.begin(), m_slots.end(), key) != m_slots.end();
}

std::size_t MemberList::memberCount() const {
    return static_cast<std::size_t>(
        std::count_if(m_slots.begin(), m_slots.end(), [](GuidKey k) { return k != 0; }));
}

void RawChan::allocateArrays(std::uint32_t cells) {
    cellCount = cells;
    ChanEffects = CellKeys(cells);
    levels.clear();
    colors.clear();
    copyArray = CellKeys();
    hasCopyArray = false;
    hasMemberList = false;
    preview.reset();

    if (h_LightingSegment != 0) {
        levels.assign(cells, 0.0f);
        hasMemberList = h_LightingSegment != 1;
    } else if (h_SegmentChannel != 0) {
        levels.assign(cells, 0.0f);
        hasCopyArray = true;
        hasMemberList = true;
    } else if (h_SpecialChannel != 0) {
        // effects only
    } else {
        levels.assign(cells, 0.0f);
        hasCopyArray = true;
        preview = std::make_unique<PreviewStrokes>();
    }
    if (hasCopyArray)
        copyArray = CellKeys(cells);
    if (!hasMemberList)
        members.clear();
    ensureColorArray();
}

void RawChan::ensureColorArray() {
    if (h_RGB != 0 && colorsAllowed() && colors.size() != cellCount)
        colors.assign(cellCount, 0u);
}

std::size_t RawChan::memoryBytes() const {
    return sizeof(RawChan) + ChanEffects.memoryBytes() + copyArray.memoryBytes() +
           levels.capacity() * sizeof(float) + colors.capacity() * sizeof(std::uint32_t) +
           members.slots().capacity() * sizeof(GuidKey) + (preview ? sizeof(PreviewStrokes) : 0) +
           name.capacity() + h_DimmingCurve.capacity();
}

} // namespace vxo
