#include "support/CrashReport.h"

#include <csignal>

namespace vxo {

std::uint32_t exceptionCodeOfSignal(int signal, int siCode, bool nearStackPointer) {
    switch (signal) {
    case SIGSEGV:
        return nearStackPointer ? 0xC00000FD : 0xC0000005;
    case SIGBUS:
        return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
    case SIGILL:
        return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGTRAP:
        return siCode == TRAP_TRACE ? 0x80000004 : 0x80000003;
    case SIGFPE:
        switch (siCode) {
        case FPE_INTDIV:
            return 0xC0000094;
        case FPE_INTOVF:
            return 0xC0000095;
        case FPE_FLTDIV:
            return 0xC000008E;
        case FPE_FLTOVF:
            return 0xC0000091;
        case FPE_FLTUND:
            return 0xC0000093;
        case FPE_FLTRES:
            return 0xC000008F;
        case FPE_FLTINV:
            return 0xC0000090;
        case FPE_FLTSUB:
            return 0xC000008C;
        default:
            return 0xC0000090;
        }
    default:
        return 0;
    }
}

std::string_view exceptionName(std::uint32_t code) {
    switch (code) {
    case 0x80000001:
        return "EXCEPTION_GUARD_PAGE";
    case 0x80000002:
        return "EXCEPTION_DATATYPE_MISALIGNMENT";
    case 0x80000003:
        return "EXCEPTION_BREAKPOINT";
    case 0x80000004:
        return "EXCEPTION_SINGLE_STEP";
    case 0xC0000005:
        return "EXCEPTION_ACCESS_VIOLATION";
    case 0xC0000006:
        return "EXCEPTION_IN_PAGE_ERROR";
    case 0xC0000008:
        return "EXCEPTION_INVALID_HANDLE";
    case 0xC000001D:
        return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case 0xC0000025:
        return "EXCEPTION_NONCONTINUABLE_EXCEPTION";
    case 0xC0000026:
        return "EXCEPTION_INVALID_DISPOSITION";
    case 0xC000008C:
        return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    case 0xC000008D:
        return "EXCEPTION_FLT_DENORMAL_OPERAND";
    case 0xC000008E:
        return "EXCEPTION_FLT_DIVIDE_BY_ZERO";
    case 0xC000008F:
        return "EXCEPTION_FLT_INEXACT_RESULT";
    case 0xC0000090:
        return "EXCEPTION_FLT_INVALID_OPERATION";
    case 0xC0000091:
        return "EXCEPTION_FLT_OVERFLOW";
    case 0xC0000092:
        return "EXCEPTION_FLT_STACK_CHECK";
    case 0xC0000093:
        return "EXCEPTION_FLT_UNDERFLOW";
    case 0xC0000094:
        return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case 0xC0000095:
        return "EXCEPTION_INT_OVERFLOW";
    case 0xC0000096:
        return "EXCEPTION_PRIV_INSTRUCTION";
    case 0xC00000FD:
        return "EXCEPTION_STACK_OVERFLOW";
    default:
        return "EXCEPTION_UNKNOWN";
    }
}

SafeText& SafeText::text(std::string_view s) {
    for (char c : s)
        put(c);
    return *this;
}

SafeText& SafeText::number(std::int64_t v, int width, int minDigits) {
    char digits[24];
    int n = 0;
    const bool negative = v < 0;
    std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    do {
        digits[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && n < 22);
    while (n < minDigits && n < 22)
        digits[n++] = '0';
    for (int pad = width - n - (negative ? 1 : 0); pad > 0; --pad)
        put(' ');
    if (negative)
        put('-');
    while (n > 0)
        put(digits[--n]);
    return *this;
}

SafeText& SafeText::hex(std::uint64_t v) {
    if (v == 0) {
        put('0');
        return *this;
    }
    char digits[16];
    int n = 0;
    while (v != 0) {
        digits[n++] = "0123456789abcdef"[v & 0xF];
        v >>= 4;
    }
    put('0');
    put('x');
    while (n > 0)
        put(digits[--n]);
    return *this;
}

SafeText& SafeText::fixed(double v, int decimals, int width, char pad) {
    const bool negative = v < 0;
    if (negative)
        v = -v;
    std::uint64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const auto scaled = static_cast<std::uint64_t>(v * static_cast<double>(scale) + 0.5);
    const std::uint64_t whole = scaled / scale;
    std::uint64_t frac = scaled % scale;
    char buf[48];
    int n = 0;
    for (int i = 0; i < decimals; ++i) {
        buf[n++] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    if (decimals > 0)
        buf[n++] = '.';
    std::uint64_t w = whole;
    do {
        buf[n++] = static_cast<char>('0' + w % 10);
        w /= 10;
    } while (w != 0 && n < 44);
    const int total = n + (negative ? 1 : 0);
    if (pad == '0') {
        if (negative)
            put('-');
        for (int i = total; i < width; ++i)
            put('0');
    } else {
        for (int i = total; i < width; ++i)
            put(' ');
        if (negative)
            put('-');
    }
    while (n > 0)
        put(buf[--n]);
    return *this;
}

SafeText& SafeText::duration(std::uint64_t units) {
    const std::uint64_t hours = units / 36'000'000'000ull;
    units %= 36'000'000'000ull;
    const std::uint64_t minutes = units / 600'000'000ull;
    units %= 600'000'000ull;
    // Seconds with six decimals, rounded at the seventh (100-ns) digit.
    const std::uint64_t micro = (units + 5) / 10;
    number(static_cast<std::int64_t>(hours)).text(" hrs ");
    number(static_cast<std::int64_t>(minutes), 2, 2).text(" min ");
    number(static_cast<std::int64_t>(micro / 1'000'000), 2, 2).text(".");
    number(static_cast<std::int64_t>(micro % 1'000'000), 0, 6).text(" sec");
    return *this;
}

CivilTime civilOfSeconds(std::int64_t seconds) {
    std::int64_t days = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days since 1970-01-01 to a proleptic Gregorian date (era arithmetic, no tables).
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2 ? 1 : 0));
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest % 3600 / 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

namespace {

void dateTime(SafeText& out, const CivilTime& t) {
    out.number(t.year, 0, 4).text("-").number(t.month, 0, 2).text("-").number(t.day, 0, 2).text(" ");
    out.number(t.hour, 0, 2).text(":").number(t.minute, 0, 2).text(":").number(t.second, 0, 2);
}

double megabytes(std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1048576.0;
}

} // namespace

void writeCrashReport(SafeText& out, const CrashFacts& f) {
    out.text("\n").text(f.fileName).text("\n\n");
    out.text("Crash Exit Value of 0\n\n");
    out.text(f.reason).text("\n\n");
    out.text("******** Varnel's Exception Report ********\r\nReport Date (Crash Date): ");
    dateTime(out, f.crashTime);
    out.text("\r\nApplication: ").text(f.programPath).text(" ");
    out.number(f.programMonth).text("-").number(f.programDay).text("-").number(f.programYear);
    out.text("\r\nUserID: ").text(f.user).text("\r\nComputer: ").text(f.computer);

    out.text("\nCurrent Memory Load:\t\t").number(f.memoryLoad).text("%");
    out.text("\r\nTotal Physical Memory:\t\t").fixed(megabytes(f.totalPhysical), 2, 7).text(" Mbytes");
    out.text("\r\nAvailable Physical Memory:\t").fixed(megabytes(f.availablePhysical), 2, 7).text(" Mbytes");
    out.text("\r\nTotal Virtual Memory:\t\t").fixed(megabytes(f.totalVirtual), 2, 7).text(" Mbytes");
    out.text("\r\nAvailable Virtual Memory:\t").fixed(megabytes(f.availableVirtual), 2, 7).text(" Mbytes");

    if (f.haveMemoryCounters) {
        out.text("\n\nProcess Page Fault Count:               \t").number(f.pageFaults, 10);
        out.text("\r\n\nProcess Working Set Size:     \t").number(f.workingSet, 10).text(" bytes");
        out.text("\r\nProcess Peak Working Set Size:\t").number(f.peakWorkingSet, 10).text(" bytes");
        out.text("\r\nProcess Quota Paged Pool Usage:         \t").number(f.pagedPool, 10);
        out.text("\r\nProcess Quota Peak Paged Pool Usage:    \t").number(f.peakPagedPool, 10);
        out.text("\r\nProcess Quota Non Paged Pool Usage:     \t").number(f.nonPagedPool, 10);
        out.text("\r\nProcess Quota Peak Non Paged Pool Usage:\t").number(f.peakNonPagedPool, 10);
        out.text("\r\nProcess Pagefile Usage:       \t").number(f.pagefile, 10).text(" bytes");
        out.text("\r\nProcess Peak Pagefile Usage:  \t").number(f.peakPagefile, 10).text(" bytes");
    }
    if (f.haveTimes) {
        out.text("\r\n\nProcess creation time:     ");
        dateTime(out, f.creationTime);
        out.text("\r\nProcess life time:         ").duration(f.lifeTime);
        out.text("\r\nProcess kernel time usage: ").duration(f.kernelTime);
        out.text("\r\nProcess user time usage:   ").duration(f.userTime);
    }
    out.text("\n\nExceptionCode = ")
        .hex(f.exceptionCode)
        .text(", Reason ")
        .text(exceptionName(f.exceptionCode));
    out.text("\nAddress = ").hex(f.address).text("\n\n");
    if (f.haveWatchMenu)
        out.text("\n\n").text(f.watchMenu);
    out.text("\nEOF\n");
}

void writeReportName(SafeText& out, std::string_view computer, std::string_view user, int day, int seconds,
                     std::string_view extension) {
    out.text(kReportPrefix).text("_VXO_").number(kVersionNumber).text(std::string_view(&kVersionLetter, 1));
    out.text("_").text(computer).text("-").text(user).text("_").number(day).text("-").number(seconds);
    out.text(extension);
}

} // namespace vxo
