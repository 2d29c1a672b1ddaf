#include "support/UserPrompts.h"

#include <cstdio>

namespace vxo {

void ScriptedPrompts::message(std::string_view text, std::string_view title) {
    m_entries.push_back({"message", std::string(text), std::string(title)});
}

Answer ScriptedPrompts::askYesNo(std::string_view text, std::string_view title) {
    m_entries.push_back({"question", std::string(text), std::string(title)});
    if (m_answers.empty())
        return Answer::Yes;
    const Answer a = m_answers.front();
    m_answers.erase(m_answers.begin());
    return a;
}

void ScriptedPrompts::fatal(std::string_view text) {
    m_entries.push_back({"fatal", std::string(text), std::string(kErrorTitle)});
    m_fatal = true;
}

std::vector<std::string> ScriptedPrompts::messages() const {
    std::vector<std::string> out;
    for (const auto& e : m_entries)
        out.push_back(e.text);
    return out;
}

namespace {
std::string errorText(const char* head, std::string_view message, std::string_view detail, int code1,
                      int code2) {
    char codes[96];
    std::snprintf(codes, sizeof codes, "%d   %d           Hex:  %X   %X\n\r", code1, code2,
                  static_cast<unsigned>(code1), static_cast<unsigned>(code2));
    std::string out(head);
    out.append("\n\r\n\r").append(message).append("\n\r\n\r").append(detail).append("\n\r\n\r").append(codes);
    return out;
}
} // namespace

std::string fatalErrorText(std::string_view message, std::string_view detail, int code) {
    return errorText("ERROR -->  Exit Program", message, detail, code, 0);
}

std::string nonFatalErrorText(std::string_view message, std::string_view detail, int code1, int code2) {
    return errorText("ERROR -->  Program", message, detail, code1, code2);
}

void showFatalError(UserPrompts& prompts, std::string_view message, std::string_view detail, int code) {
    prompts.fatal(fatalErrorText(message, detail, code));
}

void showNonFatalError(UserPrompts& prompts, std::string_view message, std::string_view detail, int code1,
                       int code2) {
    prompts.message(nonFatalErrorText(message, detail, code1, code2), kErrorTitle);
}

} // namespace vxo
