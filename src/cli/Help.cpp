/*
 * Gathers vxo-cli's manual in one place: global options, every entry of the command table, and
 * fixed sections. It prints that manual as --help text and turns it into a bash completion script.
 * The completion needs each command's option names and fixed value choices, and it gets them by
 * scanning the command's usage string and moreOptions with usageOptions. The manual and the global
 * options are each built once on first use and reused after that. runCompletion checks its
 * arguments and writes the script.
 */
#include "Help.h"

#include "Commands.h"
#include "session/Session.h"

#include <algorithm>
#include <sstream>

namespace vxo::cli {

namespace {

// Built on first call and shared by the manual, --help and the completion script's list of global
// words.
const std::vector<HelpOption>& globalOptions() {
    static const std::vector<HelpOption> options = {
        {"--home", "DIR", "data folder (default: $VXO_HOME, else ~/VXO)"},
        {"--yes", "", "answer Yes to every confirmation"},
        {"--com", "N=PATH", "device path of COM port N for this run (output commands)"},
        {"--help", "", "print the usage, the options and the commands, and exit", false},
        {"--version", "", "print the version and exit", false},
    };
    return options;
}

// Splits on whitespace, dropping empty words. The completion script uses this for a command's list
// of action words.
std::vector<std::string> split(std::string_view words) {
    std::vector<std::string> out;
    std::istringstream in{std::string(words)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The options a usage line names, in order, with the choices of those written "--for a|b".
struct UsageOption {
    // Includes the leading "--", for example "--for".
    std::string name;
    // Empty when the usage gives no value list for the option.
    std::vector<std::string> choices;
};

// Scans the usage, then the extra options text, for every "--name". It keeps each name once in
// order of first appearance, collecting the choices from every place the name occurs.
std::vector<UsageOption> usageOptions(std::string_view usage, std::string_view more) {
    std::vector<UsageOption> out;
    // Only lower-case letters, digits and '-' belong to a name. Placeholders such as NAME or
    // SEQ.vxo therefore end the scan and never count as choices.
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    };
    auto take = [&](std::string_view text) {
        for (std::size_t i = text.find("--"); i != std::string_view::npos; i = text.find("--", i)) {
            std::size_t end = i + 2;
            while (end < text.size() && isNameChar(text[end]))
                ++end;
            UsageOption o{std::string(text.substr(i, end - i)), {}};
            // "--mode none|lo|hi|band": lower-case words joined by bars are the values it takes.
            if (end < text.size() && text[end] == ' ') {
                std::size_t v = end + 1;
                while (v < text.size() && (isNameChar(text[v]) || text[v] == '|'))
                    ++v;
                // For "--for output|preview]" the value is "output|preview". It stops at ']'
                // because ']' is neither a name character nor a bar.
                const std::string_view value = text.substr(end + 1, v - end - 1);
                if (value.find('|') != std::string_view::npos && !value.starts_with("-"))
                    for (std::size_t a = 0; a <= value.size();) {
                        const std::size_t bar = std::min(value.find('|', a), value.size());
                        o.choices.emplace_back(value.substr(a, bar - a));
                        a = bar + 1;
                    }
                // "[--rebuild | --effects-from-file]": a bar between options, not values.
                if (std::any_of(o.choices.begin(), o.choices.end(),
                                [](const std::string& c) { return c.empty(); }))
                    o.choices.clear();
            }
            // A repeated option adds its choices to the first entry, so both usage lines of one
            // command contribute.
            const auto known =
                std::find_if(out.begin(), out.end(), [&](const UsageOption& u) { return u.name == o.name; });
            if (known != out.end())
                known->choices.insert(known->choices.end(), o.choices.begin(), o.choices.end());
            else if (o.name.size() > 2)
                out.push_back(std::move(o));
            // Resumes the search after the name just read, so the same "--" is not found again.
            i = end;
        }
    };
    take(usage);
    take(more);
    return out;
}

// Joins the words with single spaces, with no leading or trailing space, for the word lists in the
// script.
std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words)
        out += (out.empty() ? "" : " ") + w;
    return out;
}

} // namespace

const ProgramManual& cliManual() {
    // The lambda runs once, on the first call. The command list is copied from commands() at that
    // time.
    static const ProgramManual manual = [] {
        ProgramManual m;
        m.name = "vxo-cli";
        m.purpose = "the VXO light show sequencer without a window";
        m.synopsis = {"[--home DIR] [--yes] COMMAND [ARGS...]", "--help | --version"};
        m.description = {
            "vxo-cli runs the commands of the VXO desktop program on sequences, compiled shows, play lists "
            "and the weekly show schedule without a window: it makes and inspects sequences, edits their "
            "grid, filters and plays their songs, compiles them for the show, drives the lights live and "
            "runs shows unattended.",
            "Results go to standard output (JSON where a command says so); messages, questions and progress "
            "go to standard error; a failure exits non-zero. Questions are answered Yes with --yes and No "
            "without it.",
        };
        m.options = globalOptions();
        for (const auto& c : commands())
            m.commands.push_back({c.name, c.usage, c.summary});
        m.sections = {
            {"Environment",
             {},
             {{"VXO_HOME", "", "the data folder when --home is not given"},
              {"SDL_AUDIODRIVER", "",
               "the sound driver; dummy plays silently where there is no sound device"}}},
            {"Files",
             {},
             {{"~/VXO", "",
               "the data folder: Library, DimmingCurves, ExportIFiles and NutCracker are made below it"},
              {"VXO_Settings.txt", "", "vxo-cli's settings, in the data folder"}}},
            {"Exit status",
             {"0 when the command did what it was asked, 1 when it failed, 2 when it was called wrongly."},
             {}},
            {"See also", {"vxo(1)"}, {}},
        };
        m.source = kVersionText;
        return m;
    }();
    return manual;
}

// Prints the usage lines and the global options, then each command's name, usage and summary on an
// indented second line.
void printHelp(std::ostream& out) {
    const ProgramManual& m = cliManual();
    out << usageLines(m) << "\nGlobal options:\n" << optionLines(m.options) << "\nCommands:\n";
    for (const auto& c : m.commands) {
        std::string head = "  " + std::string(c.name);
        if (!c.usage.empty())
            head += " " + std::string(c.usage);
        out << head << "\n      " << c.summary << '\n';
    }
}

// Builds one case entry per command listing its options and action words. A second case, keyed on
// "command previous-word", offers the choices of an option that was just typed. The generated
// script looks for the command word while skipping the arguments of --home and --com. It completes
// directories after --home and nothing after --com. It offers the global options and commands
// until a command is given, then option names for words starting with '-'. Otherwise it offers
// action words until one appears, followed by file names.
std::string bashCompletion() {
    std::vector<std::string> names;
    std::vector<std::string> globals;
    for (const auto& o : globalOptions())
        globals.emplace_back(o.name);
    std::string perCommand;
    std::string choices;
    for (const auto& c : commands()) {
        names.emplace_back(c.name);
        std::vector<std::string> options;
        for (const auto& o : usageOptions(c.usage, c.moreOptions)) {
            options.push_back(o.name);
            // Only options with a value list get a choices entry, for example "levels --for")
            // words="output preview".
            if (!o.choices.empty())
                choices += "        \"" + std::string(c.name) + ' ' + o.name + "\") words=\"" +
                           joined(o.choices) + "\" ;;\n";
        }
        perCommand += "        " + std::string(c.name) + ") options=\"" + joined(options) + "\" actions=\"" +
                      joined(split(c.actions)) + "\" ;;\n";
    }
    std::string s;
    s += "# bash completion for vxo-cli; written by \"vxo-cli completion bash\"\n"
         "_vxo_cli() {\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
         "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}\n"
         "    local globals=\"" +
         joined(globals) +
         "\"\n"
         "    local commands=\"" +
         joined(names) +
         "\"\n"
         "    local command= i w\n"
         "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
         "        w=${COMP_WORDS[i]}\n"
         "        case $w in\n"
         "            --home|--com) (( i++ )) ;;\n"
         "            -*) ;;\n"
         "            *) command=$w; break ;;\n"
         "        esac\n"
         "    done\n"
         "    COMPREPLY=()\n"
         "    case $prev in\n"
         "        --home) compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- "
         "\"$cur\"); return ;;\n"
         "        --com) return ;;\n"
         "    esac\n"
         "    if [[ -z $command ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -W \"$globals $commands\" -- \"$cur\")\n"
         "        return\n"
         "    fi\n"
         "    local options= actions= words=\n"
         "    case $command in\n" +
         perCommand +
         "        *) return ;;\n"
         "    esac\n"
         "    case \"$command $prev\" in\n" +
         choices +
         "    esac\n"
         "    if [[ -n $words ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -W \"$words\" -- \"$cur\")\n"
         "        return\n"
         "    fi\n"
         "    if [[ $cur == -* ]]; then\n"
         "        mapfile -t COMPREPLY < <(compgen -W \"$options --home --yes --com\" -- \"$cur\")\n"
         "        return\n"
         "    fi\n"
         "    # The action words until one is given, and the files beside them.\n"
         "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
         "        [[ \" $actions \" == *\" ${COMP_WORDS[i]} \"* ]] && actions=\n"
         "    done\n"
         "    [[ -n $actions ]] && mapfile -t COMPREPLY < <(compgen -W \"$actions\" -- \"$cur\")\n"
         "    compopt -o filenames 2>/dev/null\n"
         "    mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "complete -F _vxo_cli vxo-cli\n";
    return s;
}

// Accepts only the single word "bash". Anything else prints usage and exits with 2.
int runCompletion(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
    if (words.size() != 1 || words[0] != "bash") {
        err << "usage: vxo-cli completion bash\n";
        return 2;
    }
    out << bashCompletion();
    return 0;
}

} // namespace vxo::cli
