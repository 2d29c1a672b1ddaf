/*
 * Runs bash with the completion script that vxo-cli prints for itself and checks which words it
 * offers for partly typed command lines. A second test checks that printing the script creates no
 * data folder and that any shell but bash is refused. offered() passes the program path, a work
 * folder and the typed words to bash as positional arguments, then reads COMPREPLY back one word
 * per line.
 */
#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vxo::test {
namespace {

// What bash offers for the words typed so far (the last one being completed), in a folder
// holding Show.vxo, with vxo-cli's own completion script loaded.
std::vector<std::string> offered(const std::filesystem::path& dir, const std::vector<std::string>& typed) {
    // Inside the script $1 is the program and $2 the work folder. A failed eval exits with 9.
    // After shift 2, "vxo-cli" plus the typed words become COMP_WORDS, and COMP_CWORD points at
    // the last one. For example, {"lev"} gives COMP_WORDS=(vxo-cli lev) and COMP_CWORD=1.
    std::vector<std::string> args = {"-c",
                                     "eval \"$(\"$1\" completion bash)\" || exit 9; cd \"$2\"; shift 2; "
                                     "COMP_WORDS=(\"$@\"); COMP_CWORD=$(( $# - 1 )); _vxo_cli; "
                                     "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                     "bash",
                                     VXO_CLI_PATH,
                                     (dir / "work").string(),
                                     "vxo-cli"};
    args.insert(args.end(), typed.begin(), typed.end());
    const auto r = run("/bin/bash", args, dir);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> words;
    std::istringstream in(r.out);
    // An empty COMPREPLY still makes printf print one empty line, so empty lines are dropped
    // rather than counted as a word.
    for (std::string w; std::getline(in, w);)
        if (!w.empty())
            words.push_back(w);
    // Sorting makes the result independent of the order the script offers words in, so each
    // expected list below is written sorted.
    std::sort(words.begin(), words.end());
    return words;
}

TEST(Completion, OffersTheCommandsTheirActionsOptionsAndChoices) {
    TempDir dir;
    std::filesystem::create_directories(dir / "work");
    // Gives file-name completion exactly one name to offer in the work folder.
    std::ofstream(dir / "work" / "Show.vxo") << "ZQ";
    using Words = std::vector<std::string>;
    const struct {
        Words typed;
        Words expected;
    } cases[] = {
        {{"lev"}, {"levels"}},
        {{"--home", "/somewhere", "comp"}, {"compile", "completion"}},
        {{"--ye"}, {"--yes"}},
        {{"levels", "Show.vxo", "--f"}, {"--for", "--from"}},
        {{"levels", "Show.vxo", "--for", ""}, {"output", "preview"}},
        {{"song", "filter", "Show.vxo", "--mode", ""}, {"band", "hi", "lo", "none"}},
        {{"play", "Show.vxo", "--speed", "5"}, {"50"}},
        {{"song", ""}, {"Show.vxo", "filter", "lengthen", "play", "shorten"}},
        {{"song", "play", ""}, {"Show.vxo"}},
        {{"edit", "Show.vxo", "copy"}, {"copy", "copy-channels"}},
        // Options the usage line leaves to "[options]".
        {{"edit", "Show.vxo", "copy", "--to-"}, {"--to-cell", "--to-row"}},
        {{"playlist", "new", "Carols", "--r"}, {"--random", "--rds-folder"}},
        {{"completion", ""}, {"Show.vxo", "bash"}},
    };
    // The typed words joined by spaces label whichever case fails.
    for (const auto& c : cases) {
        std::string typed;
        for (const auto& w : c.typed)
            typed += w + ' ';
        EXPECT_EQ(offered(dir.path(), c.typed), c.expected) << typed;
    }

    // With an empty first word, only a few required words are checked for presence, not the whole
    // list.
    const auto first = offered(dir.path(), {""});
    for (const char* w : {"folders", "show", "completion", "--home", "--version"})
        EXPECT_NE(std::find(first.begin(), first.end(), w), first.end()) << w;
}

TEST(Completion, ScriptNeedsNoDataFolderAndKnowsOnlyBash) {
    TempDir dir;
    // VXO_HOME names a folder that must still be missing afterwards, which shows the script is
    // printed without creating a data folder.
    const std::map<std::string, std::string> env = {{"VXO_HOME", (dir / "home").string()}};
    const auto r = run(VXO_CLI_PATH, {"completion", "bash"}, dir.path(), env);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("complete -F _vxo_cli vxo-cli"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));

    const auto zsh = run(VXO_CLI_PATH, {"completion", "zsh"}, dir.path(), env);
    // Any shell other than bash is a usage error: exit 2, nothing on stdout, and the usage line on
    // stderr.
    EXPECT_EQ(zsh.exitCode, 2);
    EXPECT_TRUE(zsh.out.empty());
    EXPECT_EQ(zsh.err, "usage: vxo-cli completion bash\n");
}

} // namespace
} // namespace vxo::test
