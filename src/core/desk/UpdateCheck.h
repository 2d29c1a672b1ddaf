#pragma once

#include "desk/SupportSettings.h"
#include "kit/FtpList.h"
#include "support/UserPrompts.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vxo {

enum class UpdateResult { Unknown = 0, Newer = 1, Same = 2 };
enum class UpdateMode { Silent, Menu };

// What one listed file name says about this version: an installer "VXO_INSTALL_<n><letter>.ext"
// (any case) newer than 11H, the same, or nothing (older, or not an installer name; version
// texts that are not 1-3 digits and a letter are ignored).
UpdateResult installerVersion(std::string_view fileName);
// Any newer installer makes the listing newer, whatever its place; else any same one, same.
UpdateResult resultOfListing(const std::vector<std::string>& names);

inline constexpr std::string_view kUpdateError =
    "An Error Occurred - I can't see if an Updated Version Exists";
inline constexpr std::string_view kLatestVersion = "You Have the Latest Version";
std::string newerVersionQuestion(std::string_view downloadPage);

struct UpdateOutcome {
    bool listed = false; // a listing came back
    UpdateResult result = UpdateResult::Unknown;
    std::optional<std::string> message; // the text shown or asked, if any
    bool openPage = false;              // the user said Yes: open the page, then shut down normally
    bool configured = true;             // the FTP settings were complete
};

// The update check: logs on with passive mode, and lists the folder; a listing that fails is
// tried once more in active mode. Nothing is contacted when the FTP settings are incomplete.
UpdateOutcome checkForUpdate(UpdateMode mode, const SupportSettings& settings, FtpLister& ftp,
                             UserPrompts& prompts);

// The seconds the start-up check waits for the server at most (per attempt), and the menu's.
inline constexpr long kSilentCheckTimeout = 4;
inline constexpr long kMenuCheckTimeout = 20;

// Opens a web address in the user's browser (xdg-open, no shell); only http and https.
bool openWebPage(const std::string& address);

} // namespace vxo
