#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxo {

// The program's version as the crash report and the update check name it.
inline constexpr int kVersionNumber = 11;
inline constexpr char kVersionLetter = 'H';

// The Windows exception code a fault signal stands for (0 when none does), and its name
// ("EXCEPTION_UNKNOWN" for a code outside the table). nearStackPointer: the faulting address
// lies beside the stack pointer, i.e. the stack ran out.
std::uint32_t exceptionCodeOfSignal(int signal, int siCode, bool nearStackPointer);
std::string_view exceptionName(std::uint32_t code);

// A fixed buffer filled without allocating or locking, so the signal handler can build the
// report in it. Text beyond the capacity is dropped.
class SafeText {
public:
    SafeText(char* buffer, std::size_t capacity) : m_buf(buffer), m_cap(capacity) {}
    SafeText& text(std::string_view s);
    // Decimal with at least minDigits digits (zero-padded) right-aligned in width blanks.
    SafeText& number(std::int64_t v, int width = 0, int minDigits = 1);
    // "%#x"-style: "0x" and lowercase hex digits, "0" for zero.
    SafeText& hex(std::uint64_t v);
    // Fixed point with the given decimals, right-aligned in width (padded with pad).
    SafeText& fixed(double v, int decimals, int width, char pad = ' ');
    // "%lu hrs %2.2lu min %09.6lf sec" of a duration in 100-ns units.
    SafeText& duration(std::uint64_t units100ns);
    std::string_view view() const { return {m_buf, m_len}; }
    std::size_t size() const { return m_len; }

private:
    void put(char c) {
        if (m_len < m_cap)
            m_buf[m_len++] = c;
    }
    char* m_buf;
    std::size_t m_cap;
    std::size_t m_len = 0;
};

struct CivilTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
// The broken-down time of a count of seconds since 1970 (no time zone applied).
CivilTime civilOfSeconds(std::int64_t seconds);

// Everything the report says, gathered at the crash.
struct CrashFacts {
    std::string_view fileName;
    std::string_view reason;
    CivilTime crashTime;
    std::string_view programPath;
    int programMonth = 0, programDay = 0, programYear = 0;
    std::string_view user;
    std::string_view computer;
    int memoryLoad = 0;                                                                             // percent
    std::uint64_t totalPhysical = 0, availablePhysical = 0, totalVirtual = 0, availableVirtual = 0; // bytes
    bool haveMemoryCounters = false;
    std::int64_t pageFaults = 0, workingSet = 0, peakWorkingSet = 0, pagedPool = 0, peakPagedPool = 0,
                 nonPagedPool = 0, peakNonPagedPool = 0, pagefile = 0, peakPagefile = 0;
    bool haveTimes = false;
    CivilTime creationTime;
    std::uint64_t lifeTime = 0, kernelTime = 0, userTime = 0; // 100-ns units
    std::uint32_t exceptionCode = 0;
    std::uint64_t address = 0;
    std::string_view watchMenu; // the lines of WatchMenu.txt; empty when there is none
    bool haveWatchMenu = false;
};

// The report text, in the order the developer reads it; ends with "\nEOF\n".
void writeCrashReport(SafeText& out, const CrashFacts& facts);

// "VarnelCrashRpt_VXO_11H_<computer>-<user>_<day>-<seconds>.txt" (and ".dmp").
void writeReportName(SafeText& out, std::string_view computer, std::string_view user, int day, int seconds,
                     std::string_view extension);

inline constexpr std::string_view kReportPrefix = "VarnelCrashRpt";
inline constexpr std::string_view kCorruptedAudio = "Corrupted Audio File";
inline constexpr std::string_view kCorruptedAudioMessage =
    "It Appears you are using a Corrupted Audio File\r\n\r\nVXO can NOT Play this file.\r\n\r\nI am Shutting "
    "Down Now!!!";

} // namespace vxo
