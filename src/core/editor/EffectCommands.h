#pragma once

#include "editor/GridGeometry.h"
#include "model/CellKeys.h"
#include "model/EffectData.h"
#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vxo {

class Session;
class EffectStore;
class Progress;
class Renderer;
struct RawChan;

inline constexpr std::string_view kSpecialNotCopied = "Special Channels can NOT be Copied";
inline constexpr std::string_view kPasteOffBottom = "Paste Block would go off Bottom of Sequence";
inline constexpr std::string_view kPasteGuidNotFound = "SYNC Copy Channel Guid Not Found";
inline constexpr std::string_view kNothingCopied =
    "Nothing has been Copied - Use Copy From Selection Box First";
inline constexpr std::string_view kPasteOverProtected =
    "Paste would cover a Protected Effect (Segment Mismatch or Special) - Nothing Pasted";
inline constexpr std::string_view kMirrorNoStart = "Selection Does Not encompass Start of complete Effect";
inline constexpr std::string_view kMirrorNotComplete = "Selection Does Not encompass complete Effect";
inline constexpr std::string_view kMirrorVertNotFound = "Mirror Vert - Effect not Found";
inline constexpr std::string_view kMirrorHorzNotFound = "Mirror Horz - Effect not Found";
inline constexpr std::string_view kFastDeleteQuestion =
    "This Delete does NO Checks so BEWARE - FAST but could be DEADLY!!\r\n\r\nContinue?";
inline constexpr std::string_view kChaseOcNotFound = "Applying RGB OC - Effect not found";
inline constexpr std::string_view kRemoveOcNotFound = "Applying OC - Effect not found";
inline constexpr std::string_view kBoxOutside = "The Selection Box is outside the Sequence";
inline constexpr std::string_view kPasteToWhich = "Click on the Channel to Paste To";
inline constexpr std::string_view kPasteHere = "Are you Sure you want to Paste Here";
inline constexpr std::string_view kActionPending =
    "Can't comply right now - you have another action in process";
inline constexpr std::string_view kRemoveAllFirst =
    "Click on the Channel Name in the Left Panel to delete it\r\n\r\nContinue to Delete Channel";
inline constexpr std::string_view kRemoveAllSure =
    "Are you Sure you want to Remove ALL Effects from this Channel";
inline constexpr std::string_view kPickChannelsFirst =
    "Pick the Channels to Copy in the Left Panel First - Click the First and then the Last";

// A selection box of the grid view: grid rows and time cells, both inclusive.
struct SelectionBox {
    std::uint32_t firstRow = 0;
    std::uint32_t lastRow = 0;
    std::uint32_t firstCell = 0;
    std::uint32_t lastCell = 0;

    std::uint32_t rows() const { return lastRow - firstRow + 1; }
    std::uint32_t cells() const { return lastCell - firstCell + 1; }
    bool operator==(const SelectionBox&) const = default;
};

// The grid view's box as the commands take it, and back.
inline SelectionBox selectionOf(const GridBox& b) {
    return {static_cast<std::uint32_t>(b.firstRow), static_cast<std::uint32_t>(b.lastRow), b.firstCell,
            b.lastCell};
}
inline GridBox gridBoxOf(const SelectionBox& b) {
    return {b.firstCell, b.lastCell, b.firstRow, b.lastRow};
}

enum class GroupAction { ClipRight, FillRight, ClipLeft, FillLeft };
enum class BoxCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// Not a pixel plane and not a control channel (Trigger, Word, Mouth, Eye).
bool isControlChannel(const RawChan& c);
bool boxEligible(const RawChan& c);
bool isRgbRow(const RawChan& c);
// Mismatch effects and special (label, mouth) effects are never moved, stretched or clipped.
bool isProtected(const EffectData& e);

// The effect editing commands over the rows of the grid view. Every command works through
// the effects database, the mirrors onto segment members and the renderer, and never writes
// at or past a channel's cell count. Messages go to the session's prompts; a command that
// cannot run leaves the sequence as it was.
class EffectCommands {
public:
    EffectCommands(Session& session, EffectStore& store, Renderer& renderer,
                   const std::vector<GuidKey>& rows);

    // The channel of a grid row; nullptr past the end or for a channel no longer there.
    RawChan* row(std::uint32_t index) const;
    // The channels of the box's rows (nullptr entries skipped), for undo recording.
    std::vector<RawChan*> boxChannels(const SelectionBox& box) const;
    // The box lies inside the grid and the sequence; says why not.
    bool checkBox(const SelectionBox& box) const;

    // "Copy From Selection Box".
    bool copy(const SelectionBox& box);
    const std::optional<SelectionBox>& copyBox() const { return m_copyBox; }
    // Esc takes the mark off the grid; what was copied can still be pasted.
    void clearCopyMark() { m_copyBox.reset(); }
    // The box's channels and the mouth channels a delete may also clear.
    std::vector<RawChan*> deleteChannels(const SelectionBox& box) const;
    // The channels a paste at this row would write to.
    std::vector<RawChan*> pasteChannels(std::uint32_t targetRow) const;
    // "Paste From Selection Box" with the target's first row and cell. Each pasted effect
    // replaces what lies under it: effects starting there are removed, one begun before is
    // cut to end where it begins. Nothing is pasted when a protected effect lies under the
    // paste; segment mismatch placeholders are left out.
    bool paste(std::uint32_t targetRow, std::uint32_t targetCell);

    // "Copy - Paste Whole Channels": source rows first..last onto the rows from targetRow, over
    // every cell with the paste rules; control and pixel-plane rows and targets past the last
    // row are skipped.
    bool pasteWholeChannels(std::uint32_t firstSource, std::uint32_t lastSource, std::uint32_t targetRow);
    std::vector<RawChan*> wholeChannelTargets(std::uint32_t firstSource, std::uint32_t lastSource,
                                              std::uint32_t targetRow) const;
    // "Remove All Effects from a Channel": every unprotected effect of a row that is neither a
    // pixel plane nor a control channel (PixelPlane effects stay); the row is rendered whole.
    // The number removed.
    int removeAllEffects(std::uint32_t rowIndex);

    bool mirrorVertical(const SelectionBox& box);
    bool mirrorHorizontal(const SelectionBox& box);

    // Delete key / "Delete All Associated with Selection Box". The rows are rendered again.
    void deleteBox(const SelectionBox& box, Progress& progress);
    // "Delete This Effect - No Selection Box Required".
    bool deleteOne(std::uint32_t rowIndex, std::uint32_t cell);
    // "Delete Selection - CAUTION - NO CHECKS MADE"; asks first unless caution is off.
    bool fastDelete(const SelectionBox& box, bool caution);

    // "Change RGB Color of 1 or more Channels": the clicked row, and the RGB rows of the box.
    void channelColor(std::uint32_t rowIndex, std::uint32_t color, const std::optional<SelectionBox>& box);
    // "Change RGB Color of 1 or more Effects".
    void effectColor(const SelectionBox& box, std::uint32_t color);
    // "Fill Empty Space with Common Level Effect": only the cells no effect covers.
    void fill(const SelectionBox& box, float level, std::uint32_t color);
    // "Chase RGB Colors Vertically": false when the box spans fewer than 3 rows.
    bool chaseVertical(const SelectionBox& box, std::uint32_t startColor, std::uint32_t endColor);
    // "Chase RGB Colors Horizontally" after its dialog.
    bool chaseHorizontal(const SelectionBox& box, std::uint32_t startColor, std::uint32_t endColor,
                         bool justColorShift, bool wholeEffect);
    // Whether the horizontal chase may open at all (first row neither control nor lighting).
    bool horizontalChaseOffered(const SelectionBox& box) const;
    bool removeChase(const SelectionBox& box);

    // The clip and fill actions of "Select the Group Action to Execute"; the number of
    // effects changed.
    int groupAction(GroupAction action, const SelectionBox& box);
    // "Move Group Click Upper Left": moves the box's effects by delta cells, all or none: when
    // the box would leave the sequence or any effect would reach another, nothing moves.
    // Protected effects stay. Returns the moved box (the same box when refused).
    SelectionBox moveGroup(const SelectionBox& box, std::int64_t delta);
    // "Chase Group - Select Corner": the corner's row moves n cells, the opposite edge stays,
    // the rows between in proportion. The first row that would collide stops the spreading.
    // The number of rows moved.
    int chaseGroup(const SelectionBox& box, BoxCorner corner, std::int64_t n);

    // What the last paste did besides adding effects.
    struct PasteReport {
        int replaced = 0;            // effects under the paste removed
        int cut = 0;                 // effects begun before a pasted effect cut to end there
        int placeholdersSkipped = 0; // segment mismatch placeholders not pasted
    };
    const PasteReport& pasteReport() const { return m_report; }

private:
    struct PasteJob {
        RawChan* source;
        CellKeys keys; // the source's keys as they were when the paste began
        RawChan* target;
    };
    struct PasteItem {
        std::uint32_t start, last; // on the target, cut at its last cell
        EffectData record;         // the source's
    };
    // The source effects of a job that a paste writes, in cell order; `missing` when one of
    // them could not be read (the items stop there).
    std::vector<PasteItem> pasteItems(const PasteJob& job, std::uint32_t c0, std::uint32_t c1,
                                      std::uint32_t targetCell, bool& missing);
    // Makes room for an effect over [first, last]: effects starting there are removed, one
    // begun before is cut to end before `first`. True when anything changed.
    bool clearUnder(RawChan& c, std::uint32_t first, std::uint32_t last);
    bool pasteRows(const std::vector<PasteJob>& jobs, std::uint32_t c0, std::uint32_t c1,
                   std::uint32_t targetCell);
    std::uint32_t cellLimit(const RawChan& c) const;
    bool read(GuidKey key, EffectData& out);
    // Adds a new record at the start cell, mirrors and renders it.
    bool addAt(RawChan& c, std::uint32_t cell, EffectData e);
    void rewriteAt(RawChan& c, std::uint32_t cell, const EffectData& e);
    // Moves an effect's key (and its members'), rewriting the record when it changed.
    void moveTo(RawChan& c, std::uint32_t from, std::uint32_t to, const EffectData& e);
    // Whether cells [first, last] hold no effect other than the one starting at `self`.
    bool freeOf(RawChan& c, std::uint32_t first, std::uint32_t last, std::optional<std::uint32_t> self);
    // Effects starting in [first, last] of a row, in cell order.
    std::vector<std::pair<std::uint32_t, GuidKey>> startsIn(const RawChan& c, std::uint32_t first,
                                                            std::uint32_t last) const;
    // Moves the box effects of one row by delta: with `all`, only when every one of them can
    // move (false otherwise); without, each that fits. Not `apply`: only says whether every
    // effect that may move fits, and changes nothing.
    bool shiftRow(RawChan& c, const SelectionBox& box, std::int64_t delta, bool all, bool apply = true);
    bool mirrorChecks(const SelectionBox& box, std::string_view notFound);
    // Takes an effect off its row; the channels whose keys changed are added to `touched`.
    void deleteEffect(RawChan& c, std::uint32_t start, const EffectData& e, std::vector<RawChan*>& touched);

    Session& m_session;
    EffectStore& m_store;
    Renderer& m_renderer;
    const std::vector<GuidKey>& m_rows; // the grid's rows: channel keys in order
    std::optional<SelectionBox> m_copyBox;
    std::pair<std::uint32_t, std::uint32_t> m_copyCells{0, 0};
    std::vector<GuidKey> m_copyRows; // source channel of each copied row, 0 = not copied
    PasteReport m_report;
};

// The per-component colour at a position of a chase: start + slope x position, truncated and
// kept in 0..255. span 0 keeps the start colour.
std::uint32_t chaseColor(std::uint32_t startColor, std::uint32_t endColor, double position, double span);

} // namespace vxo
