#pragma once

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <span>

namespace vxo {

inline constexpr const char* kOutputTraceFile = "DebugOutPutDataStream.txt";

// The debug trace of the output stream. Any thread may write; closing waits for a line being
// written, since every line is written under the one mutex.
class OutputTrace {
public:
    ~OutputTrace() { close(); }
    // Appends to the file, writing the "Opened" line with today's date; false when it cannot.
    bool open(const std::filesystem::path& file);
    void close();
    bool isOpen() const { return m_open.load(std::memory_order_acquire); }

    void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // "TM %u - U%d Tic %d - " and every byte; the E1.31 header marked off when asked.
    void dump(std::uint32_t universe, std::uint32_t cell, std::span<const std::uint8_t> bytes, bool e131);
    // Milliseconds of the system's monotonic clock.
    static std::uint32_t nowMs();

private:
    std::mutex m_mutex; // guards m_file and every write to it
    std::FILE* m_file = nullptr;
    std::atomic<bool> m_open{false};
    std::uint32_t m_openedMs = 0;
};

} // namespace vxo
