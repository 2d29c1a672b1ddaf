#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vxo {

// One option as --help and the manual page show it.
struct HelpOption {
    std::string_view name;  // "--home"
    std::string_view value; // "DIR"; empty for a switch
    std::string_view text;
    bool inHelp = true; // false: in the manual page only (--help already names it in its usage)
};

struct HelpCommand {
    std::string_view name;
    std::string_view usage; // arguments after the name
    std::string_view summary;
};

// A titled part of the manual page: paragraphs, then a list of terms with their texts.
struct ManualSection {
    std::string_view title;
    std::vector<std::string_view> paragraphs;
    std::vector<HelpOption> items;
};

// What a program says about itself, written once for --help and its manual page.
struct ProgramManual {
    std::string_view name;
    std::string_view purpose;               // the NAME line after the dash
    std::vector<std::string_view> synopsis; // each a way to call it, after the program's name
    std::vector<std::string_view> description;
    std::vector<HelpOption> options;
    std::vector<HelpCommand> commands;
    std::vector<ManualSection> sections; // after OPTIONS and COMMANDS
    std::string_view source;             // the page's footer: the program and its version
};

// "usage: NAME FIRST\n       NAME SECOND\n" ...
std::string usageLines(const ProgramManual& manual);
// The options shown by --help, their names padded to one column.
std::string optionLines(const std::vector<HelpOption>& options);
// The page in man(7) markup for section 1.
std::string manualPage(const ProgramManual& manual);

} // namespace vxo
