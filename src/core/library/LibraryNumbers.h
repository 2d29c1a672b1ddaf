#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vxo::library {

inline std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// The leading digits of a text (after blanks) as T; nullopt when there are none or they do not
// fit, so a value from a file can never wrap into a small one.
template <typename T> std::optional<T> leadingNumber(std::string_view s) {
    s = trimBlanks(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    T v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc())
        return std::nullopt;
    return v;
}

// The same, with 0 for anything unreadable.
template <typename T> T numberOr0(std::string_view s) {
    return leadingNumber<T>(s).value_or(T{});
}

// An unsigned value read wide and held to the field it goes into.
template <typename T> T clampedUnsigned(std::string_view s) {
    const auto v = leadingNumber<std::uint64_t>(s);
    if (!v)
        return T{};
    return *v > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(*v);
}

} // namespace vxo::library
