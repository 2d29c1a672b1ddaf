#include "support/InstanceLock.h"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxo {

namespace {
constexpr const char* kLockName = "VXO-088FA840-B10D-11D3-BC36-006067709674.lock";
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd); // closing the descriptor releases the flock
}

bool InstanceLock::acquire(const std::filesystem::path& lockFile) {
    if (m_fd >= 0)
        return true;
    std::error_code ec;
    std::filesystem::create_directories(lockFile.parent_path(), ec);
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

std::filesystem::path InstanceLock::defaultLockFile() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        return std::filesystem::path(runtime) / kLockName;
    return std::filesystem::temp_directory_path() / ("vxo-" + std::to_string(::getuid())) / kLockName;
}

} // namespace vxo
