#pragma once

#include "model/GuidKey.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class Session;

inline constexpr std::string_view kDeleteSelectedQuestion =
    "AreYou SURE you want ALL of the Selected Channels Deleted?";
inline constexpr std::string_view kDeleteOneQuestion =
    "Are you Really Sure yo want to Delete this Channel?\r\n\r\nThere is NO Undo --- Are You SURE?";
inline constexpr std::string_view kRemovedAtEnd = "Channel will be Removed when you Terminate the Program";
inline constexpr std::string_view kCancelQuestion = "Are you Sure to want to Exit without Saving\r\n\r\nYES "
                                                    "- Exit no Save\r\n\r\nNO --- Continue Just a Fat Finger";
inline constexpr std::string_view kBadCurveSelection = "Bad Dimming Curve Selection";
inline constexpr std::string_view kBadCurveToAdd = "Bad Dimming Curve File to Add";
inline constexpr std::string_view kShutDownAfterRemoval =
    "We Must Shut Down to Properly Structure after Removing Channels";

// One row of the "Channel Manager" grid: a copy of a channel's editable values.
struct ChannelRow {
    std::string name;
    std::uint32_t universe = 0;
    std::uint32_t channel = 0;
    std::uint32_t color = 0xFFFFFF;
    GuidKey key = 0;
    bool active = true;
    bool rgb = false;
    std::string dimmingCurve;
    bool pixelPlane = false;
    std::uint32_t pixelCount = 0;    // members of a pixel plane
    std::uint32_t pixelPosition = 0; // position of a pixel in its plane (0 = not a pixel)
    std::uint32_t preview = 0;
    GuidKey planeKey = 0;
    std::uint32_t multiDmxGroup = 0;
    bool segment = false;          // the segment flag: segment parents and pixel planes
    std::uint32_t controlType = 0; // 1..4 control kinds, 20 + lighting kind
    bool grb = false;
    std::uint32_t displayOrder = 0;
    std::uint32_t rowNumber = 0; // order the row was made in, for sorting back

    bool segmentParent() const { return segment && !pixelPlane; }
    // Pixel planes, segment parents and control or lighting rows are left out of bulk edits.
    bool ordinary() const { return !pixelPlane && !segment && controlType == 0; }
    bool universeLocked() const { return pixelPlane || controlType != 0; } // and the RGB cell
    bool channelLocked() const { return pixelPlane; } // a control channel's number stays editable
    // Names this short (such as "None") mean no curve to the output side.
    bool hasCurve() const { return dimmingCurve.size() > 6; }
    std::string pixelsText() const;
    std::string controlText() const;
};

// Control kinds offered by "Add Control Channel".
enum ControlKind : std::uint32_t { kTrigger = 1, kWord = 2, kMouth = 3, kEye = 4 };

// The numbers the dialog takes in. Each is refused beyond what the channel record holds, so
// nothing is cut down when it is saved.
enum class NumberField { Count, Universe, Channel, MultiDmxGroup, Preview };
std::uint32_t largestOf(NumberField field);
// What the user is told when a number is refused.
std::string rangeMessage(NumberField field);

// The rules of the "Channel Manager" dialog over a grid of rows; nothing reaches the channel
// table until saveAll().
class ChannelManagerModel {
public:
    explicit ChannelManagerModel(Session& session);

    std::vector<ChannelRow>& rows() { return m_rows; }
    const std::vector<ChannelRow>& rows() const { return m_rows; }
    // Rows shown (deleted rows are hidden).
    std::vector<std::size_t> visibleRows() const;

    // A number the user typed; nullopt, after the range message, when it is no whole number
    // or too large for the field.
    std::optional<std::uint32_t> readNumber(NumberField field, std::string_view text);
    // A number typed into a row's cell; false (the old value kept) when refused or locked.
    bool setCell(std::size_t row, NumberField field, std::string_view text);

    // The edits below that take a number refuse, with the range message, a value or a run of
    // channels past the field's range, and change nothing then.

    // Appends count rows named "<U>CH<ccccc>" from the starting channel; returns the channel
    // after the last one added (the starting channel when refused).
    std::uint32_t add(std::uint32_t count, std::uint32_t universe, std::uint32_t startChannel);
    bool renumberSelection(const std::vector<std::size_t>& selected, std::uint32_t start);
    bool renumberUniverse(const std::vector<std::size_t>& selected, std::uint32_t universe);
    bool renumberAllForOutput();
    void setRgb(const std::vector<std::size_t>& selected, bool rgb);
    bool setMultiDmxGroup(const std::vector<std::size_t>& selected, std::uint32_t group);
    bool setPreview(const std::vector<std::size_t>& selected, std::uint32_t preview);
    // Remembers a curve file chosen in the DimmingCurves folder; false (after the message) for
    // a file of another kind.
    bool chooseCurve(const std::string& fileName);
    void addCurve(const std::vector<std::size_t>& selected);
    void setCurve(std::size_t row, const std::string& fileName); // "None" clears
    // Per model row: it names a curve file the DimmingCurves folder does not hold.
    std::vector<bool> missingCurves() const;
    void addControlChannel(ControlKind kind);
    void rename(const std::vector<std::size_t>& selected, std::string_view text);
    void setGrb(const std::vector<std::size_t>& selected, bool grb);
    void setColor(std::size_t row, std::uint32_t color);
    // Both deletions ask first; true when rows were deleted. A deletion marks the session's
    // channels removed at once: the program restructures when the dialog closes, even after
    // Cancel.
    bool deleteSelected(const std::vector<std::size_t>& selected);
    bool deleteRow(std::size_t row);
    void sortByRowNumber();
    void sortForOutput(); // Multiple DMX Group, then Universe, then Channel
    // True when the dialog may close without saving.
    bool cancel();
    // Writes every row back to the channel table.
    void saveAll();

    bool channelsRemoved() const { return m_removed; }
    const std::string& chosenCurve() const { return m_curve; }

private:
    bool fits(NumberField field, std::uint64_t value);
    void markDeleted(ChannelRow& row);

    Session& m_session;
    std::vector<ChannelRow> m_rows;
    std::string m_curve;
    bool m_curveIsRgb = false;
    bool m_removed = false;
    std::uint32_t m_nextRowNumber = 0;
};

// The colour rule on save: near-white and near-black are stored as white.
std::uint32_t savedChannelColor(std::uint32_t color);

} // namespace vxo
