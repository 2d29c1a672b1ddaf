#pragma once

#include "model/GuidKey.h"

#include <cstddef>
#include <vector>

namespace vxo {

class Session;
struct RawChan;

// The rows of the grid view: the channels the active group gives, in order.
struct GridRows {
    static constexpr std::size_t kMaxRows = 30000;
    static constexpr std::size_t kMinScrollRows = 24;

    std::vector<GuidKey> rows;
    // Members of segment parents are shown as rows too (preview editing, or the toggle).
    bool showMembers = false;

    std::size_t scrollRange() const { return rows.size() > kMinScrollRows ? rows.size() : kMinScrollRows; }
    // The channel of a row; nullptr past the end. A row whose channel was deleted since the
    // group was activated gives the channel, inactive: the grid paints kChannelDeletedRow.
    const RawChan* rowChannel(const Session& session, std::size_t index) const;
};

} // namespace vxo
