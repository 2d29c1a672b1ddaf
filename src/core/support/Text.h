#pragma once

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

namespace vxo {

// The text without blanks at either end.
inline std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// The whole trimmed text as a number; nullopt when anything else stands in it.
template <typename T> std::optional<T> wholeNumber(std::string_view s) {
    s = trimmed(s);
    T v{};
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace vxo
