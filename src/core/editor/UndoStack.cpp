/*
 * Records edits as undo steps that hold only what changed, and replays those steps in either
 * direction. A Recording captures each named channel's key row, levels, colours and colour (with
 * its members) before the edit. Through the store's write observer it also captures each effect
 * record before its first write. Nested Recordings join the outermost one, which alone builds the
 * step when it finishes. finishRecording diffs the captured images against the current state,
 * pushes the step onto the done list trimmed to the depth, and clears the redo list. undo and redo
 * move a step between the lists and apply one side of it; both refuse while a recording is open.
 */
#include "editor/UndoStack.h"

#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace vxo {

namespace {

// The first and one-past-last index where two arrays differ (bitwise, so NaNs compare too).
template <typename T>
std::pair<std::size_t, std::size_t> differingSpan(const std::vector<T>& a, const std::vector<T>& b) {
    // Indices past the shorter array count as differing, so a size change falls inside the span.
    // Example: a {1,2,3} and b {1,5,3} give {1,2}, while identical arrays give the empty span
    // {n,n}.
    const std::size_t n = std::max(a.size(), b.size());
    auto same = [&](std::size_t i) {
        return i < a.size() && i < b.size() && std::memcmp(&a[i], &b[i], sizeof(T)) == 0;
    };
    std::size_t first = 0;
    while (first < n && same(first))
        ++first;
    if (first == n)
        return {n, n};
    std::size_t last = n;
    while (last > first && same(last - 1))
        --last;
    return {first, last};
}

// The cells whose keys differ between two key sets, in cell order.
std::vector<KeyChange> keyChanges(const CellKeys& before, const CellKeys& after) {
    std::vector<KeyChange> out;
    std::size_t i = 0, j = 0;
    const std::size_t nb = before.count(), na = after.count();
    while (i < nb || j < na) {
        // The merge walk relies on both sets listing entries in ascending cell order. A cell found
        // only in before is a removal (after key 0), and a cell found only in after is an addition
        // (before key 0). A shared cell is kept only when its keys differ.
        if (j == na || (i < nb && before.entry(i).cell < after.entry(j).cell)) {
            const CellKeys::Entry b = before.entry(i++);
            out.push_back({b.cell, b.key, 0});
        } else if (i == nb || after.entry(j).cell < before.entry(i).cell) {
            const CellKeys::Entry a = after.entry(j++);
            out.push_back({a.cell, 0, a.key});
        } else {
            const CellKeys::Entry b = before.entry(i++);
            const CellKeys::Entry a = after.entry(j++);
            if (a.key != b.key)
                out.push_back({a.cell, b.key, a.key});
        }
    }
    return out;
}

template <typename T> std::vector<T> slice(const std::vector<T>& v, std::size_t from, std::size_t to) {
    // Both bounds are clamped, so a span found over the longer array yields a shorter or empty
    // slice from the shorter one.
    from = std::min(from, v.size());
    to = std::min(to, v.size());
    return std::vector<T>(v.begin() + static_cast<std::ptrdiff_t>(from),
                          v.begin() + static_cast<std::ptrdiff_t>(to));
}

template <typename T> void patch(std::vector<T>& v, std::uint32_t from, const std::vector<T>& values) {
    // Writes stop at the end of v, and v is never resized, so an empty slice writes nothing.
    for (std::size_t i = 0; i < values.size() && from + i < v.size(); ++i)
        v[from + i] = values[i];
}

} // namespace

UndoStack::UndoStack(Session& session, EffectStore& store, std::size_t depth)
    : m_session(session), m_store(store), m_depth(std::max<std::size_t>(depth, 1)) {}

UndoStack::~UndoStack() {
    // An open recording left its observer, which refers to this stack, installed on the store; it
    // is removed here.
    if (m_nesting > 0)
        m_store.setWriteObserver({});
}

// ---- recording --------------------------------------------------------------------------

UndoStack::Recording::Recording(UndoStack& stack, std::string_view description,
                                std::span<RawChan* const> channels)
    : m_stack(stack) {
    // Only the outermost recording resets the shared state and installs the observer. Nested ones
    // add their channels to the same capture, and their finish builds no step.
    m_outer = stack.m_nesting++ == 0;
    if (m_outer) {
        stack.m_description = std::string(description);
        stack.m_before.clear();
        stack.m_records.clear();
        stack.m_triggers.reset();
        stack.m_store.setWriteObserver([&stack](GuidKey key) { stack.beforeWrite(key); });
    }
    addChannels(channels);
}

UndoStack::Recording::~Recording() {
    finish();
}

void UndoStack::Recording::addChannels(std::span<RawChan* const> channels) {
    for (RawChan* c : channels)
        if (c)
            m_stack.capture(*c);
}

void UndoStack::Recording::addTriggers() {
    // The triggers table is copied only on the first request, so it holds the state from before
    // any change made in this recording.
    if (!m_stack.m_triggers)
        m_stack.m_triggers = m_stack.m_session.tables().triggers;
}

void UndoStack::Recording::revert() {
    // This restores everything captured since the outermost recording began, even when it is
    // called on a nested one, because the captured state is shared.
    if (!m_done)
        m_stack.revertRecording();
}

const UndoStep* UndoStack::Recording::finish() {
    if (m_done)
        return nullptr;
    m_done = true;
    // The nesting count drops exactly once per recording, guarded by m_done, whether finish is
    // called directly or from the destructor.
    --m_stack.m_nesting;
    return m_outer ? m_stack.finishRecording() : nullptr;
}

void UndoStack::capture(RawChan& c) {
    auto take = [this](RawChan& ch) {
        // The first image wins, so a channel named again, or reached both directly and as a
        // member, keeps its state from before the edit.
        if (m_before.contains(ch.key))
            return;
        m_before.emplace(ch.key, Image{ch.ChanEffects, ch.levels, ch.colors, ch.color});
    };
    take(c);
    // Mirrors and pixel planes write their members.
    if (c.hasMemberList)
        m_session.channels().forEachMemberRecursive(c, take);
}

void UndoStack::beforeWrite(GuidKey key) {
    // Key 0 names no record. Only a key's first write is captured, so the stored value is the
    // record from before the edit, or empty when the edit creates it.
    if (key == 0 || m_records.contains(key))
        return;
    m_records.emplace(key, m_store.readEffect(key));
}

const UndoStep* UndoStack::finishRecording() {
    m_store.setWriteObserver({});
    UndoStep step;
    step.description = std::move(m_description);
    for (auto& [key, before] : m_before) {
        const RawChan* c = m_session.channels().findByKey(key);
        // A channel removed during the edit has no current row to compare with, so it is left out
        // of the step.
        if (!c)
            continue;
        RowChange rc;
        rc.channel = key;
        rc.keys = keyChanges(before.keys, c->ChanEffects);
        if (auto [from, to] = differingSpan(before.levels, c->levels); from < to) {
            rc.levelsFrom = static_cast<std::uint32_t>(from);
            rc.levelsBefore = slice(before.levels, from, to);
            rc.levelsAfter = slice(c->levels, from, to);
        }
        if (auto [from, to] = differingSpan(before.colors, c->colors); from < to) {
            rc.colorsFrom = static_cast<std::uint32_t>(from);
            rc.colorsBefore = slice(before.colors, from, to);
            rc.colorsAfter = slice(c->colors, from, to);
        }
        if (before.color != c->color)
            rc.color.emplace(before.color, c->color);
        if (!rc.keys.empty() || !rc.levelsBefore.empty() || !rc.levelsAfter.empty() ||
            !rc.colorsBefore.empty() || !rc.colorsAfter.empty() || rc.color)
            step.rows.push_back(std::move(rc));
    }
    for (auto& [key, before] : m_records) {
        std::optional<EffectData> after = m_store.readEffect(key);
        if (before != after)
            step.records.push_back({key, std::move(before), std::move(after)});
    }
    if (m_triggers && *m_triggers != m_session.tables().triggers)
        step.triggers.emplace(std::move(*m_triggers), m_session.tables().triggers);
    m_before.clear();
    m_records.clear();
    m_triggers.reset();
    // An edit that changed nothing records no step and leaves the redo list intact.
    if (step.rows.empty() && step.records.empty() && !step.triggers) {
        m_lastRecorded = nullptr;
        return nullptr;
    }
    // A new step makes the undone steps unreachable, so they are dropped; the oldest done steps go
    // once the depth is exceeded.
    m_undone.clear();
    m_done.push_back(std::move(step));
    while (m_done.size() > m_depth)
        m_done.pop_front();
    m_lastRecorded = &m_done.back();
    return m_lastRecorded;
}

void UndoStack::revertRecording() {
    {
        EffectStore::Batch batch(m_store);
        for (const auto& [key, before] : m_records) {
            if (!before)
                continue; // added by the edit: its keys go below, the record waits for the purge
            // A record deleted during the edit is added back, and one still present is
            // overwritten.
            if (m_store.readEffect(key).has_value())
                m_store.rewriteEffect(*before);
            else
                m_store.addEffect(*before);
        }
        batch.commit();
    }
    // Channel images are restored whole here, whereas apply patches only the spans that changed.
    for (const auto& [key, image] : m_before)
        if (RawChan* c = m_session.channels().findByKey(key)) {
            c->ChanEffects = image.keys;
            c->levels = image.levels;
            c->colors = image.colors;
            c->color = image.color;
        }
    if (m_triggers)
        m_session.tables().triggers = *m_triggers;
}

// ---- undo and redo ----------------------------------------------------------------------

void UndoStack::apply(const UndoStep& step, bool after) {
    {
        // Records are written first in one committed batch, so they exist before the key rows that
        // name them are restored.
        EffectStore::Batch batch(m_store);
        for (const RecordChange& r : step.records) {
            const std::optional<EffectData>& want = after ? r.after : r.before;
            // A record the step added stays when the step is undone: only its key goes, as
            // with every other delete, and the purge takes the record. A saved file may still
            // name it.
            if (!want)
                continue;
            const bool present = m_store.readEffect(r.key).has_value();
            if (present) {
                m_store.rewriteEffect(*want);
            } else {
                m_store.addEffect(*want);
            }
        }
        batch.commit();
    }
    for (const RowChange& rc : step.rows) {
        RawChan* c = m_session.channels().findByKey(rc.channel);
        if (!c)
            continue;
        for (const KeyChange& k : rc.keys)
            c->ChanEffects.set(k.cell, after ? k.after : k.before);
        // Each patch starts at the first index that differed when the step was recorded.
        patch(c->levels, rc.levelsFrom, after ? rc.levelsAfter : rc.levelsBefore);
        patch(c->colors, rc.colorsFrom, after ? rc.colorsAfter : rc.colorsBefore);
        if (rc.color)
            c->color = after ? rc.color->second : rc.color->first;
    }
    if (step.triggers)
        m_session.tables().triggers = after ? step.triggers->second : step.triggers->first;
    m_session.flags().modified = true;
}

const UndoStep* UndoStack::undo() {
    // Undo is refused while a recording is open, since it would change state that recording has
    // already captured.
    if (m_done.empty() || m_nesting > 0)
        return nullptr;
    // The step moves to the redo list before it is applied, and the returned pointer refers to it
    // in that list.
    m_undone.push_back(std::move(m_done.back()));
    m_done.pop_back();
    apply(m_undone.back(), false);
    m_lastRecorded = nullptr;
    return &m_undone.back();
}

const UndoStep* UndoStack::redo() {
    // This mirrors undo: the step returns to the done list and its after side is applied.
    if (m_undone.empty() || m_nesting > 0)
        return nullptr;
    m_done.push_back(std::move(m_undone.back()));
    m_undone.pop_back();
    apply(m_done.back(), true);
    m_lastRecorded = nullptr;
    return &m_done.back();
}

void UndoStack::clear() {
    // Only the lists and the last-step pointer are emptied; an open recording's captured state is
    // not touched.
    m_done.clear();
    m_undone.clear();
    m_lastRecorded = nullptr;
}

} // namespace vxo
