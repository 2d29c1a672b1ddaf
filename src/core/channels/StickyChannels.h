#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;
struct RawChan;

inline constexpr std::string_view kStickyChannelsTitle = "Manage Sticky Channels - 3 Max";

// "Manage Sticky Channels - 3 Max": every channel with an Order; OK makes the first three
// with a non-zero Order (by Order) the sticky channels.
class StickyChannelsModel {
public:
    struct Row {
        std::string name;
        std::int64_t order = 0; // 0 = not sticky
        GuidKey key = 0;
    };

    explicit StickyChannelsModel(Session& session);

    const std::vector<Row>& rows() const { return m_rows; }
    void setOrder(std::size_t row, std::int64_t order);
    void ok();

private:
    Session& m_session;
    std::vector<Row> m_rows;
};

// The sticky channels that still exist and are active, in their order (at most three).
std::vector<const RawChan*> stickyChannels(const Session& session);

} // namespace vxo
