/*
 * Parses the numbers and words found in imported files. Every parser trims blanks first, then
 * insists that the whole rest of the text is the number, so trailing garbage makes the result
 * nullopt rather than a partial value. colorNumber builds on wholeNumber, and sameLetters compares
 * names without regard to case.
 */
#include "import/ImportText.h"

#include <charconv>
#include <cmath>

namespace vxo {

namespace {
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}
} // namespace

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    std::string_view s = trimmed(text);
    // std::from_chars takes a leading '-' but not a '+', so the plus sign is dropped here by hand.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    std::int64_t v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Checking that the parse stopped at the end rejects "12.5" and "7abc"; an empty text fails as
    // well, because from_chars reads no digits.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return std::nullopt;
    return v;
}

std::optional<double> decimalNumber(std::string_view text) {
    std::string_view s = trimmed(text);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    double v = 0;
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars can read "nan" and "inf", so those are rejected here after a successful parse.
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<std::uint32_t> colorNumber(std::string_view text) {
    const auto v = wholeNumber(text);
    // Any value from -2147483648 to 4294967295 is kept. The cast wraps negatives, so -1 becomes
    // 4294967295.
    if (!v || *v < -2147483648LL || *v > 4294967295LL)
        return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only the ASCII letters A to Z are folded, so bytes outside that range must match
        // exactly.
        auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace vxo
