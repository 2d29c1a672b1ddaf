// vxo: the desktop editor and show window.
#include "CMainFrame.h"
#include "QtUserPrompts.h"
#include "session/Session.h"
#include "support/Clock.h"
#include "support/InstanceLock.h"

#include <QApplication>
#include <optional>
#include <string>

namespace {

std::optional<std::string> homeOption(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string w = argv[i];
        if (w == "--home" && i + 1 < argc)
            return argv[i + 1];
        if (w.starts_with("--home="))
            return w.substr(7);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    // A second copy leaves at once and says nothing: checked before any window exists.
    vxo::InstanceLock instance;
    if (!instance.acquire(vxo::InstanceLock::defaultLockFile()))
        return 0;

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Varnel");
    QApplication::setApplicationName("VXO");

    vxo::SystemClock clock;
    vxo::QtUserPrompts prompts;
    vxo::Session session(vxo::chooseHomeFolder(homeOption(argc, argv)), clock, prompts);
    session.createHomeFolders();

    vxo::CMainFrame frame(session);
    prompts.setParent(&frame);
    frame.showMaximized();
    return QApplication::exec();
}
