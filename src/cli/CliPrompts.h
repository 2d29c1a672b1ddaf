#pragma once

#include "support/UserPrompts.h"

#include <ostream>

namespace vxo::cli {

// Messages and questions go to standard error; questions are answered by --yes (Yes) or,
// without it, No, so nothing destructive happens unasked.
class CliPrompts final : public UserPrompts {
public:
    CliPrompts(std::ostream& err, bool assumeYes) : m_err(err), m_yes(assumeYes) {}

    void message(std::string_view text, std::string_view title = {}) override;
    Answer askYesNo(std::string_view text, std::string_view title = {}) override;
    void fatal(std::string_view text) override;

    bool fatalShown() const { return m_fatal; }
    void setAssumeYes(bool yes) { m_yes = yes; }

private:
    std::ostream& m_err;
    bool m_yes;
    bool m_fatal = false;
};

} // namespace vxo::cli
