/*
 * Hit-tests, moves, resizes and places effects on grid rows. Each edit bounds itself by lastCellOf
 * and does its record reads and writes inside store.exclusive. It asks the Renderer which effects
 * overlap, to find collisions. Rows in a segment get the change mirrored onto segment members,
 * then the session is marked modified and the changed cells re-rendered. Trigger rows use the
 * fixed kTriggerCells length without reading their record.
 */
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
    // `record` is left untouched on trigger rows, since nothing is read.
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
    // Trigger rows count as control rows too.
    return c.h_SpecialChannel != 0 && c.h_LightingSegment == 0 && c.h_SegmentChannel == 0;
}

std::optional<EffectHit> effectAt(Renderer& renderer, const RawChan& channel, std::uint32_t cell) {
    const auto covering = renderer.effectCovering(channel, cell);
    if (!covering)
        return std::nullopt;
    // The zone is taken from where the cell lies within the covering span.
    return EffectHit{covering->key, covering->first, covering->last,
                     zoneOf(cell, covering->first, covering->last)};
}

std::optional<std::uint32_t> lastCellOf(const Session& session, const RawChan& channel) {
    // For example, a document of 1000 cells, a channel of 800 and a map of 900 give last cell 799.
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
    // A zero key means no effect starts at `from`, so nothing moves.
    const GuidKey key = channel.ChanEffects.at(from);
    const auto last = lastCellOf(session, channel);
    if (key == 0 || to == from || !last)
        return from;
    return store.exclusive([&]() -> std::uint32_t {
        const auto length = coveredLength(store, channel, key);
        // An effect longer than the channel fits nowhere.
        if (!length || *length == 0 || *length - 1 > *last)
            return from;
        // The effect sweeps from where it is to where it is asked to go and stops at the first
        // other effect in its way (any that reaches into the sweep, not only the nearest start).
        const std::uint32_t len = *length;
        std::uint32_t target = to;
        if (to > from) {
            // The latest start that still fits. For example, last cell 99 and length 10 give 90.
            std::uint64_t limit = std::uint64_t{*last} - (len - 1);
            for (const Covering& o : renderer.effectsOverlapping(
                     channel, from, std::min<std::uint64_t>(std::uint64_t{to} + len - 1, *last)))
                if (o.first != from)
                    limit = std::min<std::uint64_t>(limit, o.first >= len ? o.first - len : 0);
            target = static_cast<std::uint32_t>(std::min<std::uint64_t>(to, limit));
            if (target <= from)
                return from;
        } else {
            std::uint64_t limit = 0;
            // Moving left, the effect stops just past the end of any other effect in its path. For
            // example, from 50 to 20 with another effect covering 25..30 gives target 31.
            for (const Covering& o : renderer.effectsOverlapping(channel, to, from + len - 1))
                if (o.first != from)
                    limit = std::max<std::uint64_t>(limit, std::uint64_t{o.last} + 1);
            target = static_cast<std::uint32_t>(std::max<std::uint64_t>(to, limit));
            if (target >= from)
                return from;
        }
        if (channel.h_SegmentChannel != 0)
            mirrorMove(session, channel, from, target);
        channel.ChanEffects.set(from, 0);
        channel.ChanEffects.set(target, key);
        session.flags().modified = true;
        // Only the new place is rendered here. The cells left behind are repainted by
        // endEffectDrag.
        renderer.renderCell(channel, target);
        return target;
    });
}

bool resizeEffect(Session& session, EffectStore& store, Renderer& renderer, RawChan& channel,
                  std::uint32_t start, std::uint32_t to) {
    const GuidKey key = channel.ChanEffects.at(start);
    const auto last = lastCellOf(session, channel);
    // Bad targets and trigger rows are refused before the store is locked.
    if (key == 0 || to < start || !last || to > *last || isTriggerRow(channel))
        return false;
    return store.exclusive([&]() -> bool {
        EffectData e;
        if (store.readEffect(key, e) != kStoreOk || e.E_Length == 0)
            return false;
        std::uint32_t length = to - start + 1;
        if (e.E_Cmd == kPixelPlane || e.E_Cmd == kPixelPlaneAllOff) {
            // An extend of 0 counts as 1. For example, 120 tics with extend 2 allow at most 240
            // cells. A zero file length leaves the requested length alone.
            const std::uint32_t fileLength =
                std::uint32_t{e.E_MaxPixelPlaneTics} * std::max<std::uint16_t>(1, e.E_PixelPlaneExtend);
            if (fileLength > 0)
                length = std::min(length, fileLength);
        }
        if (length == e.E_Length || length > kMaxEffectLength)
            return false;
        // Only growth can collide, so only the newly covered cells, from the old end onward, are
        // checked.
        if (length > e.E_Length)
            for (const Covering& o :
                 renderer.effectsOverlapping(channel, start + e.E_Length, start + length - 1))
                if (o.first != start)
                    return false;
        e.E_Length = static_cast<std::uint16_t>(length);
        // The record is rewritten before mirroring, so a failed write leaves members and the row
        // unchanged.
        if (store.rewriteEffect(e) != kStoreOk)
            return false;
        if (channel.h_SegmentChannel != 0)
            mirrorModify(session, store, channel, start, e);
        session.flags().modified = true;
        renderer.renderCell(channel, start);
        return true;
    });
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
        // Missing channels, inactive channels and control rows are skipped.
        if (!channel || channel->active == 0 || isControlRow(*channel))
            continue;
        const auto last = lastCellOf(session, *channel);
        if (!last || box.firstCell > *last)
            continue;
        // For example, a box over cells 90..120 on a row whose last cell is 99 places a 10-cell
        // effect.
        const std::uint32_t lastCell = std::min(box.lastCell, *last);
        if (!renderer.effectsOverlapping(*channel, box.firstCell, lastCell).empty())
            continue; // placing refuses a row where anything lies under the box
        const auto length =
            static_cast<std::uint16_t>(std::min(lastCell - box.firstCell + 1, kMaxEffectLength));
        const std::uint32_t color = colorFrom == PlaceColor::Chosen ? chosenColor : channel->color;
        const auto effect = newEffect(session, store, kind, *channel, box.firstCell, length, color);
        // The effects already placed stay in place and are returned.
        if (!effect)
            break; // the store has said why; the rows after would fail the same way
        if (channel->h_SegmentChannel != 0)
            mirrorAdd(session, store, *channel, box.firstCell, *effect);
        renderer.renderCell(*channel, box.firstCell);
        placed.push_back({channel->key, box.firstCell, effect->E_Guid});
    }
    // The document is marked modified only when at least one effect was placed.
    if (!placed.empty())
        session.flags().modified = true;
    return placed;
}

} // namespace vxo
