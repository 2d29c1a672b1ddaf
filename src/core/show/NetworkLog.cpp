#include "show/NetworkLog.h"

#include "support/DateTime.h"

#include <cstdio>

namespace vxo {

std::filesystem::path NetworkLog::file() const {
    return m_folder / ("VXO_ErrorTcpIp_" + std::to_string(dayNumber(m_clock.now())) + ".txt");
}

void NetworkLog::write(std::string_view message) {
    const LocalTime t = m_clock.now();
    const std::string line = "  " + dateText({t.year, t.month, t.day}) + " - " + timeText(t.secondsSinceMidnight()) +
                             " - " + std::string(message) + "\n";
    std::lock_guard lock(m_mutex);
    if (std::FILE* f = std::fopen(file().c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

} // namespace vxo
