/*
 * Appends one dated, timed line per call to a per-day log file in the given folder, keeping the
 * file open between calls and reopening it when the clock's day number changes. file() names the
 * current day's file without opening it.
 */
#include "show/NetworkLog.h"

#include "support/DateTime.h"

namespace vxo {

namespace {

std::filesystem::path fileOfDay(const std::filesystem::path& folder, int day) {
    return folder / ("VXO_ErrorTcpIp_" + std::to_string(day) + ".txt");
}

} // namespace

NetworkLog::~NetworkLog() {
    if (m_file)
        std::fclose(m_file);
}

std::filesystem::path NetworkLog::file() const { return fileOfDay(m_folder, dayNumber(m_clock.now())); }

void NetworkLog::write(std::string_view message) {
    const LocalTime t = m_clock.now();
    const std::string line = "  " + dateText({t.year, t.month, t.day}) + " - " + timeText(t.secondsSinceMidnight()) +
                             " - " + std::string(message) + "\n";
    const int day = dayNumber(t);
    std::lock_guard lock(m_mutex);
    // This reopens on first use or on a new day. If fopen fails, m_file stays null and the line is
    // dropped, and the next write tries again.
    if (!m_file || day != m_fileDay) {
        if (m_file)
            std::fclose(m_file);
        // "e": close-on-exec.
        m_file = std::fopen(fileOfDay(m_folder, day).c_str(), "ae");
        m_fileDay = day;
    }
    if (m_file) {
        std::fwrite(line.data(), 1, line.size(), m_file);
        std::fflush(m_file);
    }
}

} // namespace vxo
