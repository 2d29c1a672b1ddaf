#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vxo {

// The program's own settings (not the sequence's): a key to a text. The window keeps them in
// QSettings; vxo-cli in a file of the data folder.
class Settings {
public:
    virtual ~Settings() = default;
    virtual std::optional<std::string> value(const std::string& key) const = 0;
    virtual void setValue(const std::string& key, const std::string& value) = 0;
};

// Settings in memory only.
class MemorySettings final : public Settings {
public:
    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

// Settings in a text file of "key=value" lines; every change rewrites the file through a
// temporary file renamed into place. A missing or unreadable file reads as empty.
class FileSettings final : public Settings {
public:
    explicit FileSettings(std::filesystem::path file);
    std::optional<std::string> value(const std::string& key) const override;
    void setValue(const std::string& key, const std::string& value) override;

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_values;
};

inline constexpr const char* kSettingsFileName = "VXO_Settings.txt";

} // namespace vxo
