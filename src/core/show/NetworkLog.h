#pragma once

#include "support/Clock.h"

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace vxo {

// The show network's log: "VXO_ErrorTcpIp_<day number>.txt" in the working folder, one line
// "  date - time - message" per entry. Written from the network threads and the runner. The
// file stays open (close-on-exec, so trigger programs do not inherit it) until the day
// changes; each line is flushed as it is written.
class NetworkLog {
public:
    NetworkLog(std::filesystem::path folder, const Clock& clock) : m_folder(std::move(folder)), m_clock(clock) {}
    ~NetworkLog();
    NetworkLog(const NetworkLog&) = delete;
    NetworkLog& operator=(const NetworkLog&) = delete;

    void write(std::string_view message);
    std::filesystem::path file() const;
    const Clock& clock() const { return m_clock; }

private:
    std::filesystem::path m_folder;
    const Clock& m_clock;
    std::mutex m_mutex; // one line at a time; guards the open file
    std::FILE* m_file = nullptr;
    int m_fileDay = -1;
};

} // namespace vxo
