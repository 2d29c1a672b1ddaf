/*
 * Finds crash reports left in a folder, puts the user's statement into a report's text between its
 * exit line and the next report header, and mails them. sendLeftOverReports asks once, then mails
 * the first readable report with its dump and deletes both. Any unreadable report met before it is
 * deleted. recordStatement writes a statement back through a temporary file.
 */
#include "desk/CrashReports.h"

#include "support/CrashReport.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vxo {

namespace {

constexpr std::string_view kExitLine = "Crash Exit Value of 0\n\n";
constexpr std::string_view kHeader = "\n\n******** Varnel's Exception Report";
constexpr std::size_t kMailLimit = 59'999;

// Reads at most limit bytes, and a shorter file is trimmed to what was read. nullopt means the
// file would not open or a read error occurred.
std::optional<std::string> readFile(const std::filesystem::path& p, std::size_t limit) {
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string s(limit, '\0');
    in.read(s.data(), static_cast<std::streamsize>(limit));
    if (in.bad())
        return std::nullopt;
    s.resize(static_cast<std::size_t>(in.gcount()));
    return s;
}

void removeQuietly(const std::filesystem::path& p) {
    std::error_code ec;
    std::filesystem::remove(p, ec);
}

} // namespace

std::vector<std::filesystem::path> leftOverReports(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(kReportPrefix) && name.ends_with(".txt") && e.is_regular_file(ec))
            out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::filesystem::path dumpOf(const std::filesystem::path& report) {
    auto dump = report;
    dump.replace_extension(".dmp");
    return dump;
}

// Returns the text between the end of the exit line and the next header. It is empty when either
// marker is missing.
std::string statementOf(const std::string& text) {
    const auto at = text.find(kExitLine);
    if (at == std::string::npos)
        return {};
    const auto from = at + kExitLine.size();
    const auto to = text.find(kHeader, from);
    return to == std::string::npos ? std::string{} : text.substr(from, to - from);
}

// Without both markers, the text comes back unchanged.
std::string withStatement(const std::string& text, std::string_view statement) {
    const auto at = text.find(kExitLine);
    if (at == std::string::npos)
        return text;
    const auto from = at + kExitLine.size();
    const auto to = text.find(kHeader, from);
    if (to == std::string::npos)
        return text;
    // Each pass of the loop below drops one newline from a "\n\n*", so "a\n\n\n*b" becomes
    // "a\n\n*b" and then "a\n*b".
    std::string clean(statement);
    // The statement is one block of the report: its own blank lines would end it early.
    for (std::size_t p; (p = clean.find("\n\n*")) != std::string::npos;)
        clean.erase(p + 1, 1);
    return text.substr(0, from) + clean + text.substr(to);
}

// Reads the file up to four times the mail limit. The temporary file is removed after a failed
// write or rename, leaving the report as it was.
bool recordStatement(const std::filesystem::path& report, std::string_view statement) {
    const auto text = readFile(report, kMailLimit * 4);
    if (!text)
        return false;
    auto temp = report;
    temp += ".saving";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << withStatement(*text, statement);
        out.flush();
        if (!out) {
            removeQuietly(temp);
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, report, ec);
    if (ec)
        removeQuietly(temp);
    return !ec;
}

// Cuts to 59,999 bytes first, then keeps text up to and including the first "EOF". Without an
// "EOF", the cut text is kept whole.
std::string mailTextOf(const std::string& text) {
    std::string s = text.substr(0, kMailLimit);
    if (const auto eof = s.find("EOF"); eof != std::string::npos)
        s.resize(eof + 3);
    return s;
}

std::string crashMailSubject() {
    return "Crash Report - VXO, V" + std::to_string(kVersionNumber) + "-" + std::string(1, kVersionLetter);
}

// Returns without asking when there are no reports. Incomplete mail settings, or a No, keep every
// report.
ReportSending sendLeftOverReports(const std::filesystem::path& folder, std::string_view statement,
                                  const MailAccount& account, Mailer& mailer, UserPrompts& prompts) {
    ReportSending r;
    const auto reports = leftOverReports(folder);
    r.found = reports.size();
    auto keepFrom = [&](std::size_t i) {
        for (; i < reports.size(); ++i)
            r.kept.push_back(reports[i].filename().string());
    };
    if (reports.empty())
        return r;
    if (!account.complete()) {
        r.error = "the mail settings are incomplete: nothing was sent";
        keepFrom(0);
        return r;
    }
    if (prompts.askYesNo(kMailQuestion, "Crash Report") != Answer::Yes) {
        r.declined = true;
        keepFrom(0);
        return r;
    }
    // An unreadable report and its dump are deleted and the loop moves on. The first readable
    // report ends the call whether its mail goes out or not, so at most one mail is sent per call.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const auto& report = reports[i];
        const auto dump = dumpOf(report);
        const auto text = readFile(report, kMailLimit);
        if (!text) {
            removeQuietly(report);
            removeQuietly(dump);
            r.deleted.push_back(report.filename().string());
            continue;
        }
        Mail mail;
        mail.subject = crashMailSubject();
        const std::string held = statementOf(*text);
        // The given statement is added only when the report holds none yet.
        mail.text = mailTextOf(held.empty() ? withStatement(*text, statement) : *text);
        std::error_code ec;
        // The dump is attached only when it is a regular file that opens.
        if (std::filesystem::is_regular_file(dump, ec) && readFile(dump, 1))
            mail.attachment = dump;
        // On failure, this report and all later ones are kept.
        if (auto sent = mailer.send(account, mail); !sent) {
            r.error = sent.error();
            keepFrom(i);
            return r;
        }
        removeQuietly(report);
        removeQuietly(dump);
        r.sent = report.filename().string();
        r.deleted.push_back(report.filename().string());
        keepFrom(i + 1);
        return r;
    }
    return r;
}

} // namespace vxo
