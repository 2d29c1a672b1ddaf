#pragma once

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace vxo::test {

// Multicast leaves the machine unless it runs in a network namespace of its own. A test that
// needs a group re-runs its program under `unshare -n` with only itself selected; inside, the
// loopback is brought up and given the multicast routes.
inline bool insideOwnNetNamespace() { return std::getenv("VXO_IN_NETNS") != nullptr; }

inline bool namespacesAllowed() { return std::system("unshare -n true >/dev/null 2>&1") == 0; }

// Returns the exit status of the program re-run in a new namespace with the gtest filter.
inline int runInNetNamespace(const std::string& program, const std::string& filter) {
    const std::string command = "VXO_IN_NETNS=1 unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" "
                                "--gtest_filter=\"$1\"' '" + program + "' '" + filter + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace vxo::test
