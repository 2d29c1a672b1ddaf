// vxo: the desktop editor and show window.
#include "Help.h"
#include "frame/CMainFrame.h"
#include "qt/QtUserPrompts.h"
#include "qt/QtSettings.h"
#include "frame/RunningCopy.h"
#include "frame/SignalWatch.h"
#include "desk/Application.h"
#include "session/Session.h"
#include "support/Clock.h"
#include "support/CrashHandler.h"
#include "support/IniFile.h"
#include "support/InstanceLock.h"

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

// vxo [--home DIR] [SEQ.vxo], read before Qt starts (a second copy never starts it): the
// words after Qt's own options that take one are not the sequence.
struct StartOptions {
    std::optional<std::string> home;
    std::optional<std::filesystem::path> sequence;
    enum class Print { Nothing, Help, Version, Manual } print = Print::Nothing;
};

bool qtOptionWithValue(std::string_view w) {
    for (std::string_view o : {"-platform", "-platformpluginpath", "-platformtheme", "-plugin", "-style", "-stylesheet",
                               "-session", "-display", "-geometry", "-title", "-qwindowgeometry", "-qwindowicon",
                               "-qwindowtitle", "-name", "-qmljsdebugger"})
        if (w == o || (w.starts_with("-") && w.substr(1) == o))
            return true;
    return false;
}

StartOptions startOptions(int argc, char** argv) {
    StartOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (qtOptionWithValue(w))
            ++i;
        else if (w == "--home" && i + 1 < argc)
            o.home = argv[++i];
        else if (w.starts_with("--home="))
            o.home = w.substr(7);
        else if (w == "--help" || w == "-h")
            o.print = StartOptions::Print::Help;
        else if (w == "--version")
            o.print = StartOptions::Print::Version;
        else if (w == "--man") // not in --help: the build writes the manual page with it
            o.print = StartOptions::Print::Manual;
        else if (!w.starts_with("-") && !o.sequence)
            o.sequence = std::filesystem::absolute(w);
    }
    return o;
}

} // namespace

int main(int argc, char** argv) {
    const StartOptions options = startOptions(argc, argv);
    // Answered before any window, lock or display is touched, so they work on a bare terminal.
    switch (options.print) {
    case StartOptions::Print::Help: {
        const auto& manual = vxo::app::desktopManual();
        std::cout << vxo::usageLines(manual) << "\nOptions:\n" << vxo::optionLines(manual.options);
        return 0;
    }
    case StartOptions::Print::Version:
        std::cout << vxo::kVersionText << '\n';
        return 0;
    case StartOptions::Print::Manual:
        std::cout << vxo::manualPage(vxo::app::desktopManual());
        return 0;
    case StartOptions::Print::Nothing:
        break;
    }
    // A second copy hands its file to the running one, which comes to the front and opens it,
    // and leaves without a word: checked before Qt or any window exists.
    vxo::InstanceLock instance;
    if (!instance.acquire(vxo::InstanceLock::defaultLockFile())) {
        (void)vxo::RunningCopy::handOver(options.sequence, std::chrono::seconds(10));
        return 0;
    }

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Varnel");
    QApplication::setApplicationName("VXO");
    // Ties the window to the installed vxo.desktop (its name and icon on Wayland).
    QGuiApplication::setDesktopFileName("vxo");

    vxo::SystemClock clock;
    vxo::QtUserPrompts prompts;
    vxo::Session session(vxo::chooseHomeFolder(options.home), clock, prompts);
    session.createHomeFolders();
    // A crash leaves its report in the home folder, where the next start looks.
    vxo::installCrashHandler(session.homeFolder());
    vxo::secureSettingsFile(vxo::windowSettingsFile()); // it holds the support passwords

    vxo::QtSettings settings;
    vxo::Application application(session, settings);
    vxo::CMainFrame frame(application);
    prompts.setParent(&frame);
    // Logout, kill and Ctrl C end the program through the event loop: unsaved work is kept in
    // a recovery copy and the effects database is closed.
    vxo::SignalWatch endSignals([&frame] { frame.closeAfterSignal(); });
    vxo::RunningCopy laterCopies([&frame](const std::optional<std::filesystem::path>& file) {
        frame.openFromAnotherCopy(file);
    });
    frame.restoreWindowState();
    frame.show();
    // Crash reports and the update check wait until the window is up.
    QTimer::singleShot(0, &frame, [&frame] { frame.supportAtStart(); });
    // Opened once the window is up, so any message has it to sit over.
    if (options.sequence)
        QTimer::singleShot(0, &frame, [&frame, &options] { frame.openAtStart(*options.sequence); });
    return QApplication::exec();
}
