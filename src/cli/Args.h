#pragma once

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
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
    // Options given that are not in the allowed list (for a clear error).
    std::vector<std::string> unknown(std::initializer_list<std::string> allowed) const;
    const std::string& error() const { return m_error; }

private:
    std::vector<std::string> m_positionals;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_options;
    std::string m_error;
};

} // namespace vxo::cli
