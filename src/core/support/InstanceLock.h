#pragma once

#include <filesystem>

namespace vxo {

// Held for the life of the desktop program so that a second copy can tell one is running.
// The lock is an flock on a file in the user's runtime folder; the kernel drops it when the
// holder dies, so a crash never leaves a stale lock behind.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock; false when another process does (or the
    // lock file cannot be made, which is treated the same so two copies never both run).
    bool acquire(const std::filesystem::path& lockFile);
    bool held() const { return m_fd >= 0; }

    // $XDG_RUNTIME_DIR, else a per-user folder in the temporary folder.
    static std::filesystem::path defaultLockFile();

private:
    int m_fd = -1;
};

} // namespace vxo
