#pragma once

#include "support/UserPrompts.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vxo {

inline constexpr std::string_view kScheduleFileName = "VXO_ShowSchedule.vxoSS";
inline constexpr std::string_view kScheduleOpenError = "Unable to Open Show Schedule";
inline constexpr std::string_view kScheduleSaveOpenError = "Unable to Save Show Schedule";
inline constexpr std::string_view kScheduleWriteError = "Error Saving Show Schedule";
inline constexpr std::string_view kEventIncomplete = "Not All of the Data has been Acquired";
inline constexpr std::string_view kEventEndsAtStart =
    "The Show Ends when it Starts - Choose Another End Time (an End before the Start Plays Past Midnight)";
inline constexpr std::string_view kNoShowsToday = "There are now Shows Scheduled for Today";
inline constexpr std::string_view kScheduleHint = "Right Click to Select and then Copy/Paste";
inline constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

inline constexpr int kScheduleDays = 7;
inline constexpr int kEventsPerDay = 4;
inline constexpr std::uint32_t kOneSecondAfterMidnight = 1;
inline constexpr std::uint32_t kOneSecondBeforeMidnight = 86399;

struct ScheduleEvent {
    std::uint32_t start = 0; // seconds after local midnight; 0 = not set
    std::uint32_t end = 0;   // 0 = not set; before the start: the event runs past midnight
    std::string playList;    // file name in the export folder, extension included
    std::uint32_t playOnce = 0;
    std::uint32_t remoteFromStart = 0;

    bool isSet() const { return start != 0; }
    bool operator==(const ScheduleEvent&) const = default;
};

// Day 0 = Sunday; 4 events a day.
using ShowScheduleTable = std::array<std::array<ScheduleEvent, kEventsPerDay>, kScheduleDays>;

// The schedule lives in the data folder: the working folder moves when a sequence opens.
std::filesystem::path scheduleFile(const std::filesystem::path& dataFolder);

enum class ScheduleRead { Missing, Unparsable, Read };
// Every complete event at its own grid position; incomplete ones stay unset.
ScheduleRead readSchedule(const std::filesystem::path& file, ShowScheduleTable& grid);
// The runner's form: each day's complete events packed to the front in file order.
ShowScheduleTable packSchedule(const ShowScheduleTable& grid);

enum class ScheduleWrite { Saved, OpenFailed, WriteFailed };
ScheduleWrite writeSchedule(const std::filesystem::path& file, const ShowScheduleTable& grid);

// "Xmas.vxoPL\nStart: 7:05:00 PM\nEnd: 9:00:00 PM\nRepeat PlayList"; empty for an unset event.
std::string eventCellText(const ScheduleEvent& e);

// Loading for a show: the runner's table, or nullopt (with the message) when the file cannot
// be parsed. A day without events is told but the show starts all the same.
std::optional<ShowScheduleTable> loadScheduleForShow(const std::filesystem::path& dataFolder, int weekdayToday,
                                                     UserPrompts& prompts);

// The rules of the "Show Schedule" editor.
class ShowSchedule {
public:
    explicit ShowSchedule(std::filesystem::path dataFolder);

    // Clears the table and reads the file ("Unable to Open Show Schedule" when it does not parse).
    void open(UserPrompts& prompts);
    const ShowScheduleTable& table() const { return m_grid; }
    const ScheduleEvent& event(int day, int row) const { return m_grid.at(day).at(row); }
    void setEvent(int day, int row, ScheduleEvent e) { m_grid.at(day).at(row) = std::move(e); }
    std::string cellText(int day, int row) const { return eventCellText(event(day, row)); }

    // Copy by right clicks: the first marks a cell, the next copies the marked event there
    // (keeping the target's remote-control flag) and clears the mark.
    void rightClick(int day, int row);
    struct Cell {
        int day = 0;
        int row = 0;
        bool operator==(const Cell&) const = default;
    };
    std::optional<Cell> marked() const { return m_marked; }

    // "OK": true when the whole file was written and the dialog closes.
    bool ok(UserPrompts& prompts);

private:
    std::filesystem::path m_dataFolder;
    ShowScheduleTable m_grid{};
    std::optional<Cell> m_marked;
};

// The rules of the "Show Event" dialog.
class ShowEventData {
public:
    explicit ShowEventData(const ScheduleEvent& e) : m_event(e) {}

    ScheduleEvent& event() { return m_event; }
    const ScheduleEvent& event() const { return m_event; }
    bool deleteFromShow = false;

    // "OK": the event to store (cleared when deleting), or nullopt after the refusal message.
    std::optional<ScheduleEvent> ok(UserPrompts& prompts) const;

private:
    ScheduleEvent m_event;
};

// The rules of the "Select Time" picker.
class SelectTime {
public:
    enum class Special { None, AfterMidnight, BeforeMidnight };
    explicit SelectTime(std::uint32_t input);

    int hourPosition() const { return m_hour; }     // 0 = "12:00", 1..11
    int minutePosition() const { return m_minute; } // 0 = ":00" .. 11 = ":55"
    bool pm() const { return m_pm; }
    Special special() const { return m_special; }

    void chooseHour(int position);
    void chooseMinute(int position);
    void choosePm(bool pm);
    void chooseSpecial(Special s);
    // The time "OK" returns.
    std::uint32_t result() const;

private:
    int m_hour = -1;
    int m_minute = -1;
    bool m_pm = false;
    Special m_special = Special::None;
};

} // namespace vxo
