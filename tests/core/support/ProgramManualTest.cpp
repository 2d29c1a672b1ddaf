#include "support/ProgramManual.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

ProgramManual sample() {
    ProgramManual m;
    m.name = "tool";
    m.purpose = "does things";
    m.synopsis = {"[--home DIR] COMMAND", "--help | --version"};
    m.description = {"plain text", ".starts with a dot", "'starts with a quote", "C:\\path and -x"};
    m.options = {{"--home", "DIR", "data folder"},
                 {"--yes", "", "say yes"},
                 {"--version", "", "print the version", false}};
    m.commands = {{"run", "FILE [--fast]", "run a file"}, {"list", "", "list them"}};
    m.sections = {{"Environment", {}, {{"TOOL_HOME", "", "the home"}}}};
    m.source = "Tool 1.0";
    return m;
}

TEST(ProgramManual, HelpLinesLineUpAndLeaveOutManualOnlyOptions) {
    const ProgramManual m = sample();
    EXPECT_EQ(usageLines(m), "usage: tool [--home DIR] COMMAND\n"
                             "       tool --help | --version\n");
    EXPECT_EQ(optionLines(m.options), "  --home DIR data folder\n"
                                      "  --yes      say yes\n");
}

TEST(ProgramManual, PageEscapesWhatRoffWouldReadAsMarkup) {
    const std::string page = manualPage(sample());
    const struct {
        const char* line;
    } expected[] = {
        {".TH TOOL 1 \"\" \"Tool 1.0\" \"User Commands\"\n"},
        {"\n.SH NAME\ntool \\- does things\n"},
        {"\n.SH SYNOPSIS\n.B tool\n[\\-\\-home DIR] COMMAND\n.br\n.B tool\n\\-\\-help | \\-\\-version\n"},
        // Dots and quotes at a line's start would be requests; backslashes escapes.
        {"\n.PP\n\\&.starts with a dot\n"},
        {"\n.PP\n\\&'starts with a quote\n"},
        {"\nC:\\epath and \\-x\n"},
        {"\n.TP\n\\fB\\-\\-home\\fR \\fIDIR\\fR\ndata folder\n"},
        {"\n.TP\n\\fB\\-\\-version\\fR\nprint the version\n"},
        {"\n.SH COMMANDS\n.TP\n\\fBrun\\fR FILE [\\-\\-fast]\nrun a file\n.TP\n\\fBlist\\fR\nlist them\n"},
        {"\n.SH ENVIRONMENT\n.TP\n\\fBTOOL_HOME\\fR\nthe home\n"},
    };
    for (const auto& e : expected)
        EXPECT_NE(page.find(e.line), std::string::npos) << e.line << "\nin\n" << page;
    EXPECT_TRUE(page.starts_with(".TH "));
    // No line starts with a dot or quote that is not a request the page meant.
    std::size_t pos = 0;
    while ((pos = page.find('\n', pos)) != std::string::npos && ++pos < page.size())
        if (page[pos] == '\'' ||
            (page[pos] == '.' && page.compare(pos, 3, ".TH") != 0 && page.compare(pos, 3, ".SH") != 0 &&
             page.compare(pos, 3, ".TP") != 0 && page.compare(pos, 3, ".PP") != 0 &&
             page.compare(pos, 3, ".br") != 0 && page.compare(pos, 3, ".B ") != 0))
            ADD_FAILURE() << "stray request at " << page.substr(pos, 20);
}

} // namespace
} // namespace vxo
