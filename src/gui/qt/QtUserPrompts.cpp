/*
 * Maps the core's prompt calls onto modal QMessageBox calls parented to m_parent, and turns the
 * pressed standard button into an Answer.
 */
#include "qt/QtUserPrompts.h"
#include "qt/QtText.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

namespace vxo {


void QtUserPrompts::message(std::string_view text, std::string_view title) {
    QMessageBox::information(m_parent, qs(title), qs(text));
}

Answer QtUserPrompts::askYesNo(std::string_view text, std::string_view title) {
    const auto b = QMessageBox::question(m_parent, qs(title), qs(text), QMessageBox::Yes | QMessageBox::No);
    // Any result other than Yes, such as closing the box, counts as No.
    return b == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

Answer QtUserPrompts::askYesNoCancel(std::string_view text, std::string_view title) {
    const auto b = QMessageBox::question(m_parent, qs(title), qs(text),
                                         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // Any button other than Yes or No, including closing the box, maps to Cancel.
    return b == QMessageBox::Yes ? Answer::Yes : b == QMessageBox::No ? Answer::No : Answer::Cancel;
}

void QtUserPrompts::fatal(std::string_view text) {
    QMessageBox::critical(m_parent, qs(kErrorTitle), qs(text));
    QCoreApplication::exit(1);
}

} // namespace vxo
