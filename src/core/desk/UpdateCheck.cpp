/*
 * Decides whether the FTP folder lists an installer newer than the running version, and tells the
 * user. checkForUpdate lists the folder through the FtpLister, and resultOfListing folds each
 * name's installerVersion into one result. That outcome chooses which message or question is
 * shown, and openWebPage launches the browser when the user agrees. Names are upper-cased and
 * trimmed before parsing, so case and surrounding blanks do not matter.
 */
#include "desk/UpdateCheck.h"

#include "support/CrashReport.h"

#include <algorithm>
#include <cctype>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vxo {

namespace {

constexpr std::string_view kInstallerPrefix = "VXO_INSTALL_";

// Upper-cases the name, turns tabs into spaces and trims spaces at both ends; an all-blank name
// gives an empty string. For example "  vxo_install_12a.exe\t" becomes "VXO_INSTALL_12A.EXE".
std::string normalised(std::string_view name) {
    std::string s(name);
    for (char& c : s) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '\t')
            c = ' ';
    }
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

} // namespace

UpdateResult installerVersion(std::string_view fileName) {
    const std::string name = normalised(fileName);
    if (!name.starts_with(kInstallerPrefix))
        return UpdateResult::Unknown;
    std::string version = name.substr(kInstallerPrefix.size());
    // Keeps the text up to the first dot, so "VXO_INSTALL_12A.EXE" gives "12A". The length test of
    // two to four characters allows one to three digits plus a final letter.
    version = version.substr(0, version.find('.'));
    if (version.size() < 2 || version.size() > 4)
        return UpdateResult::Unknown;
    const char letter = version.back();
    const std::string_view digits(version.data(), version.size() - 1);
    if (letter < 'A' || letter > 'Z' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return UpdateResult::Unknown;
    int number = 0;
    for (char c : digits)
        number = number * 10 + (c - '0');
    // The number is compared first and the letter second. A higher number is newer whatever its
    // letter, while an equal number is newer only with a later letter. Older installers fall
    // through to Unknown, the same as names that are not installers.
    if (number > kVersionNumber || (number == kVersionNumber && letter > kVersionLetter))
        return UpdateResult::Newer;
    if (number == kVersionNumber && letter == kVersionLetter)
        return UpdateResult::Same;
    return UpdateResult::Unknown;
}

UpdateResult resultOfListing(const std::vector<std::string>& names) {
    UpdateResult result = UpdateResult::Unknown;
    for (const auto& n : names) {
        const UpdateResult r = installerVersion(n);
        // Returns at the first newer name. Same only replaces Unknown, so one newer name anywhere
        // in the list decides the result.
        if (r == UpdateResult::Newer)
            return r;
        if (r == UpdateResult::Same)
            result = r;
    }
    return result;
}

std::string newerVersionQuestion(std::string_view downloadPage) {
    return "There is Newer Version Available\r\n\r\nYou can get it from " + std::string(downloadPage) +
           "\r\n\r\nMake sure you use CAPS for VXO\r\n\r\nWould You Like Me To Take You There?";
}

UpdateOutcome checkForUpdate(UpdateMode mode, const SupportSettings& settings, FtpLister& ftp,
                             UserPrompts& prompts) {
    UpdateOutcome out;
    if (!settings.ftp.complete()) {
        out.configured = false;
        return out;
    }
    std::optional<std::vector<std::string>> names;
    // Passive mode is tried first, then active. A logon failure ends the attempts at once, so
    // active mode is tried only after other kinds of failure.
    for (const bool passive : {true, false}) {
        auto listing = ftp.list(settings.ftp, passive);
        if (listing) {
            names = std::move(*listing);
            break;
        }
        if (listing.error().failure == FtpFailure::Logon)
            break;
    }
    // A failed listing shows the error in both silent and menu modes.
    if (!names) {
        out.message = std::string(kUpdateError);
        prompts.message(kUpdateError);
        return out;
    }
    out.listed = true;
    out.result = resultOfListing(*names);
    // A newer version is always offered. Otherwise silent mode stays quiet, while the menu reports
    // either the latest-version text or the error text when nothing was recognised.
    if (out.result == UpdateResult::Newer) {
        out.message = newerVersionQuestion(settings.downloadPage);
        out.openPage = prompts.askYesNo(*out.message) == Answer::Yes;
    } else if (mode == UpdateMode::Menu) {
        out.message = std::string(out.result == UpdateResult::Same ? kLatestVersion : kUpdateError);
        prompts.message(*out.message);
    }
    return out;
}

bool openWebPage(const std::string& address) {
    // Only http and https addresses reach xdg-open. It is found on PATH and given the address as
    // its single argument. The call blocks until the process exits and succeeds only on exit
    // status 0.
    if (!address.starts_with("https://") && !address.starts_with("http://"))
        return false;
    const char* argv[] = {"xdg-open", address.c_str(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vxo
