#pragma once

#include "model/GuidKey.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vxo {

inline constexpr std::size_t kFaces = 20;
inline constexpr std::size_t kMouthPositions = 10;
inline constexpr std::size_t kPhonemeClasses = 10;

// Per face and phoneme class (1..10, at index class - 1) the mouth position 1..10, 0 = none.
struct FaceMouthTable {
    std::array<std::array<std::uint8_t, kPhonemeClasses>, kFaces> cells{};

    static bool validPosition(std::uint32_t p) { return p <= kMouthPositions; }
    bool operator==(const FaceMouthTable&) const = default;
};

// The light channels that form one mouth position of a face.
class MouthPositionChannels {
public:
    static constexpr std::size_t kMaxChannels = 30000; // the channel table's capacity

    std::uint16_t h_MouthVactive = 0; // the position is usable

    // The channel keys; 0 marks a channel that no longer exists.
    const std::vector<GuidKey>& channels() const { return m_channels; }
    std::uint16_t h_MouthPositionHasChannelsAssigned() const {
        return static_cast<std::uint16_t>(m_channels.size());
    }
    // Replaces the list whole; false (nothing changed) when it is too long.
    bool assign(std::vector<GuidKey> keys) {
        if (keys.size() > kMaxChannels)
            return false;
        m_channels = std::move(keys);
        return true;
    }

    bool operator==(const MouthPositionChannels&) const = default;

private:
    std::vector<GuidKey> m_channels;
};

struct FaceChannels {
    std::uint16_t WActive = 0; // the face may be animated
    std::uint16_t MActive = 0; // every phoneme class has a mouth position
    GuidKey h_WordG = 0;
    GuidKey h_MouthG = 0;
    std::array<MouthPositionChannels, kMouthPositions> positions{}; // positions 1..10

    bool isEmpty() const { return *this == FaceChannels{}; }
    bool operator==(const FaceChannels&) const = default;
};

} // namespace vxo
