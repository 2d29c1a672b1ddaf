/*
 * Starts a trigger's file as a child process: programs run directly with their argument text, and
 * other files go to the desktop opener. triggerArguments builds the argument list, and
 * launchTrigger picks the case, spawns without a shell and hands the child to a detached reaping
 * thread.
 */
#include "output/TriggerLaunch.h"

#include <cerrno>
#include <cstring>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vxo {

namespace {

// Owns the spawn file actions and destroys them on every return path; copying is deleted so they
// are never destroyed twice.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { ::posix_spawn_file_actions_init(&actions); }
    ~FileActions() { ::posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

} // namespace

std::vector<std::string> triggerArguments(const TriggerEvent& trigger, bool executable) {
    // For example, "-clip.mp4" reaches the opener as "./-clip.mp4".
    if (!executable)
        // A relative name starting with '-' would read as an option of the opener.
        return {kFileOpener, trigger.file.starts_with('-') ? "./" + trigger.file : trigger.file};
    std::vector<std::string> args{trigger.file};
    if (trigger.commandArgs.find_first_not_of(' ') != std::string::npos)
        args.push_back(trigger.commandArgs);
    return args;
}

std::expected<void, std::string> launchTrigger(const TriggerEvent& trigger) {
    if (trigger.file.empty())
        return std::unexpected(std::string("no file to execute"));
    struct stat st {};
    if (::stat(trigger.file.c_str(), &st) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    // Only a regular file this process may execute runs directly; a directory, or a file without
    // the execute bit, goes to the opener.
    const bool executable = S_ISREG(st.st_mode) && ::access(trigger.file.c_str(), X_OK) == 0;
    std::vector<std::string> args = triggerArguments(trigger, executable);
    // argv points into the strings held by args, so args must live until the spawn call returns.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Whatever the show or its libraries left open without close-on-exec stays with the show.
    FileActions fa;
    if (const int rc = ::posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3); rc != 0)
        return std::unexpected(std::string(std::strerror(rc)));
    pid_t pid = 0;
    // A program runs from its exact path, while the opener is looked up through PATH by
    // posix_spawnp.
    const int rc = executable ? ::posix_spawn(&pid, trigger.file.c_str(), &fa.actions, nullptr, argv.data(), environ)
                              : ::posix_spawnp(&pid, kFileOpener, &fa.actions, nullptr, argv.data(), environ);
    if (rc != 0)
        return std::unexpected(std::string(executable ? "" : std::string(kFileOpener) + ": ") + std::strerror(rc));
    std::thread([pid] {
        int status = 0;
        // The wait is retried after a signal interrupts it, so the child's exit is collected
        // rather than left behind as a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

} // namespace vxo
