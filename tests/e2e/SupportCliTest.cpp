// Support services end to end: real faults leave their reports, left-over reports go to a local
// SMTP sink, and the update check asks a local FTP server.
#include "e2e/Run.h"
#include "support/PythonServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace vxo::test {
namespace {

namespace fs = std::filesystem;

// The password the local servers accept; tests check it never appears in any output.
const std::string kPassword = "s3cr3t-Pw";

// One isolated run: a temp dir with a home for reports and a config root the CLI is pointed at.
struct Rig {
    TempDir dir;
    fs::path home = dir / "home";
    fs::path config = dir / "config";

    Rig() {
        fs::create_directories(home);
        // The settings file lives under config/Varnel, so that folder must exist before settings()
        // writes.
        fs::create_directories(config / "Varnel");
    }
    // The window's settings file, as QSettings writes it.
    void settings(const std::string& text) {
        // Written world-readable on purpose, so the later 0600 check shows the CLI tightened it.
        std::ofstream(config / "Varnel" / "VXO.conf") << text;
        ::chmod((config / "Varnel" / "VXO.conf").c_str(), 0644);
    }
    // Adds --home, and XDG_CONFIG_HOME so the CLI reads this rig's settings rather than the
    // user's.
    RunResult cli(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
        args.insert(args.begin(), {"--home", home.string()});
        // Set after the caller's env, so it overrides any XDG_CONFIG_HOME passed in.
        env["XDG_CONFIG_HOME"] = config.string();
        return run(VXO_CLI_PATH, args, dir.path(), env);
    }
    // Crash reports in home: names starting with VarnelCrashRpt and ending .txt; dumps (.dmp) are
    // not counted.
    std::vector<fs::path> reports() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(home))
            if (e.path().filename().string().starts_with("VarnelCrashRpt") && e.path().extension() == ".txt")
                out.push_back(e.path());
        // Sorted so tests see a fixed order across directory iteration.
        std::sort(out.begin(), out.end());
        return out;
    }
};

// A fresh rig per fault, so each run must leave exactly one report.
TEST(SupportCli, EachFaultLeavesItsReportAndDump) {
    const struct {
        const char* kind;
        const char* line;
    } cases[] = {
        {"segv", "ExceptionCode = 0xc0000005, Reason EXCEPTION_ACCESS_VIOLATION\n"},
        {"intdiv", "ExceptionCode = 0xc0000094, Reason EXCEPTION_INT_DIVIDE_BY_ZERO\n"},
        {"ill", "ExceptionCode = 0xc000001d, Reason EXCEPTION_ILLEGAL_INSTRUCTION\n"},
        {"stack", "ExceptionCode = 0xc00000fd, Reason EXCEPTION_STACK_OVERFLOW\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Rig r;
        // This file's lines are expected to close the report just before EOF.
        std::ofstream(r.home / "WatchMenu.txt") << "Opened Demo\nPlayed\n";
        const auto res = r.cli({"crash-test", c.kind});
        EXPECT_NE(res.exitCode, 0);
        // The assertion's message reads an exit code above 128 as death by the fault's signal.
        EXPECT_GT(res.exitCode, 128) << "killed by its signal: " << res.err;
        const auto reports = r.reports();
        ASSERT_EQ(reports.size(), 1u);
        const std::string name = reports[0].filename().string();
        // Name shape: prefix, version tag, two parts joined by a hyphen, then two numbers joined
        // by a hyphen.
        EXPECT_TRUE(std::regex_match(name, std::regex(R"(VarnelCrashRpt_VXO_11H_.+-.+_\d+-\d+\.txt)")))
            << name;
        const std::string text = slurp(reports[0]);
        // The statement is empty until the next start asks for it.
        EXPECT_TRUE(text.starts_with("\n" + name +
                                     "\n\nCrash Exit Value of 0\n\n\n\n******** Varnel's Exception Report"))
            << text.substr(0, 200);
        // Each fault kind maps to its own exception code and reason line.
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_TRUE(std::regex_search(
            text, std::regex(R"(\r\nProcess life time:         \d+ hrs \d\d min \d\d\.\d{6} sec)")))
            << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(Total Physical Memory:\t\t *\d+\.\d\d Mbytes)")))
            << text;
        EXPECT_TRUE(std::regex_search(text, std::regex(R"(\nAddress = 0x[0-9a-f]+\n\n)"))) << text;
        // The watch file's contents are copied verbatim to the end of the report.
        EXPECT_TRUE(text.ends_with("\n\nOpened Demo\nPlayed\n\nEOF\n")) << text.substr(text.size() - 80);
        auto dump = reports[0];
        dump.replace_extension(".dmp");
        ASSERT_TRUE(fs::exists(dump));
        // Each report has a dump beside it with the same stem.
        EXPECT_TRUE(slurp(dump).starts_with("VXO crash dump 1\nsignal ")) << "registers, map and stack";
        struct stat st {};
        ASSERT_EQ(::stat(reports[0].c_str(), &st), 0);
        // The report is readable only by its owner.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
}

// A report as a crash leaves it, with an empty statement.
void writeReport(const fs::path& file) {
    // Mimics what a crash leaves: the file's own name, an exit line, and a report body with no
    // dump beside it.
    std::ofstream(file) << "\n"
                        << file.filename().string()
                        << "\n\nCrash Exit Value of 0\n\n\n\n******** Varnel's Exception Report ********\r\n"
                           "Report Date (Crash Date): 2026-12-01 10:00:00\nEOF\n";
}

// A [Support] section pointing mail at the local sink with the given password.
std::string mailSettings(int port, const std::string& password) {
    return "[Support]\nMailServer=127.0.0.1\nMailPort=" + std::to_string(port) +
           "\nMailAccount=reporter\nMailPassword=" + password +
           "\nMailFrom=vxo@example.org\nMailTo=dev@example.org\n";
}

// Covers refusal paths first, then two successful runs that each send exactly one report.
TEST(SupportCli, LeftOverReportsAreAskedAboutMailedOneAtATimeAndDeleted) {
    Rig r;
    const fs::path mails = r.dir / "mails";
    fs::create_directories(mails);
    // The sink stores each accepted mail and its login under mails and accepts only the reporter
    // account with kPassword.
    PythonServer sink(VXO_SYSTEM_PYTHON,
                      {VXO_TEST_HELPERS "/smtp_sink.py", mails.string(), "reporter", kPassword});
    ASSERT_TRUE(sink.port());
    // One real crash (with its dump) and an older report whose dump is gone.
    ASSERT_NE(r.cli({"crash-test", "segv"}).exitCode, 0);
    // The written report has no .dmp, so its mail must carry no attachment.
    writeReport(r.home / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-2.txt");
    ASSERT_EQ(r.reports().size(), 2u);

    // Without settings nothing is sent; without --yes the question is answered No.
    r.settings("[Support]\nMailServer=127.0.0.1\n");
    // Only the server is set, so even with --yes the send fails with exit 1.
    auto none = r.cli({"--yes", "send-reports"});
    EXPECT_EQ(none.exitCode, 1);
    r.settings(mailSettings(*sink.port(), kPassword));
    // Without --yes the question is answered No: exit 0, nothing sent, and both reports kept.
    auto no = r.cli({"send-reports"});
    EXPECT_EQ(no.exitCode, 0) << no.err;
    EXPECT_NE(no.out.find("\"sent\":null"), std::string::npos) << no.out;
    EXPECT_EQ(r.reports().size(), 2u) << "No keeps the reports for the next start";
    // Nothing reached the sink.
    EXPECT_TRUE(fs::is_empty(mails));

    // A wrong password: refused, kept, and never printed.
    r.settings(mailSettings(*sink.port(), "wrong-one"));
    auto refused = r.cli({"--yes", "send-reports"});
    EXPECT_EQ(refused.exitCode, 1);
    // The wrong password must not be echoed in the error text.
    EXPECT_EQ(refused.err.find("wrong-one"), std::string::npos) << refused.err;
    EXPECT_EQ(r.reports().size(), 2u);

    r.settings(mailSettings(*sink.port(), kPassword));
    // The reason text is expected in the mail body.
    auto first = r.cli({"--yes", "send-reports", "--reason", "Saving the show, mail me at ann@example.org"});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.out.find("\"sent\":\"VarnelCrashRpt_VXO_11H_box.lan-ann_1-2.txt\""), std::string::npos)
        << first.out;
    // One report per run: the other remains for the next run.
    ASSERT_EQ(r.reports().size(), 1u) << "stops after the first mail";
    const std::string mail1 = slurp(mails / "mail-1.eml");
    EXPECT_NE(mail1.find("Subject: Crash Report - VXO, V11-H"), std::string::npos) << mail1;
    EXPECT_NE(mail1.find("Saving the show, mail me at ann@example.org"), std::string::npos) << mail1;
    // No dump, so no attachment part carries a filename.
    EXPECT_EQ(mail1.find("filename="), std::string::npos) << "no dump, no attachment";
    // The sink's login record is expected to begin with True and then the recipient.
    EXPECT_TRUE(slurp(mails / "mail-1.login").starts_with("True\ndev@example.org"));

    // The remaining report is the real crash; its dump goes as an attachment and is then deleted.
    auto second = r.cli({"--yes", "send-reports"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(r.reports().empty());
    const std::string mail2 = slurp(mails / "mail-2.eml");
    EXPECT_NE(mail2.find("EXCEPTION_ACCESS_VIOLATION"), std::string::npos);
    EXPECT_TRUE(std::regex_search(mail2, std::regex(R"(filename="VarnelCrashRpt_VXO_11H_.*\.dmp")")))
        << mail2.substr(0, 2000);
    for (const auto& e : fs::directory_iterator(r.home))
        EXPECT_NE(e.path().extension(), ".dmp") << "sent dumps are deleted";
    for (const auto& text : {mail1, mail2, first.out, first.err, second.out, second.err})
        EXPECT_EQ(text.find(kPassword), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((r.config / "Varnel" / "VXO.conf").c_str(), &st), 0);
    // The CLI rewrites the 0644 settings file as 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the file with the passwords is made private";
}

// One update-check case: files served by FTP, whether --silent is passed, and the exact JSON line
// expected.
struct Listing {
    std::vector<std::string> files;
    bool silent = false;
    const char* json;
};

// A [Support] section for the local FTP server plus the download page offered when a newer version
// exists.
std::string ftpSettings(int port, const std::string& password) {
    return "[Support]\nFtpHost=127.0.0.1\nFtpPort=" + std::to_string(port) +
           "\nFtpAccount=vxoftp\nFtpPassword=" + password + "\nDownloadPage=https://example.org/vxo\n";
}

TEST(SupportCli, UpdateCheckReadsTheListingWhateverItsOrder) {
    // Same version shows its message unless silent; listings with no usable installer name give
    // "unknown", with an error message only when not silent.
    const Listing cases[] = {
        {{"VXO_INSTALL_11H.exe"}, false, R"({"result":"same","message":"You Have the Latest Version"})"},
        {{"VXO_INSTALL_11H.exe"}, true, R"({"result":"same","message":null})"},
        {{"VXO_INSTALL_10Z.exe", "VXO_INSTALL_11XY.exe", "VXO_INSTALL_1Z2.exe", "readme.txt"},
         true,
         R"({"result":"unknown","message":null})"},
        {{"VXO_INSTALL_10Z.exe", "readme.txt"},
         false,
         R"({"result":"unknown","message":"An Error Occurred - I can't see if an Updated Version Exists"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        Rig r;
        fs::create_directories(r.dir / "ftp");
        // Each listed name becomes a one-byte file in the served folder.
        for (const auto& f : c.files)
            std::ofstream(r.dir / "ftp" / f) << "x";
        PythonServer ftp(VXO_SYSTEM_PYTHON,
                         {VXO_TEST_HELPERS "/ftp_server.py", (r.dir / "ftp").string(), "vxoftp", kPassword});
        ASSERT_TRUE(ftp.port());
        r.settings(ftpSettings(*ftp.port(), kPassword));
        std::vector<std::string> args{"update-check"};
        // --silent suppresses the message in the "same" and "unknown" cases.
        if (c.silent)
            args.push_back("--silent");
        const auto res = r.cli(args);
        EXPECT_EQ(res.exitCode, 0) << res.err;
        // The whole stdout must be the JSON line and a newline.
        EXPECT_EQ(res.out, std::string(c.json) + "\n");
    }
}

// The FTP server is started with --no-passive, so the listing must arrive another way.
TEST(SupportCli, UpdateCheckFallsBackToActiveModeAndOpensThePageOnYes) {
    Rig r;
    fs::create_directories(r.dir / "ftp");
    // A newer installer listed before the same one: still newer.
    for (const char* f : {"vxo_install_11j.exe", "VXO_INSTALL_11H.exe"})
        std::ofstream(r.dir / "ftp" / f) << "x";
    // The extra --no-passive argument runs the server without passive mode.
    PythonServer ftp(VXO_SYSTEM_PYTHON, {VXO_TEST_HELPERS "/ftp_server.py", (r.dir / "ftp").string(),
                                         "vxoftp", kPassword, "--no-passive"});
    ASSERT_TRUE(ftp.port());
    r.settings(ftpSettings(*ftp.port(), kPassword));
    // A stand-in browser opener records the page it was given.
    const fs::path bin = r.dir / "bin";
    fs::create_directories(bin);
    // An xdg-open script that writes its first argument to "opened", so the test can see which
    // page was asked for.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\necho \"$1\" > \"" << (r.dir / "opened").string() << "\"\n";
    // Owner-only execute is enough, as the test user runs it.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // bin comes first on PATH so this xdg-open is found before any system one.
    const std::map<std::string, std::string> env{{"PATH", bin.string() + ":/usr/bin:/bin"}};

    const auto no = r.cli({"update-check"}, env);
    EXPECT_EQ(no.exitCode, 0) << no.err;
    EXPECT_TRUE(no.out.starts_with(R"({"result":"newer","message":"There is Newer Version Available)"))
        << no.out;
    EXPECT_NE(no.out.find("https://example.org/vxo"), std::string::npos);
    EXPECT_NE(no.out.find(R"(Would You Like Me To Take You There?"})"), std::string::npos) << no.out;
    // Without --yes the offer is declined and no page is opened.
    EXPECT_FALSE(fs::exists(r.dir / "opened")) << "No opens nothing";

    // With --yes the page URL is handed to xdg-open.
    const auto yes = r.cli({"--yes", "update-check"}, env);
    EXPECT_EQ(yes.exitCode, 0) << yes.err;
    EXPECT_EQ(slurp(r.dir / "opened"), "https://example.org/vxo\n");
}

// Both failures give exit 1 and an "unknown" result.
TEST(SupportCli, UpdateCheckWithoutAListingFailsQuietlyAboutThePassword) {
    Rig r;
    fs::create_directories(r.dir / "ftp");
    PythonServer ftp(VXO_SYSTEM_PYTHON,
                     {VXO_TEST_HELPERS "/ftp_server.py", (r.dir / "ftp").string(), "vxoftp", kPassword});
    ASSERT_TRUE(ftp.port());
    r.settings(ftpSettings(*ftp.port(), "not-the-password"));
    const auto refused = r.cli({"update-check", "--silent"});
    // A refused login still prints a JSON line, with the error message even though --silent is
    // given.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(
        refused.out,
        R"({"result":"unknown","message":"An Error Occurred - I can't see if an Updated Version Exists"})"
        "\n");
    EXPECT_EQ(refused.err.find("not-the-password"), std::string::npos);

    // Unset credentials: nothing is asked of any server.
    r.settings("[Support]\nFtpHost=127.0.0.1\nFtpPort=" + std::to_string(*ftp.port()) + "\n");
    // No account or password: no server is asked, and the message is null.
    const auto unset = r.cli({"update-check"});
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.out, R"({"result":"unknown","message":null})"
                         "\n");
    // The error names the missing setting.
    EXPECT_NE(unset.err.find("FtpAccount"), std::string::npos);
}

} // namespace
} // namespace vxo::test
