#include "CliPrompts.h"

#include <string>

namespace vxo::cli {

namespace {
// Message texts use Windows line ends; a terminal wants plain ones.
std::string forTerminal(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r')
            out += c;
    return out;
}
} // namespace

void CliPrompts::message(std::string_view text, std::string_view title) {
    if (!title.empty())
        m_err << title << ": ";
    m_err << forTerminal(text) << '\n';
}

Answer CliPrompts::askYesNo(std::string_view text, std::string_view) {
    m_err << forTerminal(text) << '\n'
          << (m_yes ? "-> Yes (--yes)" : "-> No (pass --yes to answer Yes)") << '\n';
    return m_yes ? Answer::Yes : Answer::No;
}

void CliPrompts::fatal(std::string_view text) {
    m_err << forTerminal(text) << '\n';
    m_fatal = true;
}

} // namespace vxo::cli
