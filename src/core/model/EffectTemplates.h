#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxo {

// One step of a custom effect group; a group is the chain that starts at an element whose
// previous key is 0, and its name is that element's name.
struct TemplateElement {
    std::uint16_t inUse = 1;
    std::string h_Name;
    GuidKey h_Guid = 0;
    std::uint16_t h_Type = 0; // E_Cmd of the step
    float h_StartValue = 0.0f;
    float h_EndValue = 0.0f;
    float h_LevelValue = 0.0f;
    std::uint16_t h_SpecificValue = 0;
    std::uint16_t h_Length = 0;
    std::uint16_t usedMark = 0; // scratch while a chain is laid out; not saved
    GuidKey h_NextGuid = 0;
    GuidKey h_PrevGuid = 0;

    bool operator==(const TemplateElement&) const = default;
};

// Slots of template elements, filled in order and never compacted: a freed slot is only
// marked unused, so the count of slots is also the next free slot.
class TemplateTable {
public:
    static constexpr std::size_t kMaxElements = 1000;

    const std::vector<TemplateElement>& slots() const { return m_slots; }
    TemplateElement& slot(std::size_t i) { return m_slots[i]; }
    // Takes the next free slot; false when all are taken.
    bool append(TemplateElement element) {
        if (m_slots.size() >= kMaxElements)
            return false;
        m_slots.push_back(std::move(element));
        return true;
    }
    std::size_t inUseCount() const {
        std::size_t n = 0;
        for (const auto& e : m_slots)
            n += e.inUse != 0;
        return n;
    }
    void clear() { m_slots.clear(); }

    bool operator==(const TemplateTable&) const = default;

private:
    std::vector<TemplateElement> m_slots;
};

} // namespace vxo
