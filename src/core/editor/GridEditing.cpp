#include "editor/GridEditing.h"

#include "editor/EffectEditor.h"
#include "editor/GridRows.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <algorithm>
#include <mutex>

namespace vxo {

namespace {

// The length an effect covers on its channel; nullopt when its record cannot be read.
std::optional<std::uint32_t> coveredLength(EffectStore& store, const RawChan& channel, GuidKey key,
                                           EffectData* record = nullptr) {
    if (isTriggerRow(channel))
        return kTriggerCells;
    EffectData e;
    if (store.readEffect(key, e) != kStoreOk)
        return std::nullopt;
    if (record)
        *record = e;
    return e.E_Length;
}

} // namespace

bool isTriggerRow(const RawChan& c) {
    return c.h_SpecialChannel == 1 && c.h_LightingSegment == 0 && c.h_SegmentChannel == 0;
}

bool isControlRow(const RawChan& c) {
    return c.h_SpecialChannel != 0 && c.h_LightingSegment == 0 && c.h_SegmentChannel == 0;
}

std::optional<EffectHit> effectAt(Renderer& renderer, const RawChan& channel, std::uint32_t cell) {
    const auto covering = renderer.effectCovering(channel, cell);
    if (!covering)
        return std::nullopt;
    return EffectHit{covering->key, covering->first, covering->last,
                     zoneOf(cell, covering->first, covering->last)};
}

std::optional<std::uint32_t> lastCellOf(const Session& session, const RawChan& channel) {
    const std::uint32_t cells =
        std::min({session.document().numberOfTimeCells(), channel.cellCount, channel.ChanEffects.size()});
    if (cells == 0)
        return std::nullopt;
    return cells - 1;
}

bool dragAllowed(const RawChan& channel, const EffectData& effect, DragMode mode) {
    if (effect.E_SegmentMismatchEffect != 0)
        return false;
    const bool pixelPlaneEffect = effect.E_Cmd == kPixelPlane || effect.E_Cmd == kPixelPlaneAllOff;
    if (pixelPlaneEffect && !isPixelPlane(channel))
        return false;
    return !(isTriggerRow(channel) && mode == DragMode::Resize);
}

std::uint32_t moveEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                         std::uint32_t from, std::uint32_t to) {
    const GuidKey key = channel.ChanEffects.at(from);
    const auto last = lastCellOf(session, channel);
    if (key == 0 || to == from || !last)
        return from;
    std::lock_guard lock(store.mutex());
    const auto length = coveredLength(store, channel, key);
    if (!length || *length == 0 || *length - 1 > *last)
        return from;
    std::uint32_t target = to;
    if (to > from) {
        // Right: up to the next effect's start, and the whole effect inside the channel.
        std::uint32_t limit = *last - (*length - 1);
        if (const auto next = channel.ChanEffects.after(from))
            limit = std::min(limit, next->cell >= *length ? next->cell - *length : 0);
        target = std::min(to, limit);
        if (target <= from)
            return from;
    } else {
        // Left: down to the cell after whatever covers the cells before the effect.
        std::uint32_t limit = 0;
        if (from > 0)
            if (const auto prev = channel.ChanEffects.atOrBefore(from - 1)) {
                const auto prevLength = coveredLength(store, channel, prev->key);
                const std::uint64_t prevEnd = std::uint64_t{prev->cell} + prevLength.value_or(1);
                limit = static_cast<std::uint32_t>(std::min<std::uint64_t>(prevEnd, from));
            }
        target = std::max(to, limit);
        if (target >= from)
            return from;
    }
    if (channel.h_SegmentChannel != 0)
        mirrorMove(session, channel, from, target);
    channel.ChanEffects.set(from, 0);
    channel.ChanEffects.set(target, key);
    session.flags().modified = true;
    renderer.renderCell(channel, target);
    return target;
}

bool resizeEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                  std::uint32_t start, std::uint32_t to) {
    const GuidKey key = channel.ChanEffects.at(start);
    const auto last = lastCellOf(session, channel);
    if (key == 0 || to < start || !last || to > *last || isTriggerRow(channel))
        return false;
    std::lock_guard lock(store.mutex());
    EffectData e;
    if (store.readEffect(key, e) != kStoreOk || e.E_Length == 0)
        return false;
    std::uint32_t length = to - start + 1;
    if (e.E_Cmd == kPixelPlane || e.E_Cmd == kPixelPlaneAllOff) {
        const std::uint32_t fileLength = std::uint32_t{e.E_MaxPixelPlaneTics} * std::max<std::uint16_t>(1, e.E_PixelPlaneExtend);
        if (fileLength > 0)
            length = std::min(length, fileLength);
    }
    if (length == e.E_Length || length > kMaxEffectLength)
        return false;
    if (length > e.E_Length)
        if (const auto next = channel.ChanEffects.after(start); next && next->cell < start + length)
            return false;
    e.E_Length = static_cast<std::uint16_t>(length);
    if (store.rewriteEffect(e) != kStoreOk)
        return false;
    if (channel.h_SegmentChannel != 0)
        mirrorModify(session, store, channel, start, e);
    session.flags().modified = true;
    renderer.renderCell(channel, start);
    return true;
}

void endEffectDrag(Renderer& renderer, RawChan& channel) {
    renderer.renderChannel(channel);
}

std::vector<PlacedEffect> placeEffects(Session& session, EffectStore& store, Renderer& renderer,
                                       const GridRows& rows, const GridBox& box, std::uint16_t kind,
                                       PlaceColor colorFrom, std::uint32_t chosenColor) {
    std::vector<PlacedEffect> placed;
    for (std::size_t row = box.firstRow; row <= box.lastRow && row < rows.rows.size(); ++row) {
        RawChan* channel = session.channels().findByKey(rows.rows[row]);
        if (!channel || channel->active == 0 || isControlRow(*channel))
            continue;
        const auto last = lastCellOf(session, *channel);
        if (!last || box.firstCell > *last)
            continue;
        const std::uint32_t lastCell = std::min(box.lastCell, *last);
        if (renderer.effectCovering(*channel, box.firstCell))
            continue;
        if (const auto next = channel->ChanEffects.after(box.firstCell); next && next->cell <= lastCell)
            continue;
        const auto length = static_cast<std::uint16_t>(std::min(lastCell - box.firstCell + 1, kMaxEffectLength));
        const std::uint32_t color = colorFrom == PlaceColor::Chosen ? chosenColor : channel->color;
        const auto effect = newEffect(session, store, kind, *channel, box.firstCell, length, color);
        if (!effect)
            break; // the store has said why; the rows after would fail the same way
        if (channel->h_SegmentChannel != 0)
            mirrorAdd(session, store, *channel, box.firstCell, *effect);
        renderer.renderCell(*channel, box.firstCell);
        placed.push_back({channel->key, box.firstCell, effect->E_Guid});
    }
    if (!placed.empty())
        session.flags().modified = true;
    return placed;
}

} // namespace vxo
