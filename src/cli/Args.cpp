#include "Args.h"

#include <algorithm>

namespace vxo::cli {

Args::Args(const std::vector<std::string>& words, std::initializer_list<std::string> switches) {
    const std::set<std::string> isSwitch(switches);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.size() > 2 && w.starts_with("--")) {
            std::string name = w.substr(2);
            if (const auto eq = name.find('='); eq != std::string::npos) {
                m_options.emplace_back(name.substr(0, eq), name.substr(eq + 1));
            } else if (isSwitch.contains(name)) {
                m_options.emplace_back(name, std::nullopt);
            } else if (i + 1 < words.size()) {
                m_options.emplace_back(name, words[++i]);
            } else {
                m_error = "option --" + name + " needs a value";
            }
        } else {
            m_positionals.push_back(w);
        }
    }
}

std::optional<std::string> Args::option(const std::string& name) const {
    for (auto it = m_options.rbegin(); it != m_options.rend(); ++it)
        if (it->first == name)
            return it->second;
    return std::nullopt;
}

bool Args::has(const std::string& name) const {
    return std::any_of(m_options.begin(), m_options.end(), [&](const auto& o) { return o.first == name; });
}

std::vector<std::string> Args::unknown(std::initializer_list<std::string> allowed) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : m_options)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            out.push_back("--" + name);
    return out;
}

} // namespace vxo::cli
