/*
 * Editing commands over a box of grid rows: copy and paste, mirroring, deleting, colouring, colour
 * chases, clipping and filling, and moving effects in time. Rows are reached through the row-key
 * list via row(), and a row's effects are its ChanEffects map from start cell to record key, with
 * the records read from and written to the EffectStore. Most commands check the box, read each
 * record, change the start map or the record, repeat the change on segment members when the row
 * has h_SegmentChannel set, render the cells again and mark the session modified. Copy leaves its
 * state in m_copyBox, m_copyCells, m_copyRows and each row's copyArray, and paste reads that state
 * back; both paste paths meet in pasteRows.
 */
#include "editor/EffectCommands.h"

#include "editor/EffectEditor.h"
#include "editor/Mirror.h"
#include "editor/Renderer.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Progress.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace vxo {

namespace {

// A segment row on the base plane. The mirror commands and mirrorChecks skip such rows.
bool parentRow(const RawChan& c) {
    return c.h_SegmentChannel != 0 && c.pixelPlane == 0;
}

} // namespace

// Rows that hold only special data. Copy, paste and the delete commands pass over them.
bool isControlChannel(const RawChan& c) {
    return c.isSpecialOnly();
}

// The rows most box commands edit: base plane only, and not a control row.
bool boxEligible(const RawChan& c) {
    return c.pixelPlane == 0 && !isControlChannel(c);
}

// Colour, fill and chase commands act only on rows with the RGB flag set and a non-empty colour
// list.
bool isRgbRow(const RawChan& c) {
    return c.h_RGB != 0 && !c.colors.empty();
}

// Segment mismatch placeholders and special effects. A paste may not cover them, and group
// actions, shifts and Remove All leave them in place.
bool isProtected(const EffectData& e) {
    return e.E_SegmentMismatchEffect != 0 || e.E_SpecialEffect != 0;
}

// Blends the low three bytes of the two colours linearly, byte by byte, at position along span.
// Example: a start byte of 0, an end byte of 200, span 4 and position 1 give a slope of 50 and a
// byte of 50. The top byte of the result is always 0.
std::uint32_t chaseColor(std::uint32_t startColor, std::uint32_t endColor, double position, double span) {
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const double a = static_cast<double>((startColor >> shift) & 0xFF);
        const double b = static_cast<double>((endColor >> shift) & 0xFF);
        // A box one cell wide (or one row high) has no slope: the start colour holds.
        const double slope = span > 0 ? (b - a) / span : 0.0;
        // The value is truncated toward zero, and the clamp keeps a position outside 0..span
        // inside a byte.
        const double v = std::trunc(a + slope * position);
        out |= static_cast<std::uint32_t>(std::clamp(v, 0.0, 255.0)) << shift;
    }
    return out;
}

EffectCommands::EffectCommands(Session& session, EffectStore& store, Renderer& renderer,
                               const std::vector<GuidKey>& rows)
    : m_session(session), m_store(store), m_renderer(renderer), m_rows(rows) {}

// An index past the row list, a key with no channel, or an inactive channel all give nullptr, so
// each caller skips that row.
RawChan* EffectCommands::row(std::uint32_t index) const {
    if (index >= m_rows.size())
        return nullptr;
    RawChan* c = m_session.channels().findByKey(m_rows[index]);
    return c && c->active ? c : nullptr;
}

// The loop also stops at the end of the row list, so a box reaching past it yields only the rows
// that exist.
std::vector<RawChan*> EffectCommands::boxChannels(const SelectionBox& box) const {
    std::vector<RawChan*> out;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow && r < m_rows.size(); ++r)
        if (RawChan* c = row(r))
            out.push_back(c);
    return out;
}

// Refuses a reversed box, rows past the list and cells past the sequence, and shows kBoxOutside
// for each of these.
bool EffectCommands::checkBox(const SelectionBox& box) const {
    if (box.firstRow > box.lastRow || box.firstCell > box.lastCell || box.lastRow >= m_rows.size() ||
        box.lastCell >= m_session.document().numberOfTimeCells()) {
        m_session.prompts().message(kBoxOutside);
        return false;
    }
    return true;
}

// A channel may hold fewer cells than the sequence, so edits are bounded by whichever count is
// smaller.
std::uint32_t EffectCommands::cellLimit(const RawChan& c) const {
    return std::min(c.cellCount, m_session.document().numberOfTimeCells());
}

// A key of 0 marks an empty cell and is never looked up. A failed store read also counts as no
// record.
bool EffectCommands::read(GuidKey key, EffectData& out) {
    return key != 0 && m_store.readEffect(key, out) == kStoreOk;
}

// Adds a new record at the cell and sets the start entry, mirrors it and renders the cell. It
// fails without writing when the cell is past the channel or the store refuses the record.
bool EffectCommands::addAt(RawChan& c, std::uint32_t cell, EffectData e) {
    if (cell >= cellLimit(c))
        return false;
    // The record never reaches past the channel's last cell.
    e.E_Length = static_cast<std::uint16_t>(std::min<std::uint32_t>(e.E_Length, cellLimit(c) - cell));
    // Each added record gets a fresh key, so a pasted effect never shares a record with its
    // source.
    e.E_Guid = m_session.newKey();
    if (m_store.addNewEffect(e, m_session.keys()) != kStoreOk)
        return false;
    c.ChanEffects.set(cell, e.E_Guid);
    if (c.h_SegmentChannel != 0)
        mirrorAdd(m_session, m_store, c, cell, e);
    m_renderer.renderCell(c, cell);
    m_session.flags().modified = true;
    return true;
}

// Rewrites the record in place. The start cell stays the same.
void EffectCommands::rewriteAt(RawChan& c, std::uint32_t cell, const EffectData& e) {
    m_store.rewriteEffect(e);
    if (c.h_SegmentChannel != 0)
        mirrorModify(m_session, m_store, c, cell, e);
    m_renderer.renderCell(c, cell);
    m_session.flags().modified = true;
}

// Moves the start entry and rewrites the record. Only the mirror is updated; the callers render
// the channel themselves.
void EffectCommands::moveTo(RawChan& c, std::uint32_t from, std::uint32_t to, const EffectData& e) {
    if (from != to) {
        c.ChanEffects.set(from, 0);
        c.ChanEffects.set(to, e.E_Guid);
        if (c.h_SegmentChannel != 0)
            mirrorMove(m_session, c, from, to);
    }
    m_store.rewriteEffect(e);
    if (c.h_SegmentChannel != 0)
        mirrorModify(m_session, m_store, c, to, e);
    m_session.flags().modified = true;
}

// The starts lying in [first, last], in cell order, taken from the start map. The map is stepped
// with after() from first − 1. Cell 0 has no cell before it, so a start there is looked up
// directly.
std::vector<std::pair<std::uint32_t, GuidKey>> EffectCommands::startsIn(const RawChan& c, std::uint32_t first,
                                                                        std::uint32_t last) const {
    std::vector<std::pair<std::uint32_t, GuidKey>> out;
    std::optional<CellKeys::Entry> e =
        first == 0
            ? (c.ChanEffects.at(0) ? std::optional<CellKeys::Entry>(CellKeys::Entry{0, c.ChanEffects.at(0)})
                                   : c.ChanEffects.after(0))
            : c.ChanEffects.after(first - 1);
    for (; e && e->cell <= last; e = c.ChanEffects.after(e->cell))
        out.emplace_back(e->cell, e->key);
    return out;
}

// True when nothing overlaps [first, last] except an effect starting at self. With nullopt, any
// overlap at all fails the check.
bool EffectCommands::freeOf(RawChan& c, std::uint32_t first, std::uint32_t last,
                            std::optional<std::uint32_t> self) {
    for (const Covering& o : m_renderer.effectsOverlapping(c, first, last))
        if (o.first != self)
            return false;
    return true;
}

// ---- copy and paste ---------------------------------------------------------------------

bool EffectCommands::copy(const SelectionBox& box) {
    // Snapshots each copied row's whole start map into its copyArray, and stores the row keys by
    // their offset from firstRow. Rows that are missing or skipped keep a key of 0. Control rows
    // are left out with a message, but the copy of the other rows still succeeds.
    if (!checkBox(box))
        return false;
    m_copyBox = box;
    // The cell range is kept apart from the box so that paste still has it after the mark is
    // reset.
    m_copyCells = {box.firstCell, box.lastCell};
    m_copyRows.assign(box.rows(), 0);
    bool special = false;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c)
            continue;
        if (isControlChannel(*c)) {
            special = true;
            continue;
        }
        c->copyArray = c->ChanEffects;
        c->hasCopyArray = true;
        m_copyRows[r - box.firstRow] = c->key;
    }
    if (special) {
        m_session.prompts().message(kSpecialNotCopied);
        m_copyBox.reset(); // the mark goes; the other rows stay copied
    }
    return true;
}

// The rows of the box plus every mouth channel of every face, since deleting a mouth effect also
// clears mouth channels.
std::vector<RawChan*> EffectCommands::deleteChannels(const SelectionBox& box) const {
    std::vector<RawChan*> out = boxChannels(box);
    for (const auto& face : m_session.tables().mouthChannels)
        for (const auto& position : face.positions)
            for (GuidKey k : position.channels())
                if (RawChan* m = k ? m_session.channels().findByKey(k) : nullptr)
                    out.push_back(m);
    return out;
}

// The rows a paste at targetRow writes to. Missing or inactive rows are left out.
std::vector<RawChan*> EffectCommands::pasteChannels(std::uint32_t targetRow) const {
    std::vector<RawChan*> out;
    for (std::size_t k = 0; k < m_copyRows.size(); ++k)
        if (RawChan* c = row(static_cast<std::uint32_t>(targetRow + k)))
            out.push_back(c);
    return out;
}

bool EffectCommands::paste(std::uint32_t targetRow, std::uint32_t targetCell) {
    if (m_copyRows.empty()) {
        m_session.prompts().message(kNothingCopied);
        return false;
    }
    // The copy cells come from the copy box even when its mark was removed.
    const std::uint32_t c0 = m_copyCells.first;
    const std::uint32_t c1 = m_copyCells.second;
    // Computed in 64 bits so a large targetRow cannot wrap. Example: 3 copied rows at row 8 of 10
    // reach row 10, which is past the list, so the paste is refused.
    if (std::uint64_t{targetRow} + m_copyRows.size() - 1 >= m_rows.size()) {
        m_session.prompts().message(kPasteOffBottom);
        return false;
    }
    std::vector<PasteJob> jobs;
    for (std::size_t k = 0; k < m_copyRows.size(); ++k) {
        // The row's copyArray snapshot is pasted, not its current effects, so edits made after the
        // copy do not change what is pasted.
        RawChan* source = m_copyRows[k] ? m_session.channels().findByKey(m_copyRows[k]) : nullptr;
        RawChan* target = row(static_cast<std::uint32_t>(targetRow + k));
        if (!source || !target || !source->hasCopyArray || isControlChannel(*source) ||
            isControlChannel(*target))
            continue;
        jobs.push_back({source, source->copyArray, target});
    }
    return pasteRows(jobs, c0, c1, targetCell);
}

// Maps each source start in [c0, c1] to targetCell + (cell − c0) and clips the item to the target
// channel. An unreadable record sets missing and ends the list; the items before it are still
// returned. Example: c0 = 10, a start at 12 of length 5, targetCell 40 and a limit of 44 give the
// item 42..43.
std::vector<EffectCommands::PasteItem> EffectCommands::pasteItems(const PasteJob& j, std::uint32_t c0,
                                                                  std::uint32_t c1, std::uint32_t targetCell,
                                                                  bool& missing) {
    std::vector<PasteItem> out;
    missing = false;
    const std::uint32_t limit = cellLimit(*j.target);
    std::vector<std::pair<std::uint32_t, GuidKey>> src;
    j.keys.forEach([&](std::uint32_t cell, GuidKey key) {
        if (cell >= c0 && cell <= c1)
            src.emplace_back(cell, key);
    });
    EffectData e;
    for (const auto& [cell, key] : src) {
        if (!read(key, e)) {
            missing = true;
            break;
        }
        // A segment mismatch placeholder stands for members that disagree: it is no light of
        // its own, so it is not pasted.
        if (e.E_SegmentMismatchEffect != 0) {
            ++m_report.placeholdersSkipped;
            continue;
        }
        // Pixel-plane commands from a pixel-plane source row are not pasted.
        if (j.source->pixelPlane != 0 && e.E_Cmd == kPixelPlane)
            continue;
        const std::uint64_t at = std::uint64_t{targetCell} + (cell - c0);
        if (at >= limit)
            continue; // past the target channel's end
        const auto start = static_cast<std::uint32_t>(at);
        const auto last = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(at + std::max<std::uint16_t>(e.E_Length, 1) - 1, limit - 1));
        out.push_back({start, last, e});
    }
    return out;
}

// Works in three phases: read every item of every job, refuse the whole paste if any item would
// cover a protected effect, then clear under each item and add it. The report counts what was
// replaced, cut and skipped.
bool EffectCommands::pasteRows(const std::vector<PasteJob>& jobs, std::uint32_t c0, std::uint32_t c1,
                               std::uint32_t targetCell) {
    m_report = {};
    // Every source record is read before anything is written: a cut on one target row must
    // not change what a later row pastes from it.
    std::vector<std::vector<PasteItem>> items(jobs.size());
    std::vector<char> missing(jobs.size(), 0);
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        bool gone = false;
        items[k] = pasteItems(jobs[k], c0, c1, targetCell, gone);
        missing[k] = gone;
    }
    // A paste that would cover a protected effect of a target row changes nothing.
    for (std::size_t k = 0; k < jobs.size(); ++k)
        for (const PasteItem& item : items[k])
            for (const Covering& o : m_renderer.effectsOverlapping(*jobs[k].target, item.start, item.last)) {
                EffectData t;
                if (read(o.key, t) && isProtected(t)) {
                    m_session.prompts().message(kPasteOverProtected);
                    m_report = {};
                    return false;
                }
            }
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        const PasteJob& j = jobs[k];
        RawChan& target = *j.target;
        bool dirty = false;
        for (const PasteItem& item : items[k]) {
            const EffectData& e = item.record;
            // Only the listed fields are taken from the source record; the rest of the new record
            // comes from the session's new-effect values.
            EffectData n = m_session.newEffect();
            n.E_Cmd = e.E_Cmd;
            n.E_Length = e.E_Length;
            n.E_StartValue = e.E_StartValue;
            n.E_EndValue = e.E_EndValue;
            n.E_LevelValue = e.E_LevelValue;
            n.E_SpecificValue = e.E_SpecificValue;
            n.E_Period = e.E_Period;
            n.E_Name = e.E_Name;
            n.E_OCcolorStart = e.E_OCcolorStart;
            n.E_OCcolorEnd = e.E_OCcolorEnd;
            n.E_TotalRgbTime = e.E_TotalRgbTime;
            n.E_RGBcolor = e.E_RGBcolor;
            // An RGB source effect without its own colour takes its source channel's colour, so it
            // keeps that colour on a target row of another colour.
            if (j.source->h_RGB != 0 && n.E_RGBcolor == 0)
                n.E_RGBcolor = j.source->color;
            // The paste replaces what lies under it: effects starting there go, and an effect
            // begun before it is cut to end where the paste begins.
            dirty = clearUnder(target, item.start, item.last) || dirty;
            // addAt clips the length to the target channel again. A refused add is passed over.
            addAt(target, item.start, n);
        }
        // The cells the removed and shortened effects gave up hold no levels of theirs.
        if (dirty)
            m_renderer.renderWhole(std::span<RawChan* const>(&j.target, 1));
        // The missing-record message is shown once for each affected row, after that row's items
        // are placed.
        if (missing[k])
            m_session.prompts().message(kPasteGuidNotFound);
    }
    m_session.flags().modified = true;
    return true;
}

// Starts inside [first, last] lose only their start entry. An effect that began earlier is cut to
// end at first − 1, even if it ran past last. Example: an effect at 5 of length 10 with a paste at
// 8 becomes length 3, covering 5..7.
bool EffectCommands::clearUnder(RawChan& c, std::uint32_t first, std::uint32_t last) {
    bool changed = false;
    EffectData e;
    for (const Covering& o : m_renderer.effectsOverlapping(c, first, last)) {
        if (o.first >= first) {
            if (c.h_SegmentChannel != 0)
                mirrorDelete(m_session, c, o.first);
            c.ChanEffects.set(o.first, 0);
            ++m_report.replaced;
            changed = true;
        } else if (read(o.key, e)) {
            e.E_Length = static_cast<std::uint16_t>(first - o.first);
            m_store.rewriteEffect(e);
            if (c.h_SegmentChannel != 0)
                mirrorModify(m_session, m_store, c, o.first, e);
            ++m_report.cut;
            changed = true;
        }
    }
    return changed;
}

// Pastes whole rows firstSource..lastSource onto rows from targetRow, over every cell of the
// sequence, starting at cell 0. The source bounds may be given in either order.
bool EffectCommands::pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource,
                                        std::uint32_t targetRow) {
    if (firstSource > lastSource)
        std::swap(firstSource, lastSource);
    if (lastSource >= m_rows.size() || targetRow >= m_rows.size()) {
        m_session.prompts().message(kBoxOutside);
        return false;
    }
    const std::uint32_t cells = m_session.document().numberOfTimeCells();
    if (cells == 0)
        return false;
    // The sources are taken as they are before anything is written: a target range that
    // overlaps the source range still receives the original rows.
    std::vector<PasteJob> jobs;
    for (std::uint32_t s = firstSource; s <= lastSource; ++s) {
        // Source rows whose target would fall past the row list end the job list.
        const std::uint64_t t = std::uint64_t{targetRow} + (s - firstSource);
        if (t >= m_rows.size())
            break;
        RawChan* source = row(s);
        RawChan* target = row(static_cast<std::uint32_t>(t));
        if (!source || !target || !boxEligible(*source) || !boxEligible(*target))
            continue;
        // Only rows that are eligible on both sides are pasted. With no such pair, nothing is
        // done.
        jobs.push_back({source, source->ChanEffects, target});
    }
    if (jobs.empty())
        return false;
    return pasteRows(jobs, 0, cells - 1, 0);
}

// The target rows of a whole-channel paste, without the eligibility filter that pasteWholeChannels
// applies.
std::vector<RawChan*> EffectCommands::wholeChannelTargets(std::uint32_t firstSource, std::uint32_t lastSource,
                                                          std::uint32_t targetRow) const {
    if (firstSource > lastSource)
        std::swap(firstSource, lastSource);
    std::vector<RawChan*> out;
    for (std::uint64_t t = targetRow; t <= std::uint64_t{targetRow} + (lastSource - firstSource); ++t)
        if (t < m_rows.size())
            if (RawChan* c = row(static_cast<std::uint32_t>(t)))
                out.push_back(c);
    return out;
}

// Clears every start on the row except protected and pixel-plane effects, and returns how many
// were cleared. Rows that are not eligible give 0.
int EffectCommands::removeAllEffects(std::uint32_t rowIndex) {
    RawChan* c = row(rowIndex);
    if (!c || !boxEligible(*c))
        return 0;
    std::vector<std::pair<std::uint32_t, GuidKey>> victims;
    // The starts are collected first because the loop then changes the same map.
    c->ChanEffects.forEach([&](std::uint32_t cell, GuidKey key) { victims.emplace_back(cell, key); });
    int removed = 0;
    EffectData e;
    for (const auto& [cell, key] : victims) {
        // A start whose record is gone is cleared as the next render would.
        if (read(key, e) && (isProtected(e) || e.E_Cmd == kPixelPlane))
            continue;
        if (c->h_SegmentChannel != 0)
            mirrorDelete(m_session, *c, cell);
        c->ChanEffects.set(cell, 0);
        ++removed;
    }
    if (removed > 0) {
        m_renderer.renderChannel(*c);
        m_session.flags().modified = true;
    }
    return removed;
}

// ---- mirrors ----------------------------------------------------------------------------

bool EffectCommands::mirrorChecks(const SelectionBox& box, std::string_view notFound) {
    // Makes sure every effect touching the box lies wholly inside it. A row is refused when an
    // effect begins before firstCell and runs into it, when a start in the box runs past lastCell,
    // or when a record cannot be read. Parent and ineligible rows are not checked.
    EffectData e;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || parentRow(*c))
            continue;
        if (c->ChanEffects.at(box.firstCell) == 0) {
            if (auto cov = m_renderer.effectCovering(*c, box.firstCell); cov && cov->first < box.firstCell) {
                m_session.prompts().message(kMirrorNoStart);
                return false;
            }
        }
        for (const auto& [cell, key] : startsIn(*c, box.firstCell, box.lastCell)) {
            if (!read(key, e)) {
                m_session.prompts().message(notFound);
                return false;
            }
            if (std::uint64_t{cell} + std::max<std::uint16_t>(e.E_Length, 1) - 1 > box.lastCell) {
                m_session.prompts().message(kMirrorNotComplete);
                return false;
            }
        }
    }
    return true;
}

// Reverses the row order inside the box: row firstRow + k takes the starts of row lastRow − k.
// Example: for rows 4..7, row 4 gets row 7's starts and row 5 gets row 6's. Keys are moved between
// rows; no records are copied.
bool EffectCommands::mirrorVertical(const SelectionBox& box) {
    if (!checkBox(box) || !mirrorChecks(box, kMirrorVertNotFound))
        return false;
    auto mirrored = [](const RawChan* c) {
        return c && boxEligible(*c) && !parentRow(*c);
    };
    // Every source is snapshotted before any row is written, so each pair exchanges original
    // starts.
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r)
        if (RawChan* c = row(r); mirrored(c)) {
            c->copyArray = c->ChanEffects;
            c->hasCopyArray = true;
        }
    // The copy buffers now hold this snapshot, so any earlier copy is dropped and cannot be pasted
    // from them.
    m_copyBox.reset();
    m_copyRows.clear();
    for (std::uint32_t k = 0; k < box.rows(); ++k) {
        RawChan* target = row(box.firstRow + k);
        RawChan* source = row(box.lastRow - k);
        // A row facing a row that is not mirrored keeps its cells: that row's copy buffer
        // would be stale.
        if (!mirrored(target) || !mirrored(source))
            continue;
        target->ChanEffects.clearRange(box.firstCell, box.lastCell);
        source->copyArray.forEach([&](std::uint32_t cell, GuidKey key) {
            if (cell >= box.firstCell && cell <= box.lastCell && cell < cellLimit(*target))
                target->ChanEffects.set(cell, key);
        });
        // Levels are zeroed before rendering, so cells the row gave up show nothing.
        std::fill(target->levels.begin(), target->levels.end(), 0.0f);
        m_renderer.renderChannel(*target);
    }
    m_session.flags().modified = true;
    return true;
}

// Reflects each effect within the cell range: its last cell lands where its start mirrors.
// Example: for box 10..19, an effect at 12..14 moves to 15..17.
bool EffectCommands::mirrorHorizontal(const SelectionBox& box) {
    if (!checkBox(box) || !mirrorChecks(box, kMirrorHorzNotFound))
        return false;
    EffectData e;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || parentRow(*c))
            continue;
        c->copyArray = c->ChanEffects;
        c->hasCopyArray = true;
        const auto starts = startsIn(*c, box.firstCell, box.lastCell);
        c->ChanEffects.clearRange(box.firstCell, box.lastCell);
        for (const auto& [cell, key] : starts) {
            if (!read(key, e))
                continue;
            const std::uint32_t length = std::max<std::uint16_t>(e.E_Length, 1);
            // The mirrored start is firstCell + lastCell − (the effect's last cell), which works
            // because mirrorChecks has kept every effect inside the box.
            const std::uint32_t to = box.firstCell + box.lastCell - (cell + length - 1);
            // A ramp runs the other way once reflected, so up and down are swapped and so are the
            // start and end values.
            if (e.E_Cmd == kRampUp || e.E_Cmd == kRampDown) {
                e.E_Cmd = e.E_Cmd == kRampUp ? kRampDown : kRampUp;
                std::swap(e.E_StartValue, e.E_EndValue);
            }
            c->ChanEffects.set(to, key);
            m_store.rewriteEffect(e);
        }
        m_renderer.renderChannel(*c);
    }
    m_copyBox.reset();
    m_copyRows.clear();
    m_session.flags().modified = true;
    return true;
}

// ---- deleting ---------------------------------------------------------------------------

void EffectCommands::deleteEffect(RawChan& c, std::uint32_t start, const EffectData& e,
                                  std::vector<RawChan*>& touched) {
    // Segment mismatch placeholders and pixel-plane effects on a base row are left alone. Only
    // start entries are cleared, and each row changed is added to touched for the caller to
    // render.
    if (e.E_SegmentMismatchEffect != 0)
        return;
    if (e.E_Cmd == kPixelPlane && c.pixelPlane == 0)
        return;
    if (e.E_SpecialEffect == 2) {
        // A mouth effect also clears the same cell of its face's mouth channels.
        const std::size_t face = e.E_AnimationFace;
        if (face < m_session.tables().mouthChannels.size())
            for (const auto& position : m_session.tables().mouthChannels[face].positions)
                for (GuidKey k : position.channels())
                    if (RawChan* m = m_session.channels().findByKey(k); k != 0 && m) {
                        m->ChanEffects.set(start, 0);
                        touched.push_back(m);
                    }
    }
    if (c.h_SegmentChannel != 0)
        mirrorDelete(m_session, c, start);
    c.ChanEffects.set(start, 0);
    touched.push_back(&c);
    m_session.flags().modified = true;
}

// Deletes whole every effect that overlaps the box even in part, including those that begin before
// it. Progress advances once per row.
void EffectCommands::deleteBox(const SelectionBox& box, Progress& progress) {
    if (!checkBox(box))
        return;
    progress.begin("Channel Count", box.rows());
    EffectData e;
    std::vector<RawChan*> touched;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        progress.step(r - box.firstRow);
        RawChan* c = row(r);
        if (!c || isControlChannel(*c))
            continue;
        for (const Covering& victim : m_renderer.effectsOverlapping(*c, box.firstCell, box.lastCell))
            if (read(victim.key, e))
                deleteEffect(*c, victim.first, e, touched);
    }
    // The rows are rendered again, so no levels of the deleted effects stay behind.
    m_renderer.renderWhole(touched);
    progress.end();
}

// Deletes the effect covering the cell. On a control row with h_SpecialChannel 1 the start is
// cleared without reading a record.
bool EffectCommands::deleteOne(std::uint32_t rowIndex, std::uint32_t cell) {
    RawChan* c = row(rowIndex);
    if (!c)
        return false;
    const auto cov = m_renderer.effectCovering(*c, cell);
    if (!cov)
        return false;
    if (isControlChannel(*c) && c->h_SpecialChannel == 1) {
        c->ChanEffects.set(cov->first, 0);
        m_session.flags().modified = true;
        return true;
    }
    EffectData e;
    if (!read(cov->key, e))
        return false;
    const GuidKey before = c->ChanEffects.at(cov->first);
    std::vector<RawChan*> touched;
    deleteEffect(*c, cov->first, e, touched);
    m_renderer.renderWhole(touched);
    // The result is true only when the start entry really changed, which is false when
    // deleteEffect kept the effect.
    return c->ChanEffects.at(cov->first) != before;
}

// Clears the cells through the channel table without reading records or mirroring. When caution is
// set, only a Yes answer goes on.
bool EffectCommands::fastDelete(const SelectionBox& box, bool caution) {
    if (!checkBox(box))
        return false;
    if (caution && m_session.prompts().askYesNo(kFastDeleteQuestion) != Answer::Yes)
        return false;
    std::vector<RawChan*> touched;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || box.firstCell >= c->cellCount)
            continue;
        // The range is clipped to the channel's own cell count.
        m_session.channels().clearCells(*c, box.firstCell, std::min(box.lastCell, c->cellCount - 1));
        touched.push_back(c);
    }
    m_renderer.renderWhole(touched);
    m_session.flags().modified = true;
    return true;
}

// ---- colours ----------------------------------------------------------------------------

void EffectCommands::channelColor(std::uint32_t rowIndex, std::uint32_t color,
                                  const std::optional<SelectionBox>& box) {
    // The clicked row takes the colour whatever its kind, while the box rows take it only if they
    // are RGB.
    if (RawChan* c = row(rowIndex))
        c->color = color;
    if (box)
        for (std::uint32_t r = box->firstRow; r <= box->lastRow; ++r)
            if (RawChan* c = row(r); c && c->h_RGB != 0)
                c->color = color;
    m_session.flags().modified = true;
}

// Recolours only effects that start in the box. rewriteAt is used so that segment members follow.
void EffectCommands::effectColor(const SelectionBox& box, std::uint32_t color) {
    if (!checkBox(box))
        return;
    EffectData e;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || !isRgbRow(*c))
            continue;
        for (const auto& [cell, key] : startsIn(*c, box.firstCell, box.lastCell))
            if (read(key, e)) {
                e.E_RGBcolor = color;
                rewriteAt(*c, cell, e);
            }
    }
}

// Adds Level effects only in the gaps that no effect covers. A gap longer than kMaxEffectLength is
// split into several effects. Example: a box of 0..9 with an effect covering 3..5 fills 0..2 and
// 6..9.
void EffectCommands::fill(const SelectionBox& box, float level, std::uint32_t color) {
    if (!checkBox(box))
        return;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || !isRgbRow(*c))
            continue;
        if (box.firstCell >= cellLimit(*c))
            continue;
        const std::uint32_t last = std::min(box.lastCell, cellLimit(*c) - 1);
        // Fill clips at what is there: only the cells no effect covers are filled.
        std::uint64_t from = box.firstCell;
        // A failed add ends this row's filling.
        auto fillRun = [&](std::uint64_t to) { // [from, to)
            while (from < to) {
                const auto length =
                    static_cast<std::uint32_t>(std::min<std::uint64_t>(to - from, kMaxEffectLength));
                EffectData n = m_session.newEffect();
                n.E_Cmd = kLevel;
                n.E_Length = static_cast<std::uint16_t>(length);
                n.E_LevelValue = level;
                n.E_EndValue = 0;
                n.E_RGBcolor = color;
                if (!addAt(*c, static_cast<std::uint32_t>(from), n))
                    return;
                from += length;
            }
        };
        for (const Covering& o : m_renderer.effectsOverlapping(*c, box.firstCell, last)) {
            fillRun(o.first);
            // The max keeps from from going backward when a covering ends before an earlier one
            // did.
            from = std::max<std::uint64_t>(from, std::uint64_t{o.last} + 1);
        }
        fillRun(std::uint64_t{last} + 1);
    }
}

bool EffectCommands::chaseVertical(const SelectionBox& box, std::uint32_t startColor,
                                   std::uint32_t endColor) {
    // Needs at least three rows. Each row's colour depends on its offset from firstRow over the
    // height. Example: 5 rows blending byte 0 to byte 200 give 0, 50, 100, 150 and 200.
    if (!checkBox(box) || box.rows() < 3)
        return false;
    EffectData e;
    const double span = box.lastRow - box.firstRow;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || !isRgbRow(*c))
            continue; // still counted: the last row gets the end colour
        const std::uint32_t color = chaseColor(startColor, endColor, r - box.firstRow, span);
        for (const auto& [cell, key] : startsIn(*c, box.firstCell, box.lastCell))
            if (read(key, e)) {
                e.E_RGBcolor = color;
                rewriteAt(*c, cell, e);
            }
    }
    return true;
}

// Offered only when the box's first row is not a control row and has no lighting segment. The
// other rows are not checked.
bool EffectCommands::horizontalChaseOffered(const SelectionBox& box) const {
    const RawChan* c = row(box.firstRow);
    return c && !isControlChannel(*c) && c->h_LightingSegment == 0;
}

// Gives each effect start and end colours taken at its own cells along the box width. Example: for
// box 0..10, an effect at 2 of length 4 blends from position 2 to position 6 out of 10. Without
// wholeEffect, the colour span stops at lastCell.
bool EffectCommands::chaseHorizontal(const SelectionBox& box, std::uint32_t startColor,
                                     std::uint32_t endColor, bool justColorShift, bool wholeEffect) {
    if (!checkBox(box) || !horizontalChaseOffered(box))
        return false;
    // Equal colours are refused unless only a colour shift is asked for.
    if (!justColorShift && startColor == endColor)
        return false;
    const double span = box.lastCell - box.firstCell;
    EffectData e;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || !isRgbRow(*c))
            continue;
        for (const auto& [cell, key] : startsIn(*c, box.firstCell, box.lastCell)) {
            if (!read(key, e)) {
                m_session.prompts().message(kChaseOcNotFound);
                return false;
            }
            const std::uint32_t b =
                wholeEffect ? e.E_Length : std::min<std::uint32_t>(box.lastCell - cell, e.E_Length);
            const double at = cell - box.firstCell;
            e.E_TotalRgbTime = b;
            e.E_OCcolorStart = chaseColor(startColor, endColor, at, span);
            e.E_OCcolorEnd = chaseColor(startColor, endColor, at + b, span);
            rewriteAt(*c, cell, e);
        }
    }
    return true;
}

// Clears the chase colours and time from every effect starting in the box. An unreadable record
// stops the command with a message, after earlier rows have already been changed.
bool EffectCommands::removeChase(const SelectionBox& box) {
    if (!checkBox(box))
        return false;
    EffectData e;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c))
            continue;
        for (const auto& [cell, key] : startsIn(*c, box.firstCell, box.lastCell)) {
            if (!read(key, e)) {
                m_session.prompts().message(kRemoveOcNotFound);
                return false;
            }
            e.E_TotalRgbTime = 0;
            e.E_OCcolorStart = 0;
            e.E_OCcolorEnd = 0;
            rewriteAt(*c, cell, e);
            if (c->h_RGB != 0)
                m_renderer.renderChannelOnly(*c);
        }
    }
    return true;
}

// ---- group actions ----------------------------------------------------------------------

int EffectCommands::groupAction(GroupAction action, const SelectionBox& box) {
    // Picks one effect per row. The right actions take the last start at or before lastCell; the
    // left actions take the effect covering firstCell, else the first start in the box. Rows whose
    // channel ends at or before lastCell are skipped.
    if (!checkBox(box))
        return 0;
    int changed = 0;
    EffectData e;
    const std::uint32_t c0 = box.firstCell;
    const std::uint32_t c1 = box.lastCell;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r) {
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || c1 >= cellLimit(*c))
            continue;
        const bool right = action == GroupAction::ClipRight || action == GroupAction::FillRight;
        std::optional<CellKeys::Entry> found;
        if (right) {
            found = c->ChanEffects.atOrBefore(c1);
        } else if (auto cov = m_renderer.effectCovering(*c, c0)) {
            found = CellKeys::Entry{cov->first, cov->key};
        } else if (auto next = c->ChanEffects.after(c0); next && next->cell <= c1) {
            found = next;
        }
        if (!found || !read(found->key, e) || isProtected(e) ||
            (e.E_Cmd == kPixelPlane && c->pixelPlane == 0))
            continue;
        const std::uint32_t s = found->cell;
        const std::uint64_t end = std::uint64_t{s} + std::max<std::uint16_t>(e.E_Length, 1) - 1;
        if (end < c0)
            continue; // ends before the box: it does not reach into it
        switch (action) {
        // Example: an effect at 5 of length 10 (5..14) with lastCell 9 is cut to length 5.
        case GroupAction::ClipRight:
            if (end <= c1)
                continue;
            e.E_Length = static_cast<std::uint16_t>(c1 - s + 1);
            break;
        // Only an effect that ends short of lastCell grows, and only while its new length stays
        // within kMaxEffectLength.
        case GroupAction::FillRight:
            if (end >= c1 || c1 - s + 1 > kMaxEffectLength)
                continue;
            e.E_Length = static_cast<std::uint16_t>(c1 - s + 1);
            break;
        // Example: an effect at 5 of length 10 with firstCell 8 moves to 8 with length 7, so its
        // end stays at 14.
        case GroupAction::ClipLeft:
            if (s >= c0)
                continue;
            e.E_Length = static_cast<std::uint16_t>(e.E_Length - (c0 - s));
            moveTo(*c, s, c0, e);
            m_renderer.renderChannel(*c);
            ++changed;
            continue;
        // The start moves back to firstCell only if the cells between are free, so the effect's
        // end is unchanged.
        case GroupAction::FillLeft:
            if (s <= c0 || std::uint32_t{e.E_Length} + (s - c0) > kMaxEffectLength ||
                !freeOf(*c, c0, s - 1, std::nullopt))
                continue;
            e.E_Length = static_cast<std::uint16_t>(e.E_Length + (s - c0));
            moveTo(*c, s, c0, e);
            m_renderer.renderCell(*c, c0);
            ++changed;
            continue;
        }
        // Only the right actions reach here; the left actions have moved and rendered their rows
        // already.
        m_store.rewriteEffect(e);
        if (c->h_SegmentChannel != 0)
            mirrorModify(m_session, m_store, *c, s, e);
        m_renderer.renderChannel(*c);
        m_session.flags().modified = true;
        ++changed;
    }
    return changed;
}

// Shifts every start in the box by delta. With all set, one effect that cannot move refuses the
// row. With apply cleared, the row is only tested and its start map is left as it was. With all
// cleared and apply set, effects that do not fit stay where they are.
bool EffectCommands::shiftRow(RawChan& c, const SelectionBox& box, std::int64_t delta, bool all, bool apply) {
    if (delta == 0)
        return true;
    EffectData e;
    auto starts = startsIn(c, box.firstCell, box.lastCell);
    // Moving right, the rightmost effect goes first so its neighbours never block each other.
    if (delta > 0)
        std::reverse(starts.begin(), starts.end());
    struct Move {
        std::uint32_t from, to;
        EffectData e;
    };
    std::vector<Move> moves;
    for (const auto& [cell, key] : starts) {
        if (!read(key, e) || isProtected(e) || (e.E_Cmd == kPixelPlane && c.pixelPlane == 0)) {
            if (all)
                return false;
            continue;
        }
        const std::int64_t to = std::int64_t{cell} + delta;
        const std::int64_t last = to + std::max<std::uint16_t>(e.E_Length, 1) - 1;
        bool fits = to >= 0 && last < cellLimit(c);
        if (fits) {
            // Other moving effects of this row are judged at their new places.
            const GuidKey saved = c.ChanEffects.at(cell);
            c.ChanEffects.set(cell, 0);
            fits = freeOf(c, static_cast<std::uint32_t>(to), static_cast<std::uint32_t>(last), std::nullopt);
            if (fits) {
                c.ChanEffects.set(static_cast<std::uint32_t>(to), saved);
                moves.push_back({cell, static_cast<std::uint32_t>(to), e});
            } else {
                c.ChanEffects.set(cell, saved);
            }
        }
        if (!fits && (all || !apply)) {
            // Put back what was tried on this row.
            for (auto it = moves.rbegin(); it != moves.rend(); ++it) {
                c.ChanEffects.set(it->to, 0);
                c.ChanEffects.set(it->from, it->e.E_Guid);
            }
            return false;
        }
    }
    // The trial moves are undone first; moveTo then makes them for real, with record rewrites and
    // mirroring.
    for (const Move& m : moves) {
        c.ChanEffects.set(m.to, 0);
        c.ChanEffects.set(m.from, m.e.E_Guid);
    }
    if (!apply)
        return true;
    for (const Move& m : moves)
        moveTo(c, m.from, m.to, m.e);
    if (!moves.empty())
        m_renderer.renderChannel(c);
    return true;
}

// Moves the box's effects by delta cells and returns the moved box, or the box unchanged when
// refused. Every row is tested before any is changed. Protected effects do not block the move;
// they stay behind.
SelectionBox EffectCommands::moveGroup(const SelectionBox& box, std::int64_t delta) {
    if (!checkBox(box) || delta == 0)
        return box;
    // The group moves whole or not at all: the box stays inside the sequence and every effect
    // that may move must fit at its new place, else nothing moves.
    const std::int64_t first = std::int64_t{box.firstCell} + delta;
    const std::int64_t last = std::int64_t{box.lastCell} + delta;
    if (first < 0 || last >= std::int64_t{m_session.document().numberOfTimeCells()})
        return box;
    std::vector<RawChan*> rows;
    for (std::uint32_t r = box.firstRow; r <= box.lastRow; ++r)
        if (RawChan* c = row(r); c && boxEligible(*c)) {
            if (!shiftRow(*c, box, delta, false, false))
                return box;
            rows.push_back(c);
        }
    for (RawChan* c : rows)
        shiftRow(*c, box, delta, false);
    SelectionBox moved = box;
    moved.firstCell = static_cast<std::uint32_t>(first);
    moved.lastCell = static_cast<std::uint32_t>(last);
    return moved;
}

// Shifts the rows in a staircase: the row at distance d from the fixed edge moves trunc(d·n /
// height + 0.1) cells. Example: a height of 4 and n = 10 give shifts of 0, 2, 5, 7 and 10. It
// stops at the first row that cannot shift whole and returns how many rows moved.
int EffectCommands::chaseGroup(const SelectionBox& box, BoxCorner corner, std::int64_t n) {
    if (!checkBox(box))
        return 0;
    const bool top = corner == BoxCorner::TopLeft || corner == BoxCorner::TopRight;
    const std::uint32_t height = box.lastRow - box.firstRow;
    int moved = 0;
    // From the edge that stays towards the corner's row.
    for (std::uint32_t d = 0; d <= height; ++d) {
        // For a top corner, the bottom row is the fixed edge and the shift grows upward.
        const std::uint32_t r = top ? box.lastRow - d : box.firstRow + d;
        const std::int64_t shift =
            height == 0 ? 0
                        : static_cast<std::int64_t>(std::trunc(double(d) * double(n) / double(height) + 0.1));
        RawChan* c = row(r);
        if (!c || !boxEligible(*c) || shift == 0)
            continue;
        if (!shiftRow(*c, box, shift, true))
            break;
        ++moved;
    }
    return moved;
}

} // namespace vxo
