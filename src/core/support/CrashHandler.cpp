#include "support/CrashHandler.h"

#include "support/CrashReport.h"
#include "support/DateTime.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysinfo.h>
#include <ucontext.h>
#include <unistd.h>

namespace vxo {

namespace {

// Everything the handler needs, gathered while it was safe to allocate and format.
struct Prepared {
    char folder[1024] = {};
    char programPath[1024] = {};
    char user[128] = {};
    char computer[128] = {};
    int programMonth = 0, programDay = 0, programYear = 0;
    std::int64_t utcOffset = 0; // seconds added to UTC for local time
    std::int64_t dayBase = 0;   // local days since 1970 at installation
    int dayNumberBase = 0;      // the program's day number of that day
    bool haveCreation = false;
    std::int64_t creation100ns = 0; // process start, UTC, 100-ns units since 1970
    long ticksPerSecond = 100;
};

Prepared g_prepared;
std::atomic<bool> g_readingAudio{false};
std::atomic<bool> g_inHandler{false};
constexpr std::size_t kReportCapacity = 96 * 1024;
char g_report[kReportCapacity];
char g_name[1400];
char g_scratch[8192];
char g_watch[16 * 1024];
alignas(16) char g_altStack[256 * 1024];

void copyText(char* to, std::size_t cap, const std::string& from, bool forFileName) {
    std::size_t n = 0;
    for (char c : from) {
        if (n + 1 >= cap)
            break;
        if (forFileName && (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32))
            c = '_';
        to[n++] = c;
    }
    to[n] = 0;
}

void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Reads a small file whole into buf; the count read (0 on failure).
std::size_t readSmall(const char* path, char* buf, std::size_t cap) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    std::size_t n = 0;
    while (n < cap) {
        const ssize_t r = ::read(fd, buf + n, cap - n);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        n += static_cast<std::size_t>(r);
    }
    ::close(fd);
    return n;
}

// The kB figure after a "Name:" line of /proc/self/status, in bytes; -1 when missing.
std::int64_t statusBytes(std::string_view status, std::string_view name) {
    const auto at = status.find(name);
    if (at == std::string_view::npos)
        return -1;
    std::int64_t v = 0;
    bool any = false;
    for (std::size_t i = at + name.size(); i < status.size() && status[i] != '\n'; ++i) {
        if (status[i] >= '0' && status[i] <= '9') {
            v = v * 10 + (status[i] - '0');
            any = true;
        } else if (any) {
            break;
        }
    }
    return any ? v * 1024 : -1;
}

std::uint64_t units100ns(const timeval& t) {
    return static_cast<std::uint64_t>(t.tv_sec) * 10'000'000ull +
           static_cast<std::uint64_t>(t.tv_usec) * 10ull;
}

std::uint64_t stackPointer(const ucontext_t* uc) {
#if defined(__x86_64__)
    return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return uc->uc_mcontext.sp;
#else
    (void)uc;
    return 0;
#endif
}

std::uint64_t instructionPointer(const ucontext_t* uc, const siginfo_t* info) {
#if defined(__x86_64__)
    (void)info;
    return static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    (void)info;
    return uc->uc_mcontext.pc;
#else
    (void)uc;
    return reinterpret_cast<std::uint64_t>(info->si_addr);
#endif
}

void writeDump(const char* path, int sig, const siginfo_t* info, const ucontext_t* uc) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    SafeText head(g_scratch, sizeof g_scratch);
    head.text("VXO crash dump 1\nsignal ").number(sig).text(" code ").number(info->si_code);
    head.text("\nfault address ").hex(reinterpret_cast<std::uint64_t>(info->si_addr)).text("\n");
#if defined(__x86_64__)
    static constexpr const char* names[] = {"r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rdi",
                                            "rsi", "rbp", "rbx", "rdx", "rax", "rcx", "rsp", "rip", "eflags"};
    for (int i = 0; i < 18; ++i)
        head.text(names[i]).text(" ").hex(static_cast<std::uint64_t>(uc->uc_mcontext.gregs[i])).text("\n");
#elif defined(__aarch64__)
    for (int i = 0; i < 31; ++i)
        head.text("x").number(i).text(" ").hex(uc->uc_mcontext.regs[i]).text("\n");
    head.text("sp ").hex(uc->uc_mcontext.sp).text("\npc ").hex(uc->uc_mcontext.pc).text("\n");
#endif
    head.text("maps\n");
    writeAll(fd, head.view().data(), head.size());
    // The memory map, copied as it reads.
    if (const int maps = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC); maps >= 0) {
        for (;;) {
            const ssize_t r = ::read(maps, g_scratch, sizeof g_scratch);
            if (r <= 0)
                break;
            writeAll(fd, g_scratch, static_cast<std::size_t>(r));
        }
        ::close(maps);
    }
    // The top of the faulting stack: write() reports an unmapped range instead of faulting,
    // so the length is halved until the kernel takes it.
    const std::uint64_t sp = stackPointer(uc);
    if (sp != 0) {
        std::size_t length = 64 * 1024;
        while (length >= 256) {
            SafeText mark(g_scratch, sizeof g_scratch);
            mark.text("stack ").hex(sp).text(" ").number(static_cast<std::int64_t>(length)).text("\n");
            const off_t before = ::lseek(fd, 0, SEEK_CUR);
            writeAll(fd, mark.view().data(), mark.size());
            // The raw call: a sanitizer's write() would check the stack's poisoned red zones.
            const long w = ::syscall(SYS_write, fd, reinterpret_cast<const void*>(sp), length);
            if (w == static_cast<long>(length))
                break;
            // Take the partial entry back and try a shorter range.
            if (before >= 0) {
                (void)::ftruncate(fd, before);
                (void)::lseek(fd, before, SEEK_SET);
            }
            length /= 2;
        }
    }
    ::close(fd);
}

void onFault(int sig, siginfo_t* info, void* context) {
    if (g_inHandler.exchange(true)) {
        // Another thread is reporting; this one waits to be ended with the process.
        for (;;)
            ::pause();
    }
    const auto* uc = static_cast<const ucontext_t*>(context);
    const Prepared& p = g_prepared;

    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t local = now.tv_sec + p.utcOffset;
    const std::int64_t localDays = (local >= 0 ? local : local - 86399) / 86400;
    const int day = static_cast<int>(p.dayNumberBase + (localDays - p.dayBase));
    const int seconds = static_cast<int>(local - localDays * 86400);

    CrashFacts f;
    f.crashTime = civilOfSeconds(local);
    f.programPath = p.programPath;
    f.programMonth = p.programMonth;
    f.programDay = p.programDay;
    f.programYear = p.programYear;
    f.user = p.user;
    f.computer = p.computer;
    f.reason = g_readingAudio.load() ? kCorruptedAudio : std::string_view{};

    struct sysinfo si {};
    if (::sysinfo(&si) == 0) {
        const std::uint64_t unit = si.mem_unit ? si.mem_unit : 1;
        f.totalPhysical = si.totalram * unit;
        f.availablePhysical = (si.freeram + si.bufferram) * unit;
        f.totalVirtual = (si.totalram + si.totalswap) * unit;
        f.availableVirtual = (si.freeram + si.bufferram + si.freeswap) * unit;
        if (f.totalPhysical > 0)
            f.memoryLoad = static_cast<int>((f.totalPhysical - f.availablePhysical) * 100 / f.totalPhysical);
    }
    rusage ru{};
    const bool haveUsage = ::getrusage(RUSAGE_SELF, &ru) == 0;
    const std::size_t statusLength = readSmall("/proc/self/status", g_scratch, sizeof g_scratch);
    const std::string_view status(g_scratch, statusLength);
    if (haveUsage && statusLength > 0) {
        f.haveMemoryCounters = true;
        f.pageFaults = ru.ru_minflt + ru.ru_majflt;
        f.workingSet = statusBytes(status, "VmRSS:");
        f.peakWorkingSet = statusBytes(status, "VmHWM:");
        f.pagefile = statusBytes(status, "VmSize:");
        f.peakPagefile = statusBytes(status, "VmPeak:");
        // Linux keeps no pool quotas: the figures stay 0.
    }
    if (haveUsage && p.haveCreation) {
        f.haveTimes = true;
        f.creationTime = civilOfSeconds(p.creation100ns / 10'000'000 + p.utcOffset);
        const std::int64_t now100ns = now.tv_sec * 10'000'000ll + now.tv_nsec / 100;
        f.lifeTime = now100ns > p.creation100ns ? static_cast<std::uint64_t>(now100ns - p.creation100ns) : 0;
        f.kernelTime = units100ns(ru.ru_stime);
        f.userTime = units100ns(ru.ru_utime);
    }
    const std::uint64_t sp = stackPointer(uc);
    const auto faultAt = reinterpret_cast<std::uint64_t>(info->si_addr);
    const bool nearStack = sp != 0 && (faultAt > sp ? faultAt - sp : sp - faultAt) < 64 * 1024;
    f.exceptionCode = exceptionCodeOfSignal(sig, info->si_code, nearStack);
    f.address = instructionPointer(uc, info);

    // WatchMenu.txt of the folder, when there is one.
    {
        SafeText watchPath(g_name, sizeof g_name - 1);
        watchPath.text(p.folder).text("/WatchMenu.txt");
        g_name[watchPath.size()] = 0;
        const int fd = ::open(g_name, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            std::size_t n = 0;
            for (;;) {
                const ssize_t r = ::read(fd, g_watch + n, sizeof g_watch - n);
                if (r <= 0)
                    break;
                n += static_cast<std::size_t>(r);
            }
            ::close(fd);
            f.haveWatchMenu = true;
            f.watchMenu = std::string_view(g_watch, n);
        }
    }

    // The report's own name, then its path.
    char fileName[400];
    SafeText nameText(fileName, sizeof fileName);
    writeReportName(nameText, p.computer, p.user, day, seconds, ".txt");
    f.fileName = nameText.view();
    SafeText report(g_report, kReportCapacity);
    writeCrashReport(report, f);

    SafeText path(g_name, sizeof g_name - 1);
    path.text(p.folder).text("/").text(nameText.view());
    g_name[path.size()] = 0;
    if (const int fd = ::open(g_name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); fd >= 0) {
        writeAll(fd, report.view().data(), report.size());
        ::fsync(fd);
        ::close(fd);
        // The dump: the report's name with its extension replaced.
        const std::size_t dot = path.size() - 4;
        std::memcpy(g_name + dot, ".dmp", 5);
        writeDump(g_name, sig, info, uc);
    }
    if (f.reason == kCorruptedAudio) {
        writeAll(2, kCorruptedAudioMessage.data(), kCorruptedAudioMessage.size());
        writeAll(2, "\n", 1);
    }
    // The handler was reset on entry: the signal now ends the process as it would have.
    ::raise(sig);
}

void prepareTimes(Prepared& p) {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    p.utcOffset = local.tm_gmtoff;
    const std::int64_t localSeconds = t + p.utcOffset;
    p.dayBase = (localSeconds >= 0 ? localSeconds : localSeconds - 86399) / 86400;
    p.dayNumberBase = dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    p.ticksPerSecond = ::sysconf(_SC_CLK_TCK);

    // Process start: boot time plus the start ticks of /proc/self/stat (field 22).
    char buf[4096];
    std::size_t n = readSmall("/proc/self/stat", buf, sizeof buf - 1);
    buf[n] = 0;
    const char* close = std::strrchr(buf, ')');
    std::uint64_t startTicks = 0;
    bool haveStart = false;
    if (close) {
        int field = 2;
        for (const char* c = close + 1; *c; ++c) {
            if (*c == ' ') {
                ++field;
                if (field == 22) {
                    startTicks = std::strtoull(c + 1, nullptr, 10);
                    haveStart = true;
                    break;
                }
            }
        }
    }
    // Now minus the time since the process started, by the boot clock of /proc/uptime (the
    // whole-second boot time of /proc/stat would be up to a second off).
    n = readSmall("/proc/uptime", buf, sizeof buf - 1);
    buf[n] = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (haveStart && n > 0 && p.ticksPerSecond > 0) {
        const double uptime = std::strtod(buf, nullptr);
        const double age = uptime - static_cast<double>(startTicks) / static_cast<double>(p.ticksPerSecond);
        const std::int64_t now100ns = now.tv_sec * 10'000'000ll + now.tv_nsec / 100;
        p.creation100ns = now100ns - static_cast<std::int64_t>(std::max(age, 0.0) * 1e7);
        p.haveCreation = true;
    }
}

} // namespace

void installCrashHandler(const std::filesystem::path& reportFolder) {
    Prepared& p = g_prepared;
    copyText(p.folder, sizeof p.folder, std::filesystem::absolute(reportFolder).string(), false);
    char exe[1024];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    const std::string program = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string("vxo");
    copyText(p.programPath, sizeof p.programPath, program, false);
    struct stat st {};
    if (::stat(program.c_str(), &st) == 0) {
        std::tm changed{};
        ::localtime_r(&st.st_mtime, &changed);
        p.programMonth = changed.tm_mon + 1;
        p.programDay = changed.tm_mday;
        p.programYear = changed.tm_year + 1900;
    }
    std::string user;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name)
        user = pw->pw_name;
    else if (const char* u = std::getenv("USER"))
        user = u;
    copyText(p.user, sizeof p.user, user.empty() ? "unknown" : user, true);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || !host[0])
        std::strcpy(host, "unknown");
    copyText(p.computer, sizeof p.computer, host, true);
    prepareTimes(p);

    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    ::sigaltstack(&alt, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = &onFault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP})
        ::sigaction(sig, &sa, nullptr);
}

void setReadingAudio(bool on) {
    g_readingAudio.store(on);
}

namespace {

// Kept out of line and away from the sanitizers: these faults are the point.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void nullWrite() {
    volatile int* volatile p = nullptr;
    *p = 1;
}

volatile int g_quotient = 0;

// The quotient is stored so the division cannot be dropped as unused.
[[gnu::noinline, gnu::no_sanitize("undefined")]] void divideByZero() {
    volatile int a = 1;
    volatile int b = 0;
    g_quotient = a / b;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] int recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    return recurse(depth + 1) + frame[0];
}
#pragma GCC diagnostic pop

} // namespace

void crashOnPurpose(const std::string& kind) {
    if (kind == "segv")
        nullWrite();
    else if (kind == "intdiv")
        divideByZero();
    else if (kind == "ill")
        __builtin_trap();
    else if (kind == "stack")
        (void)recurse(0);
}

} // namespace vxo
