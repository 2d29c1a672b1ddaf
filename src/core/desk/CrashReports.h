#pragma once

#include "kit/Mailer.h"
#include "support/UserPrompts.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// Reports a crash left in the folder ("VarnelCrashRpt*.txt"), in name order.
std::vector<std::filesystem::path> leftOverReports(const std::filesystem::path& folder);
// The report's dump: its file name with the extension replaced by ".dmp" (folders and host
// names may hold dots).
std::filesystem::path dumpOf(const std::filesystem::path& report);

// The statement the report holds (empty until the user gave one).
std::string statementOf(const std::string& reportText);
// The report with the statement put in its place.
std::string withStatement(const std::string& reportText, std::string_view statement);
// Writes the statement into the report file (temporary file renamed into place), so a report
// kept for a later start is not asked about again.
bool recordStatement(const std::filesystem::path& report, std::string_view statement);
// The mail's text: the report read (at most 59,999 bytes) up to its first "EOF".
std::string mailTextOf(const std::string& reportText);

inline constexpr std::string_view kReasonTitle = "What I Was Doing When the Crash Occurred";
inline constexpr std::string_view kReasonHelp = "Please Help the Developer identify and address the cause of "
                                                "this Crash\r\n\r\nState exactly what you were "
                                                "doing in VXO just prior to the event";
inline constexpr std::string_view kReasonEmail = "Please consider including your email address in your "
                                                 "statement below.\r\n\r\nThat way, the developer may "
                                                 "follow up if required.";
inline constexpr std::string_view kReasonLabel = "I was doing the following:";
inline constexpr std::string_view kMailQuestion =
    "VXO ended unexpectedly and left a crash report.\r\n\r\nMay it be mailed to the developer?";
std::string crashMailSubject();

struct ReportSending {
    std::size_t found = 0;
    std::optional<std::string> sent;  // the report whose mail went out
    std::vector<std::string> deleted; // report files removed (sent, or unreadable)
    std::vector<std::string> kept;    // reports left for a later start
    std::optional<std::string> error; // why a mail did not go out
    bool declined = false;            // the user said No
};

// What the start does with left-over reports: asks before mailing anything; mails the first
// readable report (with its dump when there is one), deletes it and stops. An unreadable report
// is deleted; a mail that fails, or a No, keeps the reports for the next start. Nothing is
// asked or sent when the mail settings are incomplete.
ReportSending sendLeftOverReports(const std::filesystem::path& folder, std::string_view statement,
                                  const MailAccount& account, Mailer& mailer, UserPrompts& prompts);

} // namespace vxo
