#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vxo {

// A display group: a name and the keys of its channels in display order.
class ViewGroup {
public:
    static constexpr std::size_t kMaxChannels = 10000;

    std::string name;

    const std::vector<GuidKey>& channels() const { return m_channels; }
    // Appends a key; false for key 0 (it ends a list) or when the group is full.
    bool add(GuidKey key) {
        if (key == 0 || m_channels.size() >= kMaxChannels)
            return false;
        m_channels.push_back(key);
        return true;
    }
    void clearChannels() { m_channels.clear(); }

    bool operator==(const ViewGroup&) const = default;

private:
    std::vector<GuidKey> m_channels;
};

} // namespace vxo
