#pragma once

#include "support/Clock.h"

#include <filesystem>
#include <mutex>
#include <string_view>

namespace vxo {

// The show network's log: "VXO_ErrorTcpIp_<day number>.txt" in the working folder, one line
// "  date - time - message" per entry. Written from the network threads and the runner.
class NetworkLog {
public:
    NetworkLog(std::filesystem::path folder, const Clock& clock) : m_folder(std::move(folder)), m_clock(clock) {}
    void write(std::string_view message);
    std::filesystem::path file() const;

private:
    std::filesystem::path m_folder;
    const Clock& m_clock;
    std::mutex m_mutex; // one line at a time
};

} // namespace vxo
