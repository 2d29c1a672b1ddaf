#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace vxo {

// Read-only view of the window's settings file, as QSettings writes it on Linux (INI form:
// "[Group]" lines, "Key=value" lines, quoted values with backslash escapes). Both programs read
// the support and bench settings from it, so vxo-cli needs no Qt for them.
class IniFile {
public:
    IniFile() = default;
    // A missing or unreadable file reads as empty.
    static IniFile load(const std::filesystem::path& file);
    static IniFile parse(const std::string& text);

    // Empty or unset values give nullopt.
    std::optional<std::string> value(const std::string& group, const std::string& key) const;
    bool empty() const { return m_values.empty(); }

private:
    std::map<std::string, std::string> m_values; // "Group/Key" -> value
};

// "$XDG_CONFIG_HOME/Varnel/VXO.conf", else "~/.config/Varnel/VXO.conf".
std::filesystem::path windowSettingsFile();

// The settings file holds passwords: it is made readable by its owner only (0600). Returns
// false when it exists and its mode could not be set.
bool secureSettingsFile(const std::filesystem::path& file);

} // namespace vxo
