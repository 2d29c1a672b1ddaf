#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vxo::test {

// A helper server written in Python (the system's python3, which has the Debian modules),
// started by a test: it prints its port on its first line and stops when its standard input
// closes, so it never outlives the test.
class PythonServer {
public:
    PythonServer(const std::string& python, const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (const int null = ::open("/dev/null", O_WRONLY); null >= 0)
                ::dup2(null, 2);
            std::vector<char*> argv{const_cast<char*>(python.c_str())};
            for (const auto& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(python.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        // The first line is the port; wait for it at most ten seconds.
        std::string line;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            pollfd p{out[0], POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (::read(out[0], &c, 1) != 1)
                break;
            if (c == '\n') {
                m_port = std::stoi(line);
                break;
            }
            line += c;
        }
        ::close(out[0]);
    }
    ~PythonServer() {
        if (m_stdin >= 0)
            ::close(m_stdin);
        if (m_pid > 0) {
            // Closing its input stops it; a server that hangs is ended after two seconds.
            for (int i = 0; i < 100; ++i) {
                if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                    return;
                ::usleep(20000);
            }
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    PythonServer(const PythonServer&) = delete;
    PythonServer& operator=(const PythonServer&) = delete;

    std::optional<int> port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    std::optional<int> m_port;
};

} // namespace vxo::test
