#include "editor/Mirror.h"

#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <mutex>
#include <unordered_set>

namespace vxo {

namespace {

// The active members named in the parent's list, each once, never the parent itself.
template <typename F> void forEachMember(Session& session, const RawChan& parent, F&& f) {
    if (parent.h_SegmentChannel == 0 || !parent.hasMemberList)
        return;
    std::unordered_set<GuidKey> seen{parent.key};
    for (GuidKey k : parent.members.slots()) {
        if (k == 0 || !seen.insert(k).second)
            continue;
        if (RawChan* m = session.channels().findByKey(k); m && m->active)
            f(*m);
    }
}

} // namespace

void mirrorAdd(Session& session, EffectStore& store, const RawChan& parent, std::uint32_t cell,
               const EffectData& record) {
    store.exclusive([&] {
        forEachMember(session, parent, [&](RawChan& m) {
            EffectData copy = record;
            copy.E_Guid = session.newKey();
            if (store.addNewEffect(copy, session.keys()) == kStoreOk)
                m.ChanEffects.set(cell, copy.E_Guid);
        });
    });
}

void mirrorModify(Session& session, EffectStore& store, const RawChan& parent, std::uint32_t cell,
                  const EffectData& record) {
    store.exclusive([&] {
        forEachMember(session, parent, [&](RawChan& m) {
            const GuidKey key = m.ChanEffects.at(cell);
            EffectData existing;
            if (key == 0 || store.readEffect(key, existing) != kStoreOk)
                return;
            EffectData copy = record;
            copy.E_Guid = key;
            store.rewriteEffect(copy);
        });
        session.flags().modified = true;
    });
}

void mirrorMove(Session& session, const RawChan& parent, std::uint32_t fromCell, std::uint32_t toCell) {
    forEachMember(session, parent, [&](RawChan& m) {
        const GuidKey key = m.ChanEffects.at(fromCell);
        if (key == 0)
            return;
        m.ChanEffects.set(fromCell, 0);
        m.ChanEffects.set(toCell, key);
    });
    session.flags().modified = true;
}

void mirrorDelete(Session& session, const RawChan& parent, std::uint32_t cell) {
    forEachMember(session, parent, [&](RawChan& m) { m.ChanEffects.set(cell, 0); });
    session.flags().modified = true;
}

} // namespace vxo
