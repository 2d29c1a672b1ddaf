#include "support/CrashReport.h"
#include "support/IniFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sys/stat.h>

using namespace vxo;

namespace {

std::string render(const CrashFacts& f) {
    static char buf[64 * 1024];
    SafeText out(buf, sizeof buf);
    writeCrashReport(out, f);
    return std::string(out.view());
}

std::string durationOf(std::uint64_t units) {
    char buf[128];
    SafeText out(buf, sizeof buf);
    out.duration(units);
    return std::string(out.view());
}

// The same duration through printf, as the report's format has it.
std::string printfDuration(std::uint64_t units) {
    const unsigned long hours = units / 36'000'000'000ull;
    const unsigned long minutes = units % 36'000'000'000ull / 600'000'000ull;
    const double seconds = static_cast<double>(units % 600'000'000ull) / 10'000'000.0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%lu hrs %2.2lu min %09.6lf sec", hours, minutes, seconds);
    return buf;
}

} // namespace

TEST(CrashReport, SignalsMapToTheExceptionNames) {
    const struct {
        int sig;
        int code;
        bool nearStack;
        std::string_view name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, false, "EXCEPTION_ACCESS_VIOLATION"},
        {SIGSEGV, SEGV_MAPERR, true, "EXCEPTION_STACK_OVERFLOW"},
        {SIGFPE, FPE_INTDIV, false, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {SIGFPE, FPE_INTOVF, false, "EXCEPTION_INT_OVERFLOW"},
        {SIGFPE, FPE_FLTDIV, false, "EXCEPTION_FLT_DIVIDE_BY_ZERO"},
        {SIGILL, ILL_ILLOPN, false, "EXCEPTION_ILLEGAL_INSTRUCTION"},
        {SIGILL, ILL_PRVOPC, false, "EXCEPTION_PRIV_INSTRUCTION"},
        {SIGBUS, BUS_ADRALN, false, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {SIGTRAP, TRAP_BRKPT, false, "EXCEPTION_BREAKPOINT"},
        {SIGABRT, 0, false, "EXCEPTION_UNKNOWN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exceptionName(exceptionCodeOfSignal(c.sig, c.code, c.nearStack)), c.name);
    }
    EXPECT_EQ(exceptionName(0xC0000094), "EXCEPTION_INT_DIVIDE_BY_ZERO");
    EXPECT_EQ(exceptionName(0x12345678), "EXCEPTION_UNKNOWN");
}

TEST(CrashReport, DurationsReadAsPrintfWouldWriteThem) {
    // 1 hour, 2 minutes, 3.5 seconds.
    EXPECT_EQ(durationOf(36'000'000'000ull + 2 * 600'000'000ull + 35'000'000ull),
              "1 hrs 02 min 03.500000 sec");
    for (std::uint64_t units :
         {0ull, 9ull, 123'456'789ull, 599'999'990ull, 36'000'000'000ull * 30 + 12'345'670ull})
        EXPECT_EQ(durationOf(units), printfDuration(units)) << units;
}

TEST(CrashReport, CivilTimeMatchesTheCLibrary) {
    for (std::int64_t s : {0ll, 86399ll, 951782400ll, 1798761599ll, 4102444800ll}) {
        const std::time_t t = static_cast<std::time_t>(s);
        std::tm g{};
        ::gmtime_r(&t, &g);
        const CivilTime c = civilOfSeconds(s);
        EXPECT_EQ(c.year, g.tm_year + 1900) << s;
        EXPECT_EQ(c.month, g.tm_mon + 1) << s;
        EXPECT_EQ(c.day, g.tm_mday) << s;
        EXPECT_EQ(c.hour * 3600 + c.minute * 60 + c.second, g.tm_hour * 3600 + g.tm_min * 60 + g.tm_sec) << s;
    }
}

TEST(CrashReport, TextFollowsTheReportLayoutFieldForField) {
    CrashFacts f;
    f.fileName = "VarnelCrashRpt_VXO_11H_box-ann_31000-3600.txt";
    f.crashTime = {2026, 12, 9, 7, 5, 3};
    f.programPath = "/usr/bin/vxo";
    f.programMonth = 11;
    f.programDay = 2;
    f.programYear = 2026;
    f.user = "ann";
    f.computer = "box";
    f.memoryLoad = 42;
    f.totalPhysical = 4'294'967'296ull;
    f.availablePhysical = 1'073'741'824ull + 5'242'880ull;
    f.totalVirtual = 8'589'934'592ull;
    f.availableVirtual = 123'456'789ull;
    f.haveMemoryCounters = true;
    f.pageFaults = 1234;
    f.workingSet = 56'789'012;
    f.peakWorkingSet = 60'000'000;
    f.pagefile = 99;
    f.peakPagefile = 100;
    f.haveTimes = true;
    f.creationTime = {2026, 12, 9, 6, 3, 0};
    f.lifeTime = 36'000'000'000ull + 2 * 600'000'000ull + 35'000'000ull;
    f.kernelTime = 1'500'000;
    f.userTime = 987'654'321;
    f.exceptionCode = 0xC0000094;
    f.address = 0x7f12'3456'789aull;

    char expected[8192];
    int n = std::snprintf(expected, sizeof expected, "\n%s\n\n", f.fileName.data());
    n += std::snprintf(expected + n, sizeof expected - n, "Crash Exit Value of %d\n\n", 0);
    n += std::snprintf(expected + n, sizeof expected - n, "%s\n\n", "");
    n += std::snprintf(
        expected + n, sizeof expected - n,
        "******** Varnel's Exception Report ********\r\nReport Date (Crash Date): "
        "%04d-%02d-%02d %02d:%02d:%02d\r\nApplication: %s %d-%d-%d\r\nUserID: %s\r\nComputer: %s",
        2026, 12, 9, 7, 5, 3, "/usr/bin/vxo", 11, 2, 2026, "ann", "box");
    n +=
        std::snprintf(expected + n, sizeof expected - n,
                      "\nCurrent Memory Load:\t\t%d%%\r\nTotal Physical Memory:\t\t%7.2f Mbytes\r\nAvailable "
                      "Physical Memory:\t%7.2f Mbytes\r\nTotal Virtual Memory:\t\t%7.2f Mbytes\r\nAvailable "
                      "Virtual Memory:\t%7.2f Mbytes",
                      42, 4096.0, 1029.0, 8192.0, 123'456'789 / 1048576.0);
    n += std::snprintf(
        expected + n, sizeof expected - n,
        "\n\nProcess Page Fault Count:               \t%10d\r\n\nProcess Working Set Size:     "
        "\t%10d bytes\r\nProcess Peak Working Set Size:\t%10d bytes\r\nProcess Quota Paged Pool "
        "Usage:         \t%10d\r\nProcess Quota Peak Paged Pool Usage:    \t%10d\r\nProcess Quota "
        "Non Paged Pool Usage:     \t%10d\r\nProcess Quota Peak Non Paged Pool Usage:\t%10d\r\n"
        "Process Pagefile Usage:       \t%10d bytes\r\nProcess Peak Pagefile Usage:  \t%10d bytes",
        1234, 56'789'012, 60'000'000, 0, 0, 0, 0, 99, 100);
    n +=
        std::snprintf(expected + n, sizeof expected - n,
                      "\r\n\nProcess creation time:     %04d-%02d-%02d %02d:%02d:%02d", 2026, 12, 9, 6, 3, 0);
    n += std::snprintf(expected + n, sizeof expected - n, "\r\nProcess life time:         %s",
                       "1 hrs 02 min 03.500000 sec");
    n += std::snprintf(expected + n, sizeof expected - n, "\r\nProcess kernel time usage: %s",
                       printfDuration(1'500'000).c_str());
    n += std::snprintf(expected + n, sizeof expected - n, "\r\nProcess user time usage:   %s",
                       printfDuration(987'654'321).c_str());
    n += std::snprintf(expected + n, sizeof expected - n,
                       "\n\nExceptionCode = %#x, Reason %s\nAddress = %#llx\n\n", 0xC0000094u,
                       "EXCEPTION_INT_DIVIDE_BY_ZERO", 0x7f123456789aull);
    std::snprintf(expected + n, sizeof expected - n, "\nEOF\n");
    EXPECT_EQ(render(f), expected);

    // Without process figures those blocks are left out; WatchMenu.txt's lines come last.
    f.haveMemoryCounters = false;
    f.haveTimes = false;
    f.haveWatchMenu = true;
    f.watchMenu = "Opened\nPlayed\n";
    f.reason = "Corrupted Audio File";
    const std::string text = render(f);
    EXPECT_NE(text.find("Crash Exit Value of 0\n\nCorrupted Audio File\n\n****"), std::string::npos);
    EXPECT_EQ(text.find("Process"), std::string::npos);
    EXPECT_TRUE(text.ends_with("Address = 0x7f123456789a\n\n\n\nOpened\nPlayed\n\nEOF\n"));
}

TEST(CrashReport, ReportNameAndAFullBufferThatDropsTheRest) {
    char buf[200];
    SafeText name(buf, sizeof buf);
    writeReportName(name, "box.example.org", "ann", 31999, 86399, ".txt");
    EXPECT_EQ(name.view(), "VarnelCrashRpt_VXO_11H_box.example.org-ann_31999-86399.txt");
    char small[8];
    SafeText cut(small, sizeof small);
    cut.text("0123456789").hex(0xff);
    EXPECT_EQ(cut.view(), "01234567");
}

TEST(IniFile, ReadsWhatQSettingsWrites) {
    const auto ini =
        IniFile::parse("[General]\nTop=1\n\n[Support]\nMailServer=smtp.example.org\n"
                       "MailPassword=\"a,b;c \\\"q\\\" \"\nDownloadPage=@@page\n"
                       "Empty=\nFtp%20Host=ftp.example.org\n[Bench]\nDeviceAddress = 10.0.0.0/24\n"
                       "Line=one\\ntwo\\x263a\n");
    EXPECT_EQ(ini.value("", "Top"), "1");
    EXPECT_EQ(ini.value("Support", "MailServer"), "smtp.example.org");
    EXPECT_EQ(ini.value("Support", "MailPassword"), "a,b;c \"q\" ");
    EXPECT_EQ(ini.value("Support", "DownloadPage"), "@page");
    EXPECT_EQ(ini.value("Support", "Empty"), std::nullopt);
    EXPECT_EQ(ini.value("Support", "Ftp Host"), "ftp.example.org");
    EXPECT_EQ(ini.value("Bench", "DeviceAddress"), "10.0.0.0/24");
    EXPECT_EQ(ini.value("Bench", "Line"), "one\ntwo\u263a");
    EXPECT_EQ(ini.value("Support", "Missing"), std::nullopt);
}

TEST(IniFile, TheSettingsFileIsMadePrivate) {
    vxo::test::TempDir dir;
    const auto file = dir / "VXO.conf";
    EXPECT_TRUE(secureSettingsFile(file)) << "nothing to do without a file";
    std::ofstream(file) << "[Support]\nFtpPassword=x\n";
    ::chmod(file.c_str(), 0644);
    EXPECT_TRUE(secureSettingsFile(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(IniFile::load(file).value("Support", "FtpPassword"), "x");
}
