#include "support/IniFile.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vxo {

namespace {

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

void appendUtf8(std::string& out, unsigned code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// QSettings' value form: quoted parts keep blanks and commas, backslash escapes anywhere.
std::string unescapeValue(const std::string& raw) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < raw.size()) {
            const char n = raw[++i];
            switch (n) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '0':
                out += '\0';
                break;
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'v':
                out += '\v';
                break;
            case 'x': {
                unsigned code = 0;
                int digits = 0;
                while (i + 1 < raw.size() && digits < 4 && hexDigit(raw[i + 1]) >= 0) {
                    code = code * 16 + static_cast<unsigned>(hexDigit(raw[++i]));
                    ++digits;
                }
                appendUtf8(out, code);
                break;
            }
            default:
                out += n;
                break; // \\ \" \; \, and a continued line
            }
        } else if (!quoted && (c == ' ' || c == '\t') && out.empty()) {
            continue;
        } else {
            out += c;
        }
    }
    // QSettings marks texts beginning with '@' by doubling it.
    if (out.starts_with("@@"))
        out.erase(0, 1);
    return out;
}

// Keys are written percent-encoded ("%20" for a blank); '\' stands for '/'.
std::string unescapeKey(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '%' && i + 2 < raw.size() && hexDigit(raw[i + 1]) >= 0 && hexDigit(raw[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(raw[i + 1]) * 16 + hexDigit(raw[i + 2]));
            i += 2;
        } else if (raw[i] == '\\') {
            out += '/';
        } else {
            out += raw[i];
        }
    }
    return out;
}

} // namespace

IniFile IniFile::load(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

IniFile IniFile::parse(const std::string& text) {
    IniFile ini;
    std::istringstream in(text);
    std::string line, group;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#')
            continue;
        if (t.front() == '[' && t.back() == ']') {
            group = unescapeKey(t.substr(1, t.size() - 2));
            if (group == "General")
                group.clear();
            continue;
        }
        const auto eq = t.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        std::string key = unescapeKey(trim(t.substr(0, eq)));
        if (!group.empty())
            key = group + "/" + key;
        ini.m_values[key] = unescapeValue(t.substr(eq + 1));
    }
    return ini;
}

std::optional<std::string> IniFile::value(const std::string& group, const std::string& key) const {
    auto it = m_values.find(group.empty() ? key : group + "/" + key);
    if (it == m_values.end() || it->second.empty())
        return std::nullopt;
    return it->second;
}

std::filesystem::path windowSettingsFile() {
    std::filesystem::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
    else
        base = ".config";
    return base / "Varnel" / "VXO.conf";
}

bool secureSettingsFile(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return true; // nothing there yet
    if ((st.st_mode & 0077) == 0)
        return true;
    return ::chmod(file.c_str(), S_IRUSR | S_IWUSR) == 0;
}

} // namespace vxo
