/*
 * Writes a debug trace of the output stream, appended to one file across runs. open writes a date
 * line and records the start time that dump's TM values count from. line and dump check the atomic
 * flag first, so writing to a closed trace takes no lock. They then check the file again under the
 * mutex, because close may run between the two checks.
 */
#include "output/OutputTrace.h"

#include <ctime>

namespace vxo {

std::uint32_t OutputTrace::nowMs() {
    // Truncated to 32 bits, so the value wraps; dump prints unsigned differences, which stay
    // correct across a wrap for spans under about 49 days.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool OutputTrace::open(const std::filesystem::path& file) {
    std::lock_guard lock(m_mutex);
    // Opening again while the trace is open keeps the current file and start time.
    if (m_file)
        return true;
    m_file = std::fopen(file.c_str(), "ae"); // close-on-exec: trigger programs inherit nothing
    if (!m_file)
        return false;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The date is written as month/day/two-digit year.
    std::fprintf(m_file, "\n\nOpened %2.2d/%2.2d/%2.2d\n\n", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    m_openedMs = nowMs();
    m_open.store(true, std::memory_order_release);
    return true;
}

void OutputTrace::close() {
    std::lock_guard lock(m_mutex);
    m_open.store(false, std::memory_order_release);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void OutputTrace::line(const char* format, ...) {
    if (!isOpen())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(m_file, format, args);
    va_end(args);
}

void OutputTrace::dump(std::uint32_t universe, std::uint32_t cell, std::span<const std::uint8_t> bytes, bool e131) {
    if (!isOpen())
        return;
    std::lock_guard lock(m_mutex);
    if (!m_file)
        return;
    std::fprintf(m_file, "TM %u - U%u Tic %u - ", nowMs() - m_openedMs, universe, cell);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // When e131 is set, a marker goes before byte 126, splitting the packet header from the
        // data that follows.
        if (e131 && i == 126)
            std::fputs("<<|OutPutData Follows|>>, ", m_file);
        std::fprintf(m_file, "%d, ", bytes[i]);
    }
    std::fputc('\n', m_file);
}

} // namespace vxo
