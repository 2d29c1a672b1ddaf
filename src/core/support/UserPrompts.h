#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxo {

enum class Answer { Yes, No, Cancel };

// Everything core says to the user goes through here: the desktop shows message boxes,
// vxo-cli answers from its options, tests answer from a script.
class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // A modal message with an OK button.
    virtual void message(std::string_view text, std::string_view title = {}) = 0;
    // A Yes/No question.
    virtual Answer askYesNo(std::string_view text, std::string_view title = {}) = 0;
    // A Yes/No/Cancel question; where no Cancel can be offered it is asked as Yes/No.
    virtual Answer askYesNoCancel(std::string_view text, std::string_view title = {}) {
        return askYesNo(text, title);
    }
    // The fatal error box; after it the program's event loop ends with code 1.
    virtual void fatal(std::string_view text) = 0;
};

// Records every text and answers Yes/No questions from a queue (Yes when it runs dry).
class ScriptedPrompts final : public UserPrompts {
public:
    struct Entry {
        std::string kind; // "message", "question" or "fatal"
        std::string text;
        std::string title;
    };

    void message(std::string_view text, std::string_view title = {}) override;
    Answer askYesNo(std::string_view text, std::string_view title = {}) override;
    void fatal(std::string_view text) override;

    void queueAnswer(Answer a) { m_answers.push_back(a); }
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<std::string> messages() const;
    bool fatalShown() const { return m_fatal; }
    void clear() { m_entries.clear(); }

private:
    std::vector<Entry> m_entries;
    std::vector<Answer> m_answers;
    bool m_fatal = false;
};

// Text of the fatal error box (title "ERROR"): message, detail and one code.
std::string fatalErrorText(std::string_view message, std::string_view detail, int code);
// Text of the non-fatal error box (title "ERROR"): message, detail and two codes.
std::string nonFatalErrorText(std::string_view message, std::string_view detail, int code1, int code2);

inline constexpr std::string_view kErrorTitle = "ERROR";

void showFatalError(UserPrompts& prompts, std::string_view message, std::string_view detail, int code);
void showNonFatalError(UserPrompts& prompts, std::string_view message, std::string_view detail, int code1,
                       int code2);

} // namespace vxo
