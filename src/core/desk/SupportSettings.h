#pragma once

#include "kit/FtpList.h"
#include "kit/Mailer.h"
#include "support/IniFile.h"

#include <string>

namespace vxo {

// The support and bench settings of the window's settings file: "[Support]" MailServer MailPort
// MailAccount MailPassword MailFrom MailTo FtpHost FtpPort FtpAccount FtpPassword DownloadPage;
// "[Bench]" DeviceAddress LocalAddress. Passwords are held here and handed to libcurl only.
struct SupportSettings {
    MailAccount mail;
    FtpAccount ftp;
    std::string downloadPage;
    std::string benchDevice; // an address, or a network "a.b.c.d/n" the heartbeat may come from
    std::string benchLocal;  // the address the bench listens and sends on
};

SupportSettings supportSettings(const IniFile& file);
// Reads the file (made 0600 first when others could read it).
SupportSettings loadSupportSettings(const std::filesystem::path& file = windowSettingsFile());

} // namespace vxo
