#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vxo::cli {

// Command-line words split into positionals, valued options ("--name value" or "--name=value")
// and switches (options known to take no value).
class Args {
public:
    Args(const std::vector<std::string>& words, std::initializer_list<std::string> switches);

    const std::vector<std::string>& positionals() const { return m_positionals; }
    std::optional<std::string> option(const std::string& name) const;
    bool has(const std::string& name) const;
    // Every value of an option that may be given more than once, in order.
    std::vector<std::string> options(const std::string& name) const;
    // Options given that are not in the allowed list (for a clear error).
    std::vector<std::string> unknown(std::initializer_list<std::string> allowed) const;
    const std::string& error() const { return m_error; }

private:
    std::vector<std::string> m_positionals;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_options;
    std::string m_error;
};

// A whole number written out in full ("12": no sign, blank or other character); nullopt otherwise
// or when none was given.
std::optional<std::uint64_t> wholeNumber(std::string_view text);
inline std::optional<std::uint64_t> wholeNumber(const std::string& text) { return wholeNumber(std::string_view(text)); }
std::optional<std::uint64_t> wholeNumber(const std::optional<std::string>& text);
std::optional<std::uint32_t> wholeNumber32(const std::optional<std::string>& text);
// "A-B" or "A" (A to A), whole numbers with A <= B.
std::optional<std::pair<std::uint32_t, std::uint32_t>> wholeRange(const std::optional<std::string>& text);

} // namespace vxo::cli
