#pragma once

#include "model/RawChan.h"
#include "model/ShowTables.h"
#include "support/FileChooser.h"
#include "support/UserPrompts.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

class PlayerAddressTable;
class PlayerMessenger;

inline constexpr std::string_view kTriggerTitle = "Trigger Management  -- Click on FileName Cell to Select    ----";
inline constexpr std::string_view kTriggerNameOrFileMissing = "Event Name or Executable File is Missing";
inline constexpr std::string_view kTriggerNameMissing = "Event Name Missing";
inline constexpr std::string_view kTriggerPlayerMissing = "Player ID is Missing";
inline constexpr std::string_view kTriggerPlayerRange = "Player ID Must be Between 1 and 10 or 100 if STOP ALL";
inline constexpr std::string_view kTriggerChangeFile =
    "Do you wish to Change the Execution File\r\n\r\nAssociated with this Event";
inline constexpr std::string_view kTriggerDeleteQuestion = "Are you sure you want to Delete this Event?";
inline constexpr std::string_view kTriggerPlayerNote = "Player ID of 100 and Stop Means Stop ALL Players";
inline constexpr std::uint32_t kExecutePlayerId = 1000; // how an execute trigger shows in player mode

// The rules of the trigger editor over the sequence's trigger list.
class TriggerManagement {
public:
    enum class Mode { Execute, Player };
    struct Row {
        GuidKey key = 0; // 0 = removed
        std::string eventName;
        std::string file;
        std::string commandArgs;
        std::uint32_t playerId = 0; // execute triggers hold 1000 here
        std::uint32_t playerDelay = 0;
        bool playerStop = false;
    };

    TriggerManagement(const TriggerList& list, Mode mode, GuidKey preselected);

    Mode mode() const { return m_mode; }
    std::string fileHeading() const;
    std::vector<Row>& rows() { return m_rows; }
    const std::vector<Row>& rows() const { return m_rows; }
    // A row is shown when it holds a key and belongs to the dialog's mode.
    bool visible(std::size_t row) const;
    std::optional<std::size_t> selected() const { return m_selected; }

    // "Add New Trigger Event".
    void addNew(GuidKey key);
    // The "Select" cell.
    void select(std::size_t row);
    // The file cell in execute mode: asks before replacing a file, then the file dialog.
    void chooseFile(std::size_t row, UserPrompts& prompts, FileChooser& chooser,
                    const std::filesystem::path& currentFolder);
    // "Remove Trigger Event".
    void removeSelected();
    // Right click: asks, then removes.
    void deleteRow(std::size_t row, UserPrompts& prompts);

    // "OK": nullopt after a refusal; else the list is rebuilt and the selected key (0 = none)
    // returned.
    std::optional<GuidKey> ok(UserPrompts& prompts, TriggerList& list) const;

private:
    Mode m_mode;
    std::vector<Row> m_rows;
    std::optional<std::size_t> m_selected;
};

// A trigger key covering a cell sits at the cell or one of the 9 cells before it; the start cell.
std::optional<std::uint32_t> triggerStartCovering(const CellKeys& cells, std::uint32_t cell);

inline constexpr std::string_view kTriggerOrPlayerQuestion =
    "Do you Wish to Add a Trigger or Player Command\r\n\r\nYES = Trigger         NO = Player";

// "Add/Modify Trigger Event" on a cell of a Trigger channel: the editor to open and where its
// answer goes. A covering key that is not in the list is cleared from the channel on the way.
struct TriggerPlacement {
    std::optional<std::uint32_t> start; // the covering key's start cell
    GuidKey preselected = 0;            // the covering key, when it is in the list
    std::optional<TriggerManagement::Mode> mode; // known for a key in the list; else ask
};
// Only Trigger channels (the control kind) take triggers.
bool isTriggerChannel(const RawChan& channel);
TriggerPlacement findTriggerPlacement(RawChan& channel, const TriggerList& list, std::uint32_t cell);
// After the editor's "OK" with output (0 = none): a found key is cleared or replaced at its
// start; otherwise a chosen key goes to the start found or the clicked cell. True on a change.
bool applyTriggerPlacement(RawChan& channel, const TriggerPlacement& placement, std::uint32_t cell, GuidKey output);

// The rules of "Video Start of Show".
class VideoStartShow {
public:
    struct Row {
        std::string fileName;
        bool remove = false;
    };
    VideoStartShow(const VideoStartData& videos, int delayLoadPlay, int delayPlayBegin);
    std::array<Row, VideoStartData::kPlayers>& rows() { return m_rows; }
    int delayLoadPlay = 0;
    int delayPlayBegin = 0;
    // "OK": refills every slot; true when a slot was filled (the sequence is then modified).
    bool ok(VideoStartData& videos) const;

private:
    std::array<Row, VideoStartData::kPlayers> m_rows{};
};

// The rules of "Test VXO Video Player".
class TestPlayer {
public:
    explicit TestPlayer(const PlayerAddressTable& players);
    // "Player %d @ %s" per announced player, and the player numbers behind them.
    const std::vector<std::string>& rows() const { return m_rows; }
    std::string video; // "Video To Play at Player Selected"
    enum class Button { LoadAndPlay, Play, Stop };
    // Nothing without a selected row or with fewer than 4 characters in the field.
    bool press(Button b, std::optional<std::size_t> row, PlayerMessenger& messenger) const;

private:
    std::vector<std::string> m_rows;
    std::vector<unsigned> m_players;
};

} // namespace vxo
