/*
 * Reads, packs, writes and displays the weekly show schedule, a grid of seven days by four events
 * kept as XML, and holds the rules of the schedule editor, the event dialog and the time picker.
 * readSchedule fills a grid cell by cell from element paths and leaves incomplete or out-of-day
 * events unset. loadScheduleForShow packs that grid for the runner. ShowSchedule keeps its own
 * grid, copies events by two right clicks and writes the whole grid back on OK. SelectTime turns
 * seconds after midnight into hour, five-minute and PM positions and back, with two special times
 * at the ends of the day.
 */
#include "show/ShowSchedule.h"

#include "kit/XmlReader.h"
#include "kit/XmlWriter.h"
#include "support/DateTime.h"

#include <charconv>
#include <cstdio>

namespace vxo {

namespace {

// from_chars stops at the first non-digit and leaves v untouched when no digit leads or the number
// overflows, so an empty or garbled field reads as 0, which for a start time means unset.
std::uint32_t parseUnsigned(std::string_view s) {
    s = skipXmlBlanks(s);
    std::uint32_t v = 0;
    std::from_chars(s.data(), s.data() + s.size(), v);
    return v;
}

// Loop indices are zero-based but the path positions are one-based: day 0, event 2 and
// "h_StartTime" give "/VXO_ShowSchedule/DOW[1]/Event[3]/h_StartTime".
std::string fieldPath(int day, int event, std::string_view field) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "/VXO_ShowSchedule/DOW[%d]/Event[%d]/", day + 1, event + 1);
    return buf + std::string(field);
}

} // namespace

std::filesystem::path scheduleFile(const std::filesystem::path& dataFolder) {
    return dataFolder / kScheduleFileName;
}

ScheduleRead readSchedule(const std::filesystem::path& file, ShowScheduleTable& grid) {
    // Clearing first means every return, Missing and Unparsable included, leaves an all-unset
    // table rather than older events.
    grid = {};
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return ScheduleRead::Missing;
    XmlReader xml;
    if (xml.parseFile(file) != 0)
        return ScheduleRead::Unparsable;
    for (int d = 0; d < kScheduleDays; ++d) {
        for (int e = 0; e < kEventsPerDay; ++e) {
            const auto list = xml.textAt(fieldPath(d, e, "h_PlayList"));
            const auto start = xml.textAt(fieldPath(d, e, "h_StartTime"));
            const auto end = xml.textAt(fieldPath(d, e, "h_EndTime"));
            const auto once = xml.textAt(fieldPath(d, e, "h_PlayOnce"));
            // All four fields are required, and a cell missing any of them stays unset;
            // h_RemoteControlFromStart is optional and stays 0 when absent.
            if (!list || !start || !end || !once)
                continue;
            ScheduleEvent ev;
            ev.playList = *list;
            ev.start = parseUnsigned(*start);
            ev.end = parseUnsigned(*end);
            // Any nonzero value is stored as 1, so "2" reads back as 1.
            ev.playOnce = parseUnsigned(*once) != 0 ? 1 : 0;
            // A time beyond the day (a hand-edited file) cannot be scheduled: the event is unset.
            if (ev.start > kOneSecondBeforeMidnight || ev.end > kOneSecondBeforeMidnight)
                continue;
            if (auto r = xml.textAt(fieldPath(d, e, "h_RemoteControlFromStart")))
                ev.remoteFromStart = parseUnsigned(*r) != 0 ? 1 : 0;
            // Each event keeps its own position, so a blank cell between two events stays a gap
            // until packSchedule closes it.
            grid[d][e] = std::move(ev);
        }
    }
    return ScheduleRead::Read;
}

// Example: a day with events only at positions 1 and 3 comes out with them at 0 and 1, in that
// order, and 2 and 3 unset. An unset position 0 therefore means the day has no event.
ShowScheduleTable packSchedule(const ShowScheduleTable& grid) {
    ShowScheduleTable packed{};
    for (int d = 0; d < kScheduleDays; ++d) {
        int next = 0;
        for (const auto& e : grid[d])
            if (e.isSet())
                packed[d][next++] = e;
    }
    return packed;
}

ScheduleWrite writeSchedule(const std::filesystem::path& file, const ShowScheduleTable& grid) {
    XmlWriter w(file);
    if (!w.open())
        return ScheduleWrite::OpenFailed;
    w.startTag("VXO_ShowSchedule");
    for (const auto& day : grid) {
        w.startTag("DOW");
        for (const auto& e : day) {
            // An unset cell is written as a default event, so a play list left in a cell whose
            // start is 0 is not saved. Every day still gets four Event elements, which keeps
            // positions matching what readSchedule expects.
            const ScheduleEvent out = e.isSet() ? e : ScheduleEvent{};
            w.startTag("Event");
            w.text("h_PlayList", out.playList);
            w.number("h_StartTime", out.start);
            w.number("h_EndTime", out.end);
            w.number("h_PlayOnce", out.playOnce);
            w.number("h_RemoteControlFromStart", out.remoteFromStart);
            w.endTag("Event");
        }
        w.endTag("DOW");
    }
    w.endTag("VXO_ShowSchedule");
    // Only a failed open is told apart; any failure met while writing or closing shows up here as
    // WriteFailed.
    return w.close() ? ScheduleWrite::Saved : ScheduleWrite::WriteFailed;
}

std::string eventCellText(const ScheduleEvent& e) {
    if (!e.isSet())
        return {};
    return e.playList + "\nStart: " + timeTextWithSeconds(static_cast<int>(e.start)) +
           "\nEnd: " + timeTextWithSeconds(static_cast<int>(e.end)) + "\n" +
           (e.playOnce ? "Play Once" : "Repeat PlayList");
}

std::optional<ShowScheduleTable> loadScheduleForShow(const std::filesystem::path& dataFolder, int weekdayToday,
                                                     UserPrompts& prompts) {
    ShowScheduleTable grid{};
    // Both Missing and Unparsable refuse the show here, whereas ShowSchedule::open complains only
    // about Unparsable.
    if (readSchedule(scheduleFile(dataFolder), grid) != ScheduleRead::Read) {
        prompts.message(kScheduleOpenError);
        return std::nullopt;
    }
    const ShowScheduleTable packed = packSchedule(grid);
    // A weekday outside 0..6 skips the check. Because the table is packed, looking at position 0
    // is enough.
    if (weekdayToday >= 0 && weekdayToday < kScheduleDays && !packed[weekdayToday][0].isSet())
        prompts.message(kNoShowsToday);
    return packed;
}

ShowSchedule::ShowSchedule(std::filesystem::path dataFolder) : m_dataFolder(std::move(dataFolder)) {}

void ShowSchedule::open(UserPrompts& prompts) {
    // Reopening drops a pending copy mark. A missing file gives an empty grid with no message.
    m_marked.reset();
    if (readSchedule(scheduleFile(m_dataFolder), m_grid) == ScheduleRead::Unparsable)
        prompts.message(kScheduleOpenError);
}

void ShowSchedule::rightClick(int day, int row) {
    if (!m_marked) {
        m_marked = Cell{day, row};
        return;
    }
    // at() throws std::out_of_range for a cell outside the grid. Right-clicking the marked cell
    // again copies it onto itself, and remoteFromStart is left as it was on the target.
    const ScheduleEvent& from = event(m_marked->day, m_marked->row);
    ScheduleEvent& to = m_grid.at(day).at(row);
    to.start = from.start;
    to.end = from.end;
    to.playList = from.playList;
    to.playOnce = from.playOnce;
    m_marked.reset();
}

// Either failure shows its message and returns false.
bool ShowSchedule::ok(UserPrompts& prompts) {
    switch (writeSchedule(scheduleFile(m_dataFolder), m_grid)) {
    case ScheduleWrite::OpenFailed:
        prompts.message(kScheduleSaveOpenError);
        return false;
    case ScheduleWrite::WriteFailed:
        prompts.message(kScheduleWriteError);
        return false;
    case ScheduleWrite::Saved:
        break;
    }
    return true;
}

std::optional<ScheduleEvent> ShowEventData::ok(UserPrompts& prompts) const {
    // Deleting skips validation and returns a default, unset event.
    if (deleteFromShow)
        return ScheduleEvent{};
    // A time of 0 means it was never picked, and play-list names under five characters are
    // refused.
    if (m_event.start == 0 || m_event.end == 0 || m_event.playList.size() < 5) {
        prompts.message(kEventIncomplete);
        return std::nullopt;
    }
    // An end before the start runs past midnight; an end at the start would never play.
    if (m_event.end == m_event.start) {
        prompts.message(kEventEndsAtStart);
        return std::nullopt;
    }
    return m_event;
}

// Example: 70200 s is 19:30, giving hour 19, position 7, PM, and minute (1800 / 60) / 5 = 6,
// ":30". Minutes round down to five, and %24 folds values past a day.
SelectTime::SelectTime(std::uint32_t input) {
    if (input == kOneSecondAfterMidnight) {
        m_special = Special::AfterMidnight;
    } else if (input == kOneSecondBeforeMidnight) {
        m_special = Special::BeforeMidnight;
    } else {
        const std::uint32_t hour = (input / 3600) % 24;
        m_hour = static_cast<int>(hour % 12);
        m_pm = hour >= 12;
        m_minute = static_cast<int>((input % 3600) / 60 / 5);
    }
}

void SelectTime::chooseHour(int position) {
    m_hour = position;
    m_special = Special::None;
}

void SelectTime::chooseMinute(int position) {
    m_minute = position;
    m_special = Special::None;
}

void SelectTime::choosePm(bool pm) { m_pm = pm; }

// A special time sets both positions to -1, so neither shows as selected; choosing an hour or
// minute returns to None.
void SelectTime::chooseSpecial(Special s) {
    m_special = s;
    if (s != Special::None) {
        m_hour = -1;
        m_minute = -1;
        m_pm = false;
    }
}

std::uint32_t SelectTime::result() const {
    if (m_special == Special::AfterMidnight)
        return kOneSecondAfterMidnight;
    if (m_special == Special::BeforeMidnight)
        return kOneSecondBeforeMidnight;
    // Unchosen positions count as 0. Hour 7, minute 6, PM gives 19 × 3600 + 6 × 300 = 70200.
    // Position 0 in the AM gives 0, which ShowEventData::ok treats as unset.
    const int hour = (m_hour < 0 ? 0 : m_hour) + (m_pm ? 12 : 0);
    return static_cast<std::uint32_t>(hour * 3600 + (m_minute < 0 ? 0 : m_minute) * 300);
}

} // namespace vxo
