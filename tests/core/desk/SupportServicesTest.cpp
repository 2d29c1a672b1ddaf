/*
 * Tests the update check and crash-report services with a scripted FTP lister, a recording mailer
 * and scripted prompts. installerVersion compares installer file names with the program's own
 * version, and resultOfListing combines a whole listing. checkForUpdate lists in passive mode,
 * retries in active mode only after a listing failure, and decides per mode what the user sees.
 * The crash-report helpers find a report's dump and place a user statement in it. They cut the
 * mail text after the first EOF and mail the first readable leftover report, deleting it and its
 * dump once sent.
 */
#include "desk/CrashReports.h"
#include "desk/UpdateCheck.h"
#include "support/TempDir.h"
#include "support/UserPrompts.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace vxo;
namespace fs = std::filesystem;

namespace {

// Answers each listing attempt from a script and records the modes asked for.
struct ScriptedFtp final : FtpLister {
    // One scripted answer per listing attempt, in order.
    std::vector<std::expected<std::vector<std::string>, FtpError>> answers;
    std::vector<bool> passiveAsked;
    std::expected<std::vector<std::string>, FtpError> list(const FtpAccount&, bool passive) override {
        passiveAsked.push_back(passive);
        // at() throws if the code under test tries more listings than were scripted, failing the
        // test.
        auto a = answers.at(passiveAsked.size() - 1);
        return a;
    }
};

// Complete credentials, so checks reach the lister. Blanking the host, account or password stops
// any contact.
SupportSettings ftpSettings() {
    SupportSettings s;
    s.ftp = {"ftp.example.org", 21, "account", "password"};
    s.downloadPage = "https://example.org/vxo";
    return s;
}

} // namespace

// Against this version (11H), 11H is Same and 11J, 12A or 100A are Newer. Older names such as 11G
// or 10Z count as Unknown. Names are matched case-insensitively after trimming whitespace, and
// .msi is accepted. More than three digits, a missing letter or a non-digit makes the name
// unreadable.
TEST(UpdateCheck, InstallerNamesAgainstThisVersion) {
    const struct {
        const char* name;
        UpdateResult result;
    } cases[] = {
        {"VXO_INSTALL_11H.exe", UpdateResult::Same},      {"  vxo_install_11j.exe\t", UpdateResult::Newer},
        {"VXO_INSTALL_12A.exe", UpdateResult::Newer},     {"VXO_INSTALL_100A.msi", UpdateResult::Newer},
        {"VXO_INSTALL_11G.exe", UpdateResult::Unknown},   {"VXO_INSTALL_10Z.exe", UpdateResult::Unknown},
        {"VXO_INSTALL_1XH.exe", UpdateResult::Unknown},   // not a number
        {"VXO_INSTALL_12.exe", UpdateResult::Unknown},    // no letter
        {"VXO_INSTALL_1234A.exe", UpdateResult::Unknown}, // too long
        {"VXO_INSTALL_H.exe", UpdateResult::Unknown},     {"VXO_INSTALL_.exe", UpdateResult::Unknown},
        {"OTHER_INSTALL_12A.exe", UpdateResult::Unknown},
    };
    // Runs every case and reports the offending name on failure.
    for (const auto& c : cases)
        EXPECT_EQ(installerVersion(c.name), c.result) << c.name;
    // Any newer installer decides, wherever it stands in the listing.
    EXPECT_EQ(resultOfListing({"VXO_INSTALL_12A.exe", "VXO_INSTALL_11H.exe"}), UpdateResult::Newer);
    // A Newer installer wins even when it is listed between Same and older ones.
    EXPECT_EQ(resultOfListing({"VXO_INSTALL_11H.exe", "VXO_INSTALL_12A.exe", "VXO_INSTALL_10A.exe"}),
              UpdateResult::Newer);
    // An older installer does not lower a Same result.
    EXPECT_EQ(resultOfListing({"VXO_INSTALL_11H.exe", "VXO_INSTALL_9Z.exe"}), UpdateResult::Same);
    // An empty listing gives Unknown.
    EXPECT_EQ(resultOfListing({}), UpdateResult::Unknown);
}

// A Menu check reports Same or a missing installer to the user, while a Silent check stays quiet
// for both. A failed listing is retried once in active mode, but a refused logon is not retried.
// Once both listings fail, even a Silent check shows the error.
TEST(UpdateCheck, PassiveThenActiveAndWhatEachModeSays) {
    const FtpError listingFailed{FtpFailure::Listing, "no data connection"};
    const FtpError logonFailed{FtpFailure::Logon, "refused"};
    using Answers = std::vector<std::expected<std::vector<std::string>, FtpError>>;
    const struct {
        const char* what;
        UpdateMode mode;
        Answers answers;
        std::vector<bool> asked;
        bool listed;
        UpdateResult result;
        std::vector<std::string> shown;
    } cases[] = {
        {"same from the menu",
         UpdateMode::Menu,
         {std::vector<std::string>{"VXO_INSTALL_11H.exe"}},
         {true},
         true,
         UpdateResult::Same,
         {std::string(kLatestVersion)}},
        {"same at start-up",
         UpdateMode::Silent,
         {std::vector<std::string>{"VXO_INSTALL_11H.exe"}},
         {true},
         true,
         UpdateResult::Same,
         {}},
        {"no installer from the menu",
         UpdateMode::Menu,
         {std::vector<std::string>{"notes.txt"}},
         {true},
         true,
         UpdateResult::Unknown,
         {std::string(kUpdateError)}},
        {"no installer at start-up",
         UpdateMode::Silent,
         {std::vector<std::string>{}},
         {true},
         true,
         UpdateResult::Unknown,
         {}},
        {"passive fails, active lists",
         UpdateMode::Menu,
         {std::unexpected(listingFailed), std::vector<std::string>{"VXO_INSTALL_11H.exe"}},
         {true, false},
         true,
         UpdateResult::Same,
         {std::string(kLatestVersion)}},
        {"both fail",
         UpdateMode::Silent,
         {std::unexpected(listingFailed), std::unexpected(listingFailed)},
         {true, false},
         false,
         UpdateResult::Unknown,
         {std::string(kUpdateError)}},
        {"logon refused: no second try",
         UpdateMode::Menu,
         {std::unexpected(logonFailed)},
         {true},
         false,
         UpdateResult::Unknown,
         {std::string(kUpdateError)}},
    };
    // openPage must stay false in every case here, since none of them finds a newer installer.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedFtp ftp;
        ftp.answers = c.answers;
        ScriptedPrompts prompts;
        const auto o = checkForUpdate(c.mode, ftpSettings(), ftp, prompts);
        EXPECT_EQ(ftp.passiveAsked, c.asked);
        EXPECT_EQ(o.listed, c.listed);
        EXPECT_EQ(o.result, c.result);
        EXPECT_EQ(prompts.messages(), c.shown);
        EXPECT_FALSE(o.openPage);
    }
}

// Even a Silent check asks the user when a newer installer exists, and openPage follows the
// answer.
TEST(UpdateCheck, NewerAsksAndUnsetCredentialsContactNothing) {
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        ScriptedFtp ftp;
        ftp.answers = {std::vector<std::string>{"VXO_INSTALL_11Z.exe"}};
        ScriptedPrompts prompts;
        prompts.queueAnswer(answer);
        const auto o = checkForUpdate(UpdateMode::Silent, ftpSettings(), ftp, prompts);
        ASSERT_EQ(prompts.entries().size(), 1u);
        EXPECT_EQ(prompts.entries()[0].kind, "question");
        const std::string& q = prompts.entries()[0].text;
        EXPECT_TRUE(q.starts_with("There is Newer Version Available"));
        EXPECT_NE(q.find("https://example.org/vxo"), std::string::npos);
        EXPECT_NE(q.find("Make sure you use CAPS for VXO"), std::string::npos);
        EXPECT_TRUE(q.ends_with("Would You Like Me To Take You There?"));
        EXPECT_EQ(o.openPage, answer == Answer::Yes);
    }
    // Each member pointer blanks one credential in turn; any one of them missing means no listing
    // and no prompt.
    for (auto blank : {&FtpAccount::host, &FtpAccount::account, &FtpAccount::password}) {
        SupportSettings s = ftpSettings();
        s.ftp.*blank = "";
        ScriptedFtp ftp;
        ScriptedPrompts prompts;
        const auto o = checkForUpdate(UpdateMode::Menu, s, ftp, prompts);
        EXPECT_FALSE(o.configured);
        EXPECT_TRUE(ftp.passiveAsked.empty());
        EXPECT_TRUE(prompts.entries().empty());
    }
}

namespace {

// Fails with a fixed message while failuresLeft is positive, then records every mail it is given.
struct RecordingMailer final : Mailer {
    std::vector<Mail> sent;
    int failuresLeft = 0;
    std::expected<void, std::string> send(const MailAccount&, const Mail& mail) override {
        if (failuresLeft > 0) {
            --failuresLeft;
            return std::unexpected(std::string("server said no"));
        }
        sent.push_back(mail);
        return {};
    }
};

MailAccount account() {
    return {"smtp.example.org", 25, "me", "pw", "vxo@example.org", "dev@example.org"};
}

// Report layout: the file name, the exit value line, the statement between blank lines, the report
// marker, the body, then EOF followed by text that must not be mailed.
void writeReport(const fs::path& file, const std::string& statement = "") {
    std::ofstream(file) << "\n"
                        << file.filename().string() << "\n\nCrash Exit Value of 0\n\n"
                        << statement
                        << "\n\n******** Varnel's Exception Report ********\r\nbody\nEOF\nafter the end\n";
}

} // namespace

// The dump is found beside the report by swapping the .txt extension for .dmp.
TEST(CrashReports, DumpNameAndStatementPlaces) {
    EXPECT_EQ(dumpOf("/home/ann/my.shows/VarnelCrashRpt_VXO_11H_box.example.org-ann_1-2.txt"),
              fs::path("/home/ann/my.shows/VarnelCrashRpt_VXO_11H_box.example.org-ann_1-2.dmp"));
    const std::string report =
        "\nname\n\nCrash Exit Value of 0\n\n\n\n******** Varnel's Exception Report ***\nEOF\n";
    // An empty line between the exit value and the marker means no statement.
    EXPECT_EQ(statementOf(report), "");
    const std::string filled = withStatement(report, "Playing the demo");
    EXPECT_EQ(filled, "\nname\n\nCrash Exit Value of 0\n\nPlaying the demo\n\n******** Varnel's Exception "
                      "Report ***\nEOF\n");
    EXPECT_EQ(statementOf(filled), "Playing the demo");
    // The filled report ends in EOF and a newline. Cutting after the first EOF drops that newline
    // and the trailing text.
    EXPECT_EQ(mailTextOf(filled + "trailing"), filled.substr(0, filled.size() - 1))
        << "cut after the first EOF";
    EXPECT_EQ(crashMailSubject(), "Crash Report - VXO, V11-H");
}

// Two reports, and only the first one has a dump; a note file sits alongside them.
TEST(CrashReports, TheFirstReadableReportIsMailedThenTheStartStops) {
    vxo::test::TempDir dir;
    const auto a = dir / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-1.txt";
    const auto b = dir / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-2.txt";
    writeReport(a);
    std::ofstream(dir / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-1.dmp") << "dump";
    writeReport(b, "Given earlier");
    std::ofstream(dir / "notes.txt") << "not a report";

    RecordingMailer mailer;
    ScriptedPrompts prompts;
    prompts.queueAnswer(Answer::Yes);
    // Only the first report by name (…1-1) is mailed, with its dump attached and the given
    // statement inserted, since it had none. The second report is left for a later start.
    auto r = sendLeftOverReports(dir.path(), "Opening a show", account(), mailer, prompts);
    ASSERT_EQ(mailer.sent.size(), 1u);
    EXPECT_EQ(r.sent, a.filename().string());
    EXPECT_EQ(r.kept, std::vector<std::string>{b.filename().string()});
    EXPECT_EQ(mailer.sent[0].attachment, dir / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-1.dmp");
    EXPECT_NE(mailer.sent[0].text.find("\n\nOpening a show\n\n"), std::string::npos);
    EXPECT_TRUE(mailer.sent[0].text.ends_with("EOF"));
    // Once sent, the report and its dump are deleted.
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(dir / "VarnelCrashRpt_VXO_11H_box.lan-ann_1-1.dmp"));

    // The next start: no dump, so no attachment; the statement it holds is kept.
    prompts.queueAnswer(Answer::Yes);
    // The second report already holds a statement, so the one passed now is ignored.
    r = sendLeftOverReports(dir.path(), "Something else", account(), mailer, prompts);
    ASSERT_EQ(mailer.sent.size(), 2u);
    EXPECT_FALSE(mailer.sent[1].attachment);
    EXPECT_NE(mailer.sent[1].text.find("Given earlier"), std::string::npos);
    EXPECT_EQ(mailer.sent[1].text.find("Something else"), std::string::npos);
    EXPECT_TRUE(leftOverReports(dir.path()).empty());
    // Files not named as crash reports are neither mailed nor removed.
    EXPECT_TRUE(fs::exists(dir / "notes.txt"));
}

// Declining, incomplete mail settings and a failed send all keep the report on disk.
TEST(CrashReports, NoFailureOrMissingSettingsKeepTheReports) {
    vxo::test::TempDir dir;
    const auto a = dir / "VarnelCrashRpt_VXO_11H_box-ann_1-1.txt";
    writeReport(a);
    RecordingMailer mailer;

    ScriptedPrompts no;
    no.queueAnswer(Answer::No);
    auto r = sendLeftOverReports(dir.path(), "", account(), mailer, no);
    EXPECT_TRUE(r.declined);
    EXPECT_TRUE(fs::exists(a));

    MailAccount incomplete = account();
    incomplete.password.clear();
    ScriptedPrompts unasked;
    // Without a password nothing could be sent, so no question is asked and an error is returned.
    r = sendLeftOverReports(dir.path(), "", incomplete, mailer, unasked);
    EXPECT_TRUE(unasked.entries().empty()) << "nothing is asked when nothing could be sent";
    EXPECT_TRUE(r.error);
    EXPECT_TRUE(fs::exists(a));

    mailer.failuresLeft = 1;
    ScriptedPrompts yes;
    // The single scripted failure uses up the send; the server's text becomes the error and the
    // report is kept.
    r = sendLeftOverReports(dir.path(), "", account(), mailer, yes);
    EXPECT_EQ(r.error, "server said no");
    EXPECT_EQ(r.kept, std::vector<std::string>{a.filename().string()});
    EXPECT_TRUE(fs::exists(a));
    EXPECT_TRUE(mailer.sent.empty());

    // A statement given at one start stays in the report for the next.
    EXPECT_TRUE(recordStatement(a, "Editing effects"));
    std::ifstream in(a);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(statementOf(text), "Editing effects");
}
