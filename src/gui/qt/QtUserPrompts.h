#pragma once

#include "support/UserPrompts.h"

class QWidget;

namespace vxo {

// Message boxes for core's messages and questions.
class QtUserPrompts final : public UserPrompts {
public:
    explicit QtUserPrompts(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void message(std::string_view text, std::string_view title = {}) override;
    Answer askYesNo(std::string_view text, std::string_view title = {}) override;
    Answer askYesNoCancel(std::string_view text, std::string_view title = {}) override;
    // Shows the box, then ends the event loop with code 1.
    void fatal(std::string_view text) override;

private:
    QWidget* m_parent;
};

} // namespace vxo
