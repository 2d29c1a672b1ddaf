#pragma once

#include "model/CellKeys.h"
#include "model/GuidKey.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxo {

// The keys of a channel's members, in slots; 0 marks an empty slot.
class MemberList {
public:
    static constexpr std::size_t kMaxSlots = 10000;

    const std::vector<GuidKey>& slots() const { return m_slots; }
    // Puts the key in the first empty slot; false when all slots are taken.
    bool add(GuidKey key);
    // Stores a key in a given slot (as read from a file); false past the last slot.
    bool setSlot(std::size_t slot, GuidKey key);
    // Empties the slot(s) holding the key.
    void remove(GuidKey key);
    bool contains(GuidKey key) const;
    std::size_t memberCount() const; // non-empty slots
    void clear() { m_slots.clear(); }

private:
    std::vector<GuidKey> m_slots; // grows up to the highest slot used
};

struct PreviewPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PreviewPoint&) const = default;
};

// The strokes that draw a channel over the preview photograph.
struct PreviewStrokes {
    static constexpr std::size_t kMaxPoints = 24;
    std::array<PreviewPoint, kMaxPoints> h_MoveTo{};
    std::array<PreviewPoint, kMaxPoints> h_LineTo{};
    std::array<std::uint16_t, kMaxPoints> h_PenWidth{};
};

// One physical output channel with its per-cell arrays.
struct RawChan {
    std::uint8_t active = 1;
    std::uint8_t written = 0;
    std::uint32_t displayOrder = 0;
    std::uint8_t pixelPlane = 0;
    GuidKey h_PPGuid = 0;
    GuidKey h_SegGuid = 0;
    std::uint8_t h_SegmentChannel = 0;
    std::uint8_t h_LightingSegment = 0; // 1 marks the master lighting channel
    std::uint8_t h_SpecialChannel = 0;
    std::uint8_t h_LightingSegmentActive = 0;
    bool lightingControlled = false; // levels last scaled by a lighting channel (not saved)
    std::uint8_t h_GRB = 0;
    std::int16_t h_PixelPlaneSubPixelOrder = 0;
    std::uint16_t controller = 0;
    std::uint16_t controllerChannel = 0;
    std::uint16_t layoutOrder = 0;
    std::string name;
    GuidKey key = 0;
    std::uint32_t color = 0xFFFFFF;
    std::string h_DimmingCurve;
    std::uint8_t h_MultipleDmxGroup = 0;
    std::uint32_t cellCount = 0; // SizeofArrays
    std::uint8_t h_RGB = 0;
    std::uint8_t h_WhichPreviewBitMapFile = 100; // 100 = none
    std::uint8_t h_PreviewDisplayNumber = 0;
    std::uint16_t h_NumPreviewPoints = 0;

    // Per-cell arrays; which of them a channel has depends on its kind.
    CellKeys ChanEffects;              // effect key at each effect's first cell
    std::vector<float> levels;         // rendered level in percent
    std::vector<std::uint32_t> colors; // 0x00BBGGRR, RGB channels only
    CellKeys copyArray;                // snapshot of ChanEffects for copy and paste
    bool hasCopyArray = false;
    bool hasMemberList = false;
    MemberList members;
    std::unique_ptr<PreviewStrokes> preview; // only on ordinary channels

    // Kinds, first that applies: lighting segment, segment, special, ordinary.
    bool isSpecialOnly() const {
        return h_LightingSegment == 0 && h_SegmentChannel == 0 && h_SpecialChannel != 0;
    }
    bool colorsAllowed() const {
        return h_LightingSegment == 0 && (h_SegmentChannel != 0 || h_SpecialChannel == 0);
    }

    // Gives the channel the arrays of its kind, zeroed, with the given number of cells.
    void allocateArrays(std::uint32_t cells);
    // Adds a zeroed colour array when the channel is RGB and its kind allows one.
    void ensureColorArray();
    std::size_t memoryBytes() const;
};

// The kinds of channel the editing and group rules tell apart.
inline bool isSegmentParent(const RawChan& c) {
    return c.h_SegmentChannel != 0 && c.pixelPlane == 0;
}
inline bool isPixelPlane(const RawChan& c) {
    return c.pixelPlane != 0;
}
// Not a pixel plane, segment parent, control or lighting channel.
inline bool isOrdinary(const RawChan& c) {
    return c.pixelPlane == 0 && c.h_SegmentChannel == 0 && c.h_SpecialChannel == 0 && c.h_LightingSegment == 0;
}

} // namespace vxo
