#pragma once

#include "editor/EffectCommands.h"
#include "editor/Renderer.h"
#include "editor/UndoStack.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace vxo {

class EffectStore;
class Progress;
class Ranmar;
class Session;
struct ExecutionSettings;
struct RawChan;

// A channel an edit changed and the cells it changed there (keys, levels or colours);
// a change of the channel's own colour covers every cell.
struct TouchedChannel {
    GuidKey channel = 0;
    std::uint32_t firstCell = 0;
    std::uint32_t lastCell = UINT32_MAX;
    bool operator==(const TouchedChannel&) const = default;
};

// What one editing call did: the channels to render and send out again, and the undo step
// it kept (nullptr when nothing changed; valid until the next edit, undo or redo).
struct EditResult {
    std::vector<TouchedChannel> touched;
    const UndoStep* step = nullptr;
    std::vector<GuidKey> channels() const;
};

enum class EditError {
    Refused, // the command could not run; the sequence is as it was
    Busy,    // a group move or corner chase is in progress
    Nothing, // no step to undo or redo
};
using EditOutcome = std::expected<EditResult, EditError>;

// The grid's editing commands as one call each: the edit runs, its undo step is recorded,
// and what it touched comes back. The window and "vxo-cli edit" both go through these.
// While a group gesture is in progress every other edit, undo and redo is refused (Busy).
class GridEditor {
public:
    GridEditor(Session& session, EffectStore& store, const std::vector<GuidKey>& rows,
               std::size_t depth = UndoStack::kDefaultDepth);
    ~GridEditor();
    GridEditor(const GridEditor&) = delete;
    GridEditor& operator=(const GridEditor&) = delete;

    EffectStore& store() { return m_store; }
    UndoStack& history() { return m_history; }
    EffectCommands& commands() { return m_commands; }
    Renderer& renderer() { return m_renderer; }

    EditOutcome paste(std::uint32_t targetRow, std::uint32_t targetCell);
    EditOutcome pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource,
                                   std::uint32_t targetRow);
    // Rows first..last; Refused when none of them is a channel.
    EditOutcome removeAllEffects(std::uint32_t firstRow, std::uint32_t lastRow);
    // Refused (with the box message) when the box lies outside the grid or the sequence.
    EditOutcome deleteBox(const SelectionBox& box, Progress& progress);
    EditOutcome deleteOne(std::uint32_t row, std::uint32_t cell);
    EditOutcome fastDelete(const SelectionBox& box, bool caution);
    EditOutcome mirrorVertical(const SelectionBox& box);
    EditOutcome mirrorHorizontal(const SelectionBox& box);
    EditOutcome removeChase(const SelectionBox& box);
    EditOutcome channelColor(std::uint32_t row, std::uint32_t color, const std::optional<SelectionBox>& box);
    EditOutcome effectColor(const SelectionBox& box, std::uint32_t color);
    EditOutcome fill(const SelectionBox& box, float level, std::uint32_t color);
    EditOutcome chaseVertical(const SelectionBox& box, std::uint32_t startColor, std::uint32_t endColor);
    EditOutcome chaseHorizontal(const SelectionBox& box, std::uint32_t startColor, std::uint32_t endColor,
                                bool justColorShift, bool wholeEffect);
    EditOutcome groupAction(GroupAction action, const SelectionBox& box);
    EditOutcome customGroup(const SelectionBox& box, const ExecutionSettings& settings, Ranmar& random);
    // A new effect of the kind over [cell, cell + length) of a channel; a level, when given,
    // replaces the document's default one.
    EditOutcome placeEffect(RawChan& channel, std::uint32_t cell, std::uint16_t length, std::uint16_t kind,
                            std::uint32_t color, std::optional<float> level);
    EditOutcome pixelPanel(std::uint32_t row, std::uint32_t cell, std::string_view fileName);
    EditOutcome dropPixelPlane(std::string_view fileName);
    // A beat mark on the beat track at the cell (Refused without a track or where one lies).
    EditOutcome beatMark(std::uint32_t cell);

    // Any other edit over the channels (the grid's own placing and dragging, the effect
    // editor, a trigger event); edit returns false when it refused.
    EditOutcome record(std::string_view description, std::span<RawChan* const> channels,
                       const std::function<bool()>& edit);

    EditOutcome undo();
    EditOutcome redo();

    // A press on a row of the grid that may become a drag: everything until endDrag (the
    // grid's own placing and moving on that row included) is one step, "Drag Effect".
    void beginDrag(std::uint32_t row);
    bool dragRecording() const { return m_drag != nullptr; }
    EditOutcome endDrag();

    // "Move Group Click Upper Left" and "Chase Group - Select Corner": begun on a box, stepped,
    // ended as one undo step.
    void beginMove(const SelectionBox& box);
    void beginChase(const SelectionBox& box);
    bool gestureActive() const { return m_gesture != nullptr; }
    bool chasing() const { return m_gesture && m_chasing; }
    // Moves the box's effects by delta cells from where they are now, as far towards it as
    // they can go; the box as it now stands.
    SelectionBox moveGroupBy(std::int64_t delta);
    const SelectionBox& gestureBox() const { return m_gestureBox; }
    // Shows the corner pulled n cells in all, from where the gesture began.
    void chaseTo(BoxCorner corner, std::int64_t n);
    // The channels a gesture changes, for showing it while it goes on.
    std::vector<TouchedChannel> gestureChannels() const;
    EditOutcome endGesture();

private:
    EditOutcome finished(const UndoStep* step, std::span<RawChan* const> channels, bool joined) const;
    std::vector<RawChan*> rowChannels() const;

    Session& m_session;
    EffectStore& m_store;
    const std::vector<GuidKey>& m_rows;
    Renderer m_renderer;
    EffectCommands m_commands;
    UndoStack m_history;
    std::unique_ptr<UndoStack::Recording> m_drag;
    std::vector<RawChan*> m_dragChannels;
    std::unique_ptr<UndoStack::Recording> m_gesture;
    std::vector<RawChan*> m_gestureChannels;
    SelectionBox m_gestureBox;
    bool m_chasing = false;
};

// The channels and cells an undo step changed.
std::vector<TouchedChannel> touchedBy(const UndoStep& step);

} // namespace vxo
