#pragma once

#include "model/ChannelTable.h"
#include "model/EffectData.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <optional>
#include <string>

namespace vxo::test {

// The first place where an effect starts inside another effect of the same channel, as
// "channel name: cell", or nullopt when no channel holds one.
inline std::optional<std::string> firstOverlapIn(Session& session, EffectStore& store) {
    ChannelTable& channels = session.channels();
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const RawChan& c = channels[i];
        if (!c.active)
            continue;
        std::optional<std::uint64_t> reached;
        std::optional<std::string> found;
        c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) {
            if (found)
                return;
            if (reached && cell <= *reached)
                found = c.name + ": " + std::to_string(cell);
            EffectData e;
            if (store.readEffect(key, e) == kStoreOk && e.E_Length > 0)
                reached = std::max<std::uint64_t>(reached.value_or(0), std::uint64_t{cell} + e.E_Length - 1);
        });
        if (found)
            return found;
    }
    return std::nullopt;
}

} // namespace vxo::test
