/*
 * Builds the support and bench settings from an INI file. Each key of the "Support" and "Bench"
 * sections is read once. Missing text keys become empty strings, and the two port keys go through
 * a strict parse that falls back to the protocol's usual port. The loader tightens the file's
 * permissions first, then parses the file and hands it to the reader.
 */
#include "desk/SupportSettings.h"

#include <charconv>

namespace vxo {

namespace {

// Returns the parsed port only when the whole text is a decimal number from 1 to 65535. For
// example "2121" gives 2121, while "21x", " 21", "0", "-5" and "70000" all give the fallback, as
// does an absent key.
int portOf(const std::optional<std::string>& text, int fallback) {
    if (!text)
        return fallback;
    int port = 0;
    const auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
    return ec == std::errc() && p == text->data() + text->size() && port > 0 && port < 65536 ? port
                                                                                             : fallback;
}

} // namespace

SupportSettings supportSettings(const IniFile& f) {
    SupportSettings s;
    s.mail.server = f.value("Support", "MailServer").value_or("");
    s.mail.port = portOf(f.value("Support", "MailPort"), 25);
    s.mail.account = f.value("Support", "MailAccount").value_or("");
    s.mail.password = f.value("Support", "MailPassword").value_or("");
    s.mail.from = f.value("Support", "MailFrom").value_or("");
    s.mail.to = f.value("Support", "MailTo").value_or("");
    s.ftp.host = f.value("Support", "FtpHost").value_or("");
    s.ftp.port = portOf(f.value("Support", "FtpPort"), 21);
    s.ftp.account = f.value("Support", "FtpAccount").value_or("");
    s.ftp.password = f.value("Support", "FtpPassword").value_or("");
    s.downloadPage = f.value("Support", "DownloadPage").value_or("");
    s.benchDevice = f.value("Bench", "DeviceAddress").value_or("");
    s.benchLocal = f.value("Bench", "LocalAddress").value_or("");
    return s;
}

SupportSettings loadSupportSettings(const std::filesystem::path& file) {
    // The permissions step runs before the file is read, so the passwords are never loaded from a
    // file others can still read.
    secureSettingsFile(file);
    return supportSettings(IniFile::load(file));
}

} // namespace vxo
