// vxo-cli: the VXO core without a window.
#include "CliPrompts.h"
#include "Commands.h"
#include "Help.h"
#include "desk/Application.h"
#include "session/Session.h"
#include "support/Clock.h"
#include "support/CrashHandler.h"
#include "support/Settings.h"

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) try {
    std::vector<std::string> words(argv + 1, argv + argc);
    std::optional<std::string> home;
    bool yes = false;
    std::vector<std::string> rest;
    std::vector<std::string> comMaps;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--home" && i + 1 < words.size())
            home = words[++i];
        else if (w.starts_with("--home="))
            home = w.substr(7);
        else if (w == "--yes")
            yes = true;
        else if (w == "--com" && i + 1 < words.size()) // COM port maps travel to the command
            comMaps.push_back(w), comMaps.push_back(words[++i]);
        else
            rest.push_back(w);
    }
    if (rest.empty() || rest[0] == "--help" || rest[0] == "-h" || rest[0] == "help") {
        vxo::cli::printHelp(rest.empty() ? std::cerr : std::cout);
        return rest.empty() ? 2 : 0;
    }
    // Not in --help: the build writes the manual page with it.
    if (rest[0] == "--man") {
        std::cout << vxo::manualPage(vxo::cli::cliManual());
        return 0;
    }
    if (rest[0] == "--version") {
        std::cout << vxo::kVersionText << '\n';
        return 0;
    }

    const vxo::cli::Command* command = nullptr;
    for (const auto& c : vxo::cli::commands())
        if (c.name == rest[0])
            command = &c;
    if (!command) {
        std::cerr << "vxo-cli: unknown command '" << rest[0] << "' (see vxo-cli --help)\n";
        return 2;
    }
    std::vector<std::string> args(rest.begin() + 1, rest.end());
    if (command->runAlone)
        return command->runAlone(args, std::cout, std::cerr);

    vxo::SystemClock clock;
    vxo::cli::CliPrompts prompts(std::cerr, yes);
    vxo::Session session(vxo::chooseHomeFolder(home), clock, prompts);
    session.createHomeFolders();
    // A crash leaves its report in the home folder, where the next start looks.
    vxo::installCrashHandler(session.homeFolder());
    vxo::FileSettings settings(session.homeFolder() / vxo::kSettingsFileName);
    vxo::Application app(session, settings);
    vxo::cli::Context ctx{app, session, prompts, std::cout, std::cerr};
    args.insert(args.end(), comMaps.begin(), comMaps.end());
    const int rc = command->run(ctx, args);
    return prompts.fatalShown() && rc == 0 ? 1 : rc;
} catch (const std::exception& e) {
    std::cerr << "vxo-cli: " << e.what() << '\n';
    return 1;
}
