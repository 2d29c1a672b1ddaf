#include "channels/StickyChannels.h"

#include "session/Session.h"

#include <algorithm>

namespace vxo {

StickyChannelsModel::StickyChannelsModel(Session& session) : m_session(session) {
    const auto& sticky = session.tables().sticky;
    const ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (!c.active)
            continue;
        std::int64_t order = 0;
        for (std::size_t s = 0; s < sticky.size(); ++s)
            if (sticky[s] == c.key)
                order = static_cast<std::int64_t>(s) + 1;
        m_rows.push_back({c.name, order, c.key});
    }
}

void StickyChannelsModel::setOrder(std::size_t row, std::int64_t order) {
    if (row < m_rows.size())
        m_rows[row].order = order;
}

void StickyChannelsModel::ok() {
    std::vector<Row> sorted = m_rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Row& a, const Row& b) { return a.order < b.order; });
    auto& sticky = m_session.tables().sticky;
    sticky.fill(0);
    std::size_t n = 0;
    for (const Row& r : sorted)
        if (r.order != 0 && n < sticky.size())
            sticky[n++] = r.key;
    m_session.flags().modified = true;
}

std::vector<const RawChan*> stickyChannels(const Session& session) {
    std::vector<const RawChan*> out;
    for (GuidKey k : session.tables().sticky)
        if (k != 0)
            if (const RawChan* c = session.channels().findByKey(k); c && c->active)
                out.push_back(c);
    return out;
}

} // namespace vxo
