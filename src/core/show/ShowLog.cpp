/*
 * Appends timestamped lines to one log file per date in the configured folder. append derives the
 * file name from each line's date and reopens when that name differs from the open one, so the
 * switch happens at the first line with a new date.
 */
#include "show/ShowLog.h"

namespace vxo {

ShowLogFile::~ShowLogFile() {
    if (m_file)
        std::fclose(m_file);
}

std::string ShowLogFile::fileName(const LocalTime& t) {
    char name[48];
    std::snprintf(name, sizeof name, "VXO_ShowLog_%04d-%02d-%02d.txt", t.year, t.month, t.day);
    return name;
}

void ShowLogFile::append(const LocalTime& t, std::string_view line) {
    // An empty folder turns logging off.
    if (m_folder.empty())
        return;
    const std::string name = fileName(t);
    if (name != m_openName) {
        if (m_file)
            std::fclose(m_file);
        // "a" appends; "e" asks the C library for close-on-exec.
        m_file = std::fopen((m_folder / name).c_str(), "ae");
        // A failed open clears the name, so the next append tries again.
        m_openName = m_file ? name : std::string();
    }
    if (!m_file)
        return;
    std::fprintf(m_file, "%02d:%02d:%02d %.*s\n", t.hour, t.minute, t.second, static_cast<int>(line.size()),
                 line.data());
    // Each line is flushed at once, so it is on disk even if the program stops afterwards.
    std::fflush(m_file);
}

} // namespace vxo
