#include "Args.h"

#include <algorithm>
#include <charconv>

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

std::vector<std::string> Args::options(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, value] : m_options)
        if (n == name && value)
            out.push_back(*value);
    return out;
}

std::vector<std::string> Args::unknown(std::initializer_list<std::string> allowed) const {
    std::vector<std::string> out;
    for (const auto& [name, value] : m_options)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            out.push_back("--" + name);
    return out;
}

std::optional<std::uint64_t> wholeNumber(std::string_view text) {
    std::uint64_t v = 0;
    const auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || p != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::optional<std::uint64_t> wholeNumber(const std::optional<std::string>& text) {
    return text ? wholeNumber(std::string_view(*text)) : std::nullopt;
}

std::optional<std::uint32_t> wholeNumber32(const std::optional<std::string>& text) {
    const auto v = wholeNumber(text);
    return v && *v <= UINT32_MAX ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> wholeRange(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    const auto dash = text->find('-');
    const auto a = wholeNumber32(text->substr(0, dash));
    const auto b = dash == std::string::npos ? a : wholeNumber32(text->substr(dash + 1));
    if (!a || !b || *b < *a)
        return std::nullopt;
    return std::pair{*a, *b};
}

} // namespace vxo::cli
