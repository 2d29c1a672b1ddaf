#pragma once

#include "editor/EffectCommands.h"
#include "model/EffectTemplates.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

class KeyGenerator;
class Ranmar;

inline constexpr std::string_view kNameExists = "Name Already Exists - Please Change";
inline constexpr std::string_view kNameMissing = "Name of Effect Group Missing";
inline constexpr std::string_view kNoEffectRows = "No Effect - Please use Cancel";
inline constexpr std::string_view kTypesStillNone = "Some Effect Types are Still Identified as None";
inline constexpr std::string_view kTemplateTableFull =
    "The Custom Effect Group Table is Full (1000 Elements) - Remove or Shorten a Group First";
inline constexpr std::string_view kDeleteRowQuestion = "Are You SURE You Want to Delete This Row";
inline constexpr std::string_view kNotEnoughChase = "Not Enough Channels for Chase";
inline constexpr std::string_view kNotEnoughDepth =
    "Not Enough X depth for number of Channels Selected for Chase";
inline constexpr std::string_view kPeriodTooSmall = "Period Too Small";
inline constexpr std::string_view kCoverageRange = "Random Coverage Out of Range - 2 to 35";
inline constexpr std::string_view kMinMaxReversed = "Random Min Max Reversed";
inline constexpr std::string_view kRandomWontLock = "Random Won't Lock";
inline constexpr std::string_view kNoGroupElements = "The Custom Effect Group has no Elements";

// The longest chain walked: the table holds no more elements than this.
inline constexpr std::size_t kMaxChainSteps = 1000;

// The elements of the chain that starts at a slot, in order. Elements are found by key with
// a linear search; the walk stops at a next key of 0, a key not found, a loop back or after
// kMaxChainSteps steps.
std::vector<std::size_t> chainSlots(const TemplateTable& table, std::size_t firstSlot);
// The first slots of all groups (elements in use whose previous key is 0), in table order.
std::vector<std::size_t> groupSlots(const TemplateTable& table);
std::vector<std::string> groupNames(const TemplateTable& table);
std::optional<std::size_t> findGroupSlot(const TemplateTable& table, std::string_view name);
std::uint32_t chainLength(const TemplateTable& table, std::size_t firstSlot);
// Drops the unused slots, keeping the order of the rest.
void compactTemplates(TemplateTable& table);

// The kind words of the editor's Type column.
std::string_view typeText(std::uint16_t kind);

// "Add or Modify a Number of Effects into a Single Group".
class TemplateEditorModel {
public:
    struct Row {
        std::string type = "None";
        std::int64_t length = 0;
        float start = 0;
        float end = 0;
        float level = 0;
        std::int64_t specific = 0;
        std::int64_t reorder = 0;
        GuidKey fromGuid = 0; // the element the row was loaded from
    };

    // Adding a new group.
    explicit TemplateEditorModel(const TemplateTable& table);
    // Modifying the group whose chain starts at the slot.
    TemplateEditorModel(const TemplateTable& table, std::size_t firstSlot);

    bool adding() const { return !m_groupSlot.has_value(); }
    std::vector<Row> rows;
    std::string name;
    bool saveAsNew = false; // "Save As New Effect" (modify only)

    // "Add an Effect": a row of Type "None" whose ReOrder is its row number.
    void addRow();
    void removeRow(std::size_t index);

    // The first failing check's message, or nullopt.
    std::optional<std::string> validate() const;
    // Writes the group into the table (call after validate()). A table without room is
    // compacted first; when still full the table is left as it was and the message given.
    std::optional<std::string> apply(TemplateTable& table, KeyGenerator& keys) const;

private:
    const TemplateTable& m_table;
    std::optional<std::size_t> m_groupSlot;
};

// "Execution of Custom Effect" settings; they last while the program runs.
struct ExecutionSettings {
    enum Mode : int { Random = 0, Butted = 1, Period = 2 };
    std::string groupName;
    int mode = Butted;
    std::uint32_t period = 0;
    bool randomIntensity = false;
    float minimum = 50.0f;
    float maximum = 100.0f;
    float coverage = 20.0f;
    bool singleEffectOnly = false;
    bool chase = false;
    bool confirmed = false;
};

// The checks of the execution dialog's OK over a selection X cells wide and Y rows high and
// a group of total length T; the first failure's message. A chase forces "Single Effect Only".
std::optional<std::string> validateExecution(ExecutionSettings& s, std::uint32_t x, std::uint32_t y,
                                             std::uint32_t total);
// What opening the dialog sets: a group longer than the selection is placed once.
void openExecution(ExecutionSettings& s, std::uint32_t x, std::uint32_t total);

// Lays a group over a box of grid rows.
class CustomGroupRunner {
public:
    CustomGroupRunner(Session& session, EffectStore& store, Renderer& renderer,
                      const std::vector<GuidKey>& rows, Ranmar& rng);

    // Runs the settings over the box; false (with a message) when the group is missing,
    // empty, or the settings fail their checks. The number of chains placed.
    std::optional<int> execute(const SelectionBox& box, const ExecutionSettings& settings);
    // Lays one copy of the chain on a row at cell d; false when refused.
    bool placeChain(RawChan& channel, std::uint32_t d, const std::vector<std::size_t>& chain,
                    std::uint32_t total, const ExecutionSettings& settings);

private:
    bool rowCovered(RawChan& c, std::uint32_t c0, std::uint32_t c1);

    Session& m_session;
    EffectStore& m_store;
    Renderer& m_renderer;
    const std::vector<GuidKey>& m_rows;
    Ranmar& m_rng;
};

} // namespace vxo
