#pragma once

#include "model/CellKeys.h"
#include "model/EffectData.h"
#include "model/GuidKey.h"
#include "model/ShowTables.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
struct RawChan;

// One cell whose effect key an edit changed (0 = empty).
struct KeyChange {
    std::uint32_t cell = 0;
    GuidKey before = 0, after = 0;
    bool operator==(const KeyChange&) const = default;
};

// What one edit changed on one channel: the cells whose keys differ, its level and colour
// arrays over the span of cells that differ, and its colour. Keys go back cell by cell, so
// what other work (a display group's refresh of its segment parents) changed in other cells
// stays.
struct RowChange {
    GuidKey channel = 0;
    std::vector<KeyChange> keys;
    std::uint32_t levelsFrom = 0;
    std::vector<float> levelsBefore, levelsAfter;
    std::uint32_t colorsFrom = 0;
    std::vector<std::uint32_t> colorsBefore, colorsAfter;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> color; // before, after
};

// What one edit changed in the effects database: the record before and after (nullopt =
// absent).
struct RecordChange {
    GuidKey key = 0;
    std::optional<EffectData> before, after;
};

struct UndoStep {
    std::string description;
    std::vector<RowChange> rows;
    std::vector<RecordChange> records;
    std::optional<std::pair<TriggerList, TriggerList>> triggers; // before, after
};

// Undo and redo of grid edits, many levels deep. An edit is recorded by running it inside
// perform() (or between a Recording's start and finish) with the channels it may change:
// their keys, arrays and colours are taken before and after, segment members and pixel-plane
// members included, and every effect record the edit adds, rewrites or deletes is taken as
// it was before its first write. Undo puts the before images back, redo the after images,
// records in one store transaction; a record absent from an image is left in the store (the
// purge of unused effects removes it), never deleted. Structural changes (channel removal, conversions,
// closing) clear the history.
class UndoStack {
public:
    static constexpr std::size_t kDefaultDepth = 500;

    UndoStack(Session& session, EffectStore& store, std::size_t depth = kDefaultDepth);
    ~UndoStack();
    UndoStack(const UndoStack&) = delete;
    UndoStack& operator=(const UndoStack&) = delete;

    // An edit in progress. Nested recordings join the outermost one.
    class Recording {
    public:
        Recording(UndoStack& stack, std::string_view description, std::span<RawChan* const> channels);
        ~Recording(); // finishes when not finished yet
        // Adds channels the edit will also change (taken as they are now).
        void addChannels(std::span<RawChan* const> channels);
        // The edit also changes the sequence's trigger list (taken as it is now).
        void addTriggers();
        // Puts back what the edit has changed so far and goes on recording (a gesture shows
        // its next try from where it began).
        void revert();
        // Ends the edit: a step is kept when anything changed. The step, or nullptr.
        const UndoStep* finish();

    private:
        UndoStack& m_stack;
        bool m_outer = false;
        bool m_done = false;
    };

    template <typename F>
    auto perform(std::string_view description, std::span<RawChan* const> channels, F&& edit)
        -> decltype(edit()) {
        Recording r(*this, description, channels);
        if constexpr (std::is_void_v<decltype(edit())>) {
            edit();
            r.finish();
        } else {
            auto result = edit();
            r.finish();
            return result;
        }
    }
    template <typename F>
    auto perform(std::string_view description, std::initializer_list<RawChan*> channels, F&& edit) {
        const std::vector<RawChan*> list(channels);
        return perform(description, std::span<RawChan* const>(list), std::forward<F>(edit));
    }

    bool canUndo() const { return !m_done.empty(); }
    bool canRedo() const { return !m_undone.empty(); }
    std::string undoDescription() const { return canUndo() ? m_done.back().description : std::string(); }
    std::string redoDescription() const { return canRedo() ? m_undone.back().description : std::string(); }
    // The step undone / redone, or nullptr when there was none.
    const UndoStep* undo();
    const UndoStep* redo();
    void clear();
    std::size_t depth() const { return m_done.size(); }
    // A recording is in progress: a new one joins it.
    bool recording() const { return m_nesting > 0; }
    // The last step kept by a recording (nullptr when the last recording changed nothing).
    const UndoStep* lastRecorded() const { return m_lastRecorded; }

private:
    struct Image {
        CellKeys keys;
        std::vector<float> levels;
        std::vector<std::uint32_t> colors;
        std::uint32_t color = 0;
    };
    void capture(RawChan& c);
    void beforeWrite(GuidKey key);
    const UndoStep* finishRecording();
    void revertRecording();
    void apply(const UndoStep& step, bool after);

    Session& m_session;
    EffectStore& m_store;
    std::size_t m_depth;
    std::deque<UndoStep> m_done;
    std::vector<UndoStep> m_undone;
    const UndoStep* m_lastRecorded = nullptr;

    // The recording in progress.
    int m_nesting = 0;
    std::string m_description;
    std::map<GuidKey, Image> m_before;                      // channel key -> image
    std::map<GuidKey, std::optional<EffectData>> m_records; // record key -> before its first write
    std::optional<TriggerList> m_triggers;                  // the trigger list before, when taken
};

} // namespace vxo
