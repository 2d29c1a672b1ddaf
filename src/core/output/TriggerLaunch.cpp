#include "output/TriggerLaunch.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace vxo {

std::vector<std::string> triggerArguments(const TriggerEvent& trigger) {
    std::vector<std::string> args{trigger.file};
    if (trigger.commandArgs.find_first_not_of(' ') != std::string::npos)
        args.push_back(trigger.commandArgs);
    return args;
}

std::expected<void, std::string> launchTrigger(const TriggerEvent& trigger) {
    if (trigger.file.empty())
        return std::unexpected(std::string("no file to execute"));
    std::vector<std::string> args = triggerArguments(trigger);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, trigger.file.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
        return std::unexpected(std::string(std::strerror(rc)));
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace vxo
