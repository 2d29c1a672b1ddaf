#include "support/Settings.h"

#include <fstream>

namespace vxo {

std::optional<std::string> MemorySettings::value(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void MemorySettings::setValue(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    m_values[key] = value;
}

FileSettings::FileSettings(std::filesystem::path file) : m_file(std::move(file)) {
    std::ifstream in(m_file);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && eq > 0)
            m_values[line.substr(0, eq)] = line.substr(eq + 1);
    }
}

std::optional<std::string> FileSettings::value(const std::string& key) const {
    std::lock_guard lock(m_mutex);
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void FileSettings::setValue(const std::string& key, const std::string& value) {
    std::lock_guard lock(m_mutex);
    // Keys and values are one line each; a line break would split the entry on the next read.
    if (key.find_first_of("=\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
        return;
    m_values[key] = value;
    auto temp = m_file;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const auto& [k, v] : m_values)
            out << k << '=' << v << '\n';
        out.flush();
        if (!out)
            return;
    }
    std::error_code ec;
    std::filesystem::rename(temp, m_file, ec);
}

} // namespace vxo
