#include "store/CrashMarker.h"

#include "store/StoreMessages.h"
#include "support/UserPrompts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vxo {

std::filesystem::path crashMarkerPath(const std::filesystem::path& folder) {
    return folder / kCrashMarkerName;
}

bool crashMarkerExists(const std::filesystem::path& folder) {
    std::error_code ec;
    return std::filesystem::exists(crashMarkerPath(folder), ec);
}

bool createCrashMarker(const std::filesystem::path& folder) {
    const int fd = ::open(crashMarkerPath(folder).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool removeCrashMarker(const std::filesystem::path& folder, UserPrompts& prompts) {
    const auto path = crashMarkerPath(folder);
    if (::unlink(path.c_str()) == 0 || errno == ENOENT)
        return true;
    const int err = errno;
    std::string text;
    if (err == EACCES || err == EPERM || err == EROFS || err == EBUSY)
        text =
            formatMessage(storemsg::kMarkerRemoveFailed, std::string(storemsg::kMarkerAccessDenied).c_str());
    else if (const char* sys = std::strerror(err); sys && *sys)
        text = formatMessage(storemsg::kMarkerRemoveFailed, sys);
    else
        text = formatMessage(storemsg::kMarkerRemoveFailedCode, err);
    prompts.message(text, kErrorTitle);
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace vxo
