/*
 * Places beat marks on a chosen channel while a song plays. beatTrackChannel resolves the
 * document's beat-track key to a channel that passes beatTrackEligible. placeBeatMark runs its
 * coverage check and the insert inside the effect store's exclusive section, so no other effect
 * can slip in between them.
 */
#include "editor/BeatMarks.h"

#include "audio/Waveform.h"
#include "editor/GridEditing.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <algorithm>
#include <mutex>

namespace vxo {

RawChan* beatTrackChannel(Session& session) {
    const GuidKey key = session.document().h_BeatTrackGuid;
    // A zero key means no beat track is set, and no lookup is made.
    RawChan* c = key != 0 ? session.channels().findByKey(key) : nullptr;
    return c && beatTrackEligible(*c) ? c : nullptr;
}

std::optional<GuidKey> placeBeatMark(Session& session, EffectStore& store, Renderer& renderer,
                                     std::uint32_t cell) {
    RawChan* c = beatTrackChannel(session);
    const auto last = c ? lastCellOf(session, *c) : std::nullopt;
    if (!last || cell > *last)
        return std::nullopt;
    // Clamped to the last cell: with kBeatMarkCells 2 and a last cell of 500, a mark at 499 covers
    // 499 to 500, and one at 500 covers only 500.
    const std::uint32_t end = std::min(cell + kBeatMarkCells - 1, *last);
    // Any cell already reached by an effect refuses the mark before a key or effect is created.
    return store.exclusive([&]() -> std::optional<GuidKey> {
        for (std::uint32_t x = cell; x <= end; ++x)
            if (renderer.effectCovering(*c, x))
                return std::nullopt;
        EffectData e = session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Length = static_cast<std::uint16_t>(end - cell + 1);
        e.E_LevelValue = 100.0f;
        e.E_EndValue = 0.0f;
        if (store.addNewEffect(e, session.keys()) != kStoreOk)
            return std::nullopt;
        c->ChanEffects.set(cell, e.E_Guid);
        writeLevels(c->levels, e, cell, end + 1);
        session.flags().modified = true;
        return e.E_Guid;
    });
}

} // namespace vxo
