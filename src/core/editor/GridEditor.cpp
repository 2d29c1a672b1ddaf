/*
 * Runs each grid editing command inside an undo recording and reports which channels and cells it
 * changed. record is the common path. It refuses while a group gesture is open, opens an
 * UndoStack::Recording over the channels handed in, runs the edit, finishes the recording, and
 * turns the kept step into touched ranges through touchedBy. A drag and a group gesture instead
 * keep their recording open across calls in m_drag or m_gesture until endDrag or endGesture. Edits
 * made through record during a drag are joined to it, and a gesture moves or chases its box
 * between its begin and its end.
 */
#include "editor/GridEditor.h"

#include "editor/BeatMarks.h"
#include "editor/CustomGroups.h"
#include "editor/EffectEditor.h"
#include "editor/EffectMenu.h"
#include "editor/Mirror.h"
#include "editor/PixelPlaneFiles.h"
#include "model/ChannelTable.h"
#include "session/Session.h"
#include "store/EffectStore.h"

#include <algorithm>

namespace vxo {

std::vector<GuidKey> EditResult::channels() const {
    std::vector<GuidKey> keys;
    keys.reserve(touched.size());
    for (const TouchedChannel& t : touched)
        keys.push_back(t.channel);
    return keys;
}

// Each row change gets one TouchedChannel, which starts as an empty range (first above last) that
// cover widens. A row with no keys, levels, colours or channel colour keeps that inverted range.
// Example: keys at cells 5 and 9 and four levels from cell 3 give 3..9.
std::vector<TouchedChannel> touchedBy(const UndoStep& step) {
    std::vector<TouchedChannel> out;
    for (const RowChange& rc : step.rows) {
        TouchedChannel t{rc.channel, UINT32_MAX, 0};
        auto cover = [&t](std::uint32_t first, std::uint32_t last) {
            t.firstCell = std::min(t.firstCell, first);
            t.lastCell = std::max(t.lastCell, last);
        };
        for (const KeyChange& k : rc.keys)
            cover(k.cell, k.cell);
        // The before and after runs may differ in length, and the longer one bounds the cells
        // changed: 2 levels before and 5 after, from cell 10, cover 10..14.
        const std::size_t levels = std::max(rc.levelsBefore.size(), rc.levelsAfter.size());
        if (levels > 0)
            cover(rc.levelsFrom, rc.levelsFrom + static_cast<std::uint32_t>(levels) - 1);
        const std::size_t colors = std::max(rc.colorsBefore.size(), rc.colorsAfter.size());
        if (colors > 0)
            cover(rc.colorsFrom, rc.colorsFrom + static_cast<std::uint32_t>(colors) - 1);
        if (rc.color)
            cover(0, UINT32_MAX);
        out.push_back(t);
    }
    return out;
}

GridEditor::GridEditor(Session& session, EffectStore& store, const std::vector<GuidKey>& rows,
                       std::size_t depth)
    : m_session(session), m_store(store), m_rows(rows), m_renderer(session, store),
      m_commands(session, store, m_renderer, rows), m_history(session, store, depth) {}

GridEditor::~GridEditor() = default;

// Joined entries are appended after any taken from the step, so a channel can appear twice. Null
// pointers in channels are skipped.
EditOutcome GridEditor::finished(const UndoStep* step, std::span<RawChan* const> channels,
                                 bool joined) const {
    EditResult r;
    r.step = step;
    if (step)
        r.touched = touchedBy(*step);
    // Joined to an edit still being recorded (a drag), whose step is kept only when that one
    // ends: the channels handed in may have changed anywhere.
    if (joined)
        for (RawChan* c : channels)
            if (c)
                r.touched.push_back({c->key, 0, UINT32_MAX});
    return r;
}

EditOutcome GridEditor::record(std::string_view description, std::span<RawChan* const> channels,
                               const std::function<bool()>& edit) {
    // Edits are not nested into an open move or chase; only a drag may be joined.
    if (m_gesture)
        return std::unexpected(EditError::Busy);
    // Read before the recording below is opened, since that recording would itself count. True
    // here means an open drag, to which this edit is joined.
    const bool joined = m_history.recording();
    UndoStack::Recording recording(m_history, description, channels);
    const bool ok = edit();
    // finish runs whether or not the edit refused. On refusal only Refused comes back and the step
    // pointer is dropped.
    const UndoStep* step = recording.finish();
    if (!ok)
        return std::unexpected(EditError::Refused);
    return finished(step, channels, joined);
}

namespace {

// Commands that cannot refuse.
template <typename F> std::function<bool()> always(F&& f) {
    // The callable is moved or copied into the lambda, so a temporary passed in outlives this
    // call. Its result is ignored and the command always counts as done.
    return [f = std::forward<F>(f)] {
        f();
        return true;
    };
}

} // namespace

EditOutcome GridEditor::paste(std::uint32_t targetRow, std::uint32_t targetCell) {
    // The channel list is an argument, so it is worked out before record opens the recording and
    // runs the edit. The lambda captures by reference and is called within record, while these
    // parameters still exist.
    return record("Paste", m_commands.pasteChannels(targetRow),
                  [&] { return m_commands.paste(targetRow, targetCell); });
}

EditOutcome GridEditor::pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource,
                                           std::uint32_t targetRow) {
    return record("Paste Whole Channels", m_commands.wholeChannelTargets(firstSource, lastSource, targetRow),
                  [&] { return m_commands.pasteWholeChannels(firstSource, lastSource, targetRow); });
}

EditOutcome GridEditor::removeAllEffects(std::uint32_t firstRow, std::uint32_t lastRow) {
    std::vector<RawChan*> rows;
    // A 64-bit counter: with lastRow at UINT32_MAX, a 32-bit one would wrap to 0 and never end.
    // Rows that are no channel are left out of the recording, but the edit below still calls
    // removeAllEffects for them. firstRow above lastRow gives no rows and so Refused.
    for (std::uint64_t r = firstRow; r <= lastRow; ++r)
        if (RawChan* c = m_commands.row(static_cast<std::uint32_t>(r)))
            rows.push_back(c);
    if (rows.empty())
        return std::unexpected(EditError::Refused);
    return record("Remove All Effects", rows, always([&] {
                      for (std::uint64_t r = firstRow; r <= lastRow; ++r)
                          m_commands.removeAllEffects(static_cast<std::uint32_t>(r));
                  }));
}

EditOutcome GridEditor::deleteBox(const SelectionBox& box, Progress& progress) {
    // Checked here as well as in record so that checkBox never runs while a gesture is open, and
    // Busy comes back rather than Refused.
    if (m_gesture)
        return std::unexpected(EditError::Busy);
    if (!m_commands.checkBox(box))
        return std::unexpected(EditError::Refused);
    return record("Delete", m_commands.deleteChannels(box),
                  always([&] { m_commands.deleteBox(box, progress); }));
}

EditOutcome GridEditor::deleteOne(std::uint32_t row, std::uint32_t cell) {
    RawChan* c = m_commands.row(row);
    if (!c)
        return std::unexpected(EditError::Refused);
    return record("Delete Effect", std::span<RawChan* const>(&c, 1),
                  [&] { return m_commands.deleteOne(row, cell); });
}

EditOutcome GridEditor::fastDelete(const SelectionBox& box, bool caution) {
    return record("Fast Delete", m_commands.boxChannels(box),
                  [&] { return m_commands.fastDelete(box, caution); });
}

EditOutcome GridEditor::mirrorVertical(const SelectionBox& box) {
    return record("Mirror Vertical", m_commands.boxChannels(box),
                  [&] { return m_commands.mirrorVertical(box); });
}

EditOutcome GridEditor::mirrorHorizontal(const SelectionBox& box) {
    return record("Mirror Horizontal", m_commands.boxChannels(box),
                  [&] { return m_commands.mirrorHorizontal(box); });
}

EditOutcome GridEditor::removeChase(const SelectionBox& box) {
    return record("Remove Chase", m_commands.boxChannels(box), [&] { return m_commands.removeChase(box); });
}

EditOutcome GridEditor::channelColor(std::uint32_t row, std::uint32_t color,
                                     const std::optional<SelectionBox>& box) {
    RawChan* c = m_commands.row(row);
    if (!c)
        return std::unexpected(EditError::Refused);
    // The row's channel plus the box's channels when a box is given; a row lying inside the box is
    // listed twice.
    std::vector<RawChan*> touched{c};
    if (box)
        for (RawChan* r : m_commands.boxChannels(*box))
            touched.push_back(r);
    return record("Channel Colour", touched, always([&] { m_commands.channelColor(row, color, box); }));
}

EditOutcome GridEditor::effectColor(const SelectionBox& box, std::uint32_t color) {
    return record("Effect Colour", m_commands.boxChannels(box),
                  always([&] { m_commands.effectColor(box, color); }));
}

EditOutcome GridEditor::fill(const SelectionBox& box, float level, std::uint32_t color) {
    return record("Fill", m_commands.boxChannels(box), always([&] { m_commands.fill(box, level, color); }));
}

EditOutcome GridEditor::chaseVertical(const SelectionBox& box, std::uint32_t startColor,
                                      std::uint32_t endColor) {
    return record("Chase Vertical", m_commands.boxChannels(box),
                  [&] { return m_commands.chaseVertical(box, startColor, endColor); });
}

EditOutcome GridEditor::chaseHorizontal(const SelectionBox& box, std::uint32_t startColor,
                                        std::uint32_t endColor, bool justColorShift, bool wholeEffect) {
    return record("Chase Horizontal", m_commands.boxChannels(box), [&] {
        return m_commands.chaseHorizontal(box, startColor, endColor, justColorShift, wholeEffect);
    });
}

EditOutcome GridEditor::groupAction(GroupAction action, const SelectionBox& box) {
    // The undo description is the entry of kGroupActionTexts at the action's enum value.
    return record(kGroupActionTexts[static_cast<std::size_t>(action)], m_commands.boxChannels(box),
                  always([&] { m_commands.groupAction(action, box); }));
}

EditOutcome GridEditor::customGroup(const SelectionBox& box, const ExecutionSettings& settings,
                                    Ranmar& random) {
    // A runner is built for every call, sharing this editor's renderer and rows and the caller's
    // random generator. A result without a value counts as refused.
    CustomGroupRunner runner(m_session, m_store, m_renderer, m_rows, random);
    return record("Custom Effect Group", m_commands.boxChannels(box),
                  [&] { return runner.execute(box, settings).has_value(); });
}

EditOutcome GridEditor::placeEffect(RawChan& channel, std::uint32_t cell, std::uint16_t length,
                                    std::uint16_t kind, std::uint32_t color, std::optional<float> level) {
    RawChan* c = &channel;
    return record("Place", std::span<RawChan* const>(&c, 1), [&] {
        // No effect made means refused. A given level overrides the new effect's level and is
        // written back to the store before mirroring and rendering.
        auto e = newEffect(m_session, m_store, kind, channel, cell, length, color);
        if (!e)
            return false;
        if (level) {
            e->E_LevelValue = *level;
            m_store.rewriteEffect(*e);
        }
        // Only a channel with a nonzero h_SegmentChannel gets the new effect mirrored.
        if (channel.h_SegmentChannel != 0)
            mirrorAdd(m_session, m_store, channel, cell, *e);
        m_renderer.renderCell(channel, cell);
        return true;
    });
}

EditOutcome GridEditor::pixelPanel(std::uint32_t row, std::uint32_t cell, std::string_view fileName) {
    RawChan* c = m_commands.row(row);
    if (!c || c->pixelPlane == 0)
        return std::unexpected(EditError::Refused);
    return record("Pixel Panel", std::span<RawChan* const>(&c, 1),
                  [&] { return addPixelPanelEffect(m_session, m_store, m_renderer, *c, cell, fileName); });
}

// Row keys with no channel in the session's table are skipped, so the result can be shorter than
// m_rows.
std::vector<RawChan*> GridEditor::rowChannels() const {
    std::vector<RawChan*> out;
    for (GuidKey k : m_rows)
        if (RawChan* c = m_session.channels().findByKey(k))
            out.push_back(c);
    return out;
}

EditOutcome GridEditor::dropPixelPlane(std::string_view fileName) {
    const auto rows = rowChannels();
    if (rows.empty())
        return std::unexpected(EditError::Refused);
    return record("Drop Pixel Plane", rows,
                  [&] { return dropPixelPlaneEffect(m_session, m_store, m_renderer, m_rows, fileName); });
}

EditOutcome GridEditor::beatMark(std::uint32_t cell) {
    // Refused at once, before any recording is opened, when the session has no beat track channel.
    RawChan* beat = beatTrackChannel(m_session);
    if (!beat)
        return std::unexpected(EditError::Refused);
    return record("Beat Mark", std::span<RawChan* const>(&beat, 1),
                  [&] { return placeBeatMark(m_session, m_store, m_renderer, cell).has_value(); });
}

EditOutcome GridEditor::undo() {
    if (m_gesture)
        return std::unexpected(EditError::Busy);
    // Undo and redo open no recording. The step the history returns gives the touched ranges
    // directly, and null means there is nothing to undo.
    const UndoStep* step = m_history.undo();
    if (!step)
        return std::unexpected(EditError::Nothing);
    return EditResult{touchedBy(*step), step};
}

EditOutcome GridEditor::redo() {
    if (m_gesture)
        return std::unexpected(EditError::Busy);
    const UndoStep* step = m_history.redo();
    if (!step)
        return std::unexpected(EditError::Nothing);
    return EditResult{touchedBy(*step), step};
}

void GridEditor::beginDrag(std::uint32_t row) {
    RawChan* c = m_commands.row(row);
    // Ignored, with nothing reported, while a drag is already recording or when the row is no
    // channel.
    if (m_drag || !c)
        return;
    // The recording gets a span over this member, which stays unchanged until endDrag moves it
    // out. Edits run through record in the meantime see the history recording and are joined to
    // this step.
    m_dragChannels = {c};
    m_drag = std::make_unique<UndoStack::Recording>(m_history, "Drag Effect",
                                                    std::span<RawChan* const>(m_dragChannels));
}

EditOutcome GridEditor::endDrag() {
    if (!m_drag)
        return std::unexpected(EditError::Nothing);
    const UndoStep* step = m_drag->finish();
    m_drag.reset();
    // Moved out before finished builds the result, then cleared because a moved-from vector's
    // contents are unspecified. joined is false since this is the outer recording.
    const auto channels = std::move(m_dragChannels);
    m_dragChannels.clear();
    return finished(step, channels, false);
}

void GridEditor::beginMove(const SelectionBox& box) {
    // Any gesture still open is ended first and its outcome discarded, so a new begin replaces the
    // old gesture.
    endGesture();
    m_gestureBox = box;
    m_gestureChannels = m_commands.boxChannels(box);
    m_gesture = std::make_unique<UndoStack::Recording>(m_history, "Move Group",
                                                       std::span<RawChan* const>(m_gestureChannels));
}

void GridEditor::beginChase(const SelectionBox& box) {
    endGesture();
    m_gestureBox = box;
    // Only this flag tells a chase from a move. moveGroupBy and chaseTo each return without acting
    // for the other kind.
    m_chasing = true;
    m_gestureChannels = m_commands.boxChannels(box);
    m_gesture = std::make_unique<UndoStack::Recording>(m_history, "Chase Group",
                                                       std::span<RawChan* const>(m_gestureChannels));
}

SelectionBox GridEditor::moveGroupBy(std::int64_t delta) {
    if (!m_gesture || m_chasing)
        return m_gestureBox;
    // The group moves whole: when the whole way is refused (the sequence's edge, another
    // effect), as far towards it as it can go.
    for (std::int64_t d = delta; d != 0; d -= d > 0 ? 1 : -1) {
        // Tries delta, then one cell nearer zero at a time, until moveGroup returns a box that
        // differs; a differing box is taken as the move done. Example: delta 5 with room for 3
        // tries 5 and 4 unchanged, then moves 3. If no step moves, the box stays as it was.
        const SelectionBox moved = m_commands.moveGroup(m_gestureBox, d);
        if (moved != m_gestureBox) {
            m_gestureBox = moved;
            break;
        }
    }
    return m_gestureBox;
}

void GridEditor::chaseTo(BoxCorner corner, std::int64_t n) {
    if (!m_gesture || !m_chasing)
        return;
    // Each pull is shown from where the gesture began.
    m_gesture->revert();
    // Reverting first makes n the total pull from the gesture's start, not an increment: pulls of
    // 2 and then 5 end at 5, not 7.
    m_commands.chaseGroup(m_gestureBox, corner, n);
}

std::vector<TouchedChannel> GridEditor::gestureChannels() const {
    std::vector<TouchedChannel> out;
    for (RawChan* c : m_gestureChannels)
        out.push_back({c->key, 0, UINT32_MAX});
    return out;
}

EditOutcome GridEditor::endGesture() {
    if (!m_gesture)
        return std::unexpected(EditError::Nothing);
    // m_chasing is cleared along with the recording, so the next gesture is a move unless
    // beginChase sets the flag again.
    const UndoStep* step = m_gesture->finish();
    m_gesture.reset();
    m_chasing = false;
    const auto channels = std::move(m_gestureChannels);
    m_gestureChannels.clear();
    return finished(step, channels, false);
}

} // namespace vxo
