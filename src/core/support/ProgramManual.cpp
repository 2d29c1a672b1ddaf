#include "support/ProgramManual.h"

#include <algorithm>
#include <cctype>

namespace vxo {

namespace {

std::string optionHead(const HelpOption& o) {
    return o.value.empty() ? std::string(o.name) : std::string(o.name) + " " + std::string(o.value);
}

// Text set as it is typed: roff would take a backslash as an escape, a hyphen as a
// hyphen (not the minus a shell wants) and a dot or quote at a line's start as a request.
std::string roff(std::string_view text) {
    std::string out;
    if (!text.empty() && (text.front() == '.' || text.front() == '\''))
        out += "\\&";
    for (const char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string upper(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

void paragraphs(std::string& page, const std::vector<std::string_view>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            page += ".PP\n";
        page += roff(texts[i]) + '\n';
    }
}

void items(std::string& page, const std::vector<HelpOption>& list) {
    for (const auto& o : list) {
        page += ".TP\n\\fB" + roff(o.name) + "\\fR";
        if (!o.value.empty())
            page += " \\fI" + roff(o.value) + "\\fR";
        page += '\n' + roff(o.text) + '\n';
    }
}

} // namespace

std::string usageLines(const ProgramManual& manual) {
    std::string out;
    for (std::size_t i = 0; i < manual.synopsis.size(); ++i)
        out += std::string(i == 0 ? "usage: " : "       ") + std::string(manual.name) + ' ' +
               std::string(manual.synopsis[i]) + '\n';
    return out;
}

std::string optionLines(const std::vector<HelpOption>& options) {
    std::size_t width = 0;
    for (const auto& o : options)
        if (o.inHelp)
            width = std::max(width, optionHead(o).size());
    std::string out;
    for (const auto& o : options) {
        if (!o.inHelp)
            continue;
        std::string head = optionHead(o);
        head.resize(width, ' ');
        out += "  " + head + ' ' + std::string(o.text) + '\n';
    }
    return out;
}

std::string manualPage(const ProgramManual& manual) {
    std::string page =
        ".TH " + roff(upper(manual.name)) + " 1 \"\" \"" + roff(manual.source) + "\" \"User Commands\"\n";
    page += ".SH NAME\n" + roff(manual.name) + " \\- " + roff(manual.purpose) + '\n';
    page += ".SH SYNOPSIS\n";
    for (std::size_t i = 0; i < manual.synopsis.size(); ++i) {
        if (i > 0)
            page += ".br\n";
        page += ".B " + roff(manual.name) + '\n' + roff(manual.synopsis[i]) + '\n';
    }
    if (!manual.description.empty()) {
        page += ".SH DESCRIPTION\n";
        paragraphs(page, manual.description);
    }
    if (!manual.options.empty()) {
        page += ".SH OPTIONS\n";
        items(page, manual.options);
    }
    if (!manual.commands.empty()) {
        page += ".SH COMMANDS\n";
        for (const auto& c : manual.commands) {
            page += ".TP\n\\fB" + roff(c.name) + "\\fR";
            if (!c.usage.empty())
                page += ' ' + roff(c.usage);
            page += '\n' + roff(c.summary) + '\n';
        }
    }
    for (const auto& s : manual.sections) {
        page += ".SH " + roff(upper(s.title)) + '\n';
        paragraphs(page, s.paragraphs);
        if (!s.paragraphs.empty() && !s.items.empty())
            page += ".PP\n";
        items(page, s.items);
    }
    return page;
}

} // namespace vxo
