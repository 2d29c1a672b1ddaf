#pragma once

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vxo::test {

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::filesystem::path& p) {
    std::string s;
    if (FILE* f = std::fopen(p.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// A child process with its output sent to files in a scratch folder.
class Child {
public:
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::filesystem::path& scratch, const std::map<std::string, std::string>& env = {}) {
        static int serial = 0;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
        m_out = scratch / ("out-" + tag);
        m_err = scratch / ("err-" + tag);
        m_pid = ::fork();
        if (m_pid == 0) {
            const int o = ::open(m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = ::open(m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int in = ::open("/dev/null", O_RDONLY);
            ::dup2(in, 0);
            ::dup2(o, 1);
            ::dup2(e, 2);
            for (const auto& [k, v] : env)
                ::setenv(k.c_str(), v.c_str(), 1);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }

    // Waits up to the time-out; nullopt when still running.
    std::optional<RunResult> wait(std::chrono::milliseconds timeout) {
        const auto until = std::chrono::steady_clock::now() + timeout;
        int status = 0;
        while (true) {
            const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
            if (r == m_pid)
                break;
            if (std::chrono::steady_clock::now() > until)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        m_pid = -1;
        RunResult res;
        res.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        res.out = slurp(m_out);
        res.err = slurp(m_err);
        return res;
    }

    // What the child has written to its standard error so far.
    std::string errSoFar() const { return slurp(m_err); }

    void signal(int sig) {
        if (m_pid > 0)
            ::kill(m_pid, sig);
    }

    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

    ~Child() { kill(); }

private:
    pid_t m_pid = -1;
    std::filesystem::path m_out, m_err;
};

// Waits until a desktop program given this runtime folder listens for later copies (its
// socket appears there): a copy started sooner could take the running copy's place.
inline bool waitForRunningCopy(const std::filesystem::path& runtimeDir, std::chrono::seconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < until) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(runtimeDir, ec))
            if (e.is_socket(ec))
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline RunResult run(const std::string& program, const std::vector<std::string>& args,
                     const std::filesystem::path& scratch,
                     const std::map<std::string, std::string>& env = {}) {
    Child c(program, args, scratch, env);
    auto r = c.wait(std::chrono::seconds(60));
    return r ? *r : RunResult{};
}

} // namespace vxo::test
