#include "support/TraceWriter.h"

#include "support/DateTime.h"

#include <cstdio>
#include <memory>

namespace vxo {

std::string TraceWriter::formatLine(const LocalTime& t, std::string_view message) {
    const std::string date = dateText({t.year, t.month, t.day});
    const std::string time = timeText(t.secondsSinceMidnight());
    std::string line;
    line.reserve(date.size() + time.size() + message.size() + 8);
    line.append(date).append(", ").append(time).append(": - ").append(message).append("\n\n");
    return line;
}

void TraceWriter::write(const std::filesystem::path& file, std::string_view message) {
    const std::string line = formatLine(m_clock.now(), message);
    std::lock_guard lock(m_mutex);
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "ab"), &std::fclose);
    if (!f)
        return;
    std::fwrite(line.data(), 1, line.size(), f.get());
}

} // namespace vxo
