#pragma once

#include "support/Clock.h"

#include <filesystem>
#include <mutex>
#include <string_view>

namespace vxo {

// Appends dated lines to a diagnostic text file. Safe to call from any thread.
class TraceWriter {
public:
    explicit TraceWriter(const Clock& clock) : m_clock(clock) {}

    // Appends "date, time: - message" and a blank line; a file that cannot be opened is skipped.
    void write(const std::filesystem::path& file, std::string_view message);

    static std::string formatLine(const LocalTime& t, std::string_view message);

private:
    const Clock& m_clock;
    std::mutex m_mutex; // serialises appends so lines from two threads never interleave
};

inline constexpr std::string_view kTcpIpTraceFile = "VXO_TcpIpError.txt";

} // namespace vxo
