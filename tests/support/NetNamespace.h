#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace vxo::test {

// Multicast leaves the machine unless it runs in a network namespace of its own. A test that
// needs a group re-runs its program under `unshare -n` with only itself selected; inside, the
// loopback is brought up and given the multicast routes.
inline bool insideOwnNetNamespace() { return std::getenv("VXO_IN_NETNS") != nullptr; }

inline bool namespacesAllowed() { return std::system("unshare -n true >/dev/null 2>&1") == 0; }

struct NamespaceRun {
    int status = -1;    // the inner program's exit status
    std::string output; // what it printed
    bool skipped() const { return output.find("[  SKIPPED ]") != std::string::npos; }
};

// Runs the program again in a new network namespace with the gtest filter.
inline NamespaceRun runInNetNamespace(const std::string& program, const std::string& filter) {
    const std::string command = "VXO_IN_NETNS=1 unshare -n sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo && exec \"$0\" "
                                "--gtest_filter=\"$1\"' '" + program + "' '" + filter + "' 2>&1";
    NamespaceRun r;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            r.output.append(buf, n);
        const int status = ::pclose(p);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return r;
}

} // namespace vxo::test
