#pragma once

#include "MainMenu.h"
#include "show/NetworkLog.h"

#include <QObject>
#include <functional>

class QAction;
class QWidget;

namespace vxo {

class Application;

// The bench and support entries of the main menu ("Test RS485", "Test by Manually Turning
// Lights ON or OFF", "Is There a VXO Update Available") and what the start does for support:
// the crash reports left by an earlier run, and the silent update check.
class SupportMenu final : public QObject {
    Q_OBJECT
public:
    using ActionOf = std::function<QAction*(MenuId)>;
    // close: the window's normal close (a Yes to the update's download page ends the run).
    SupportMenu(Application& app, QWidget* window, const ActionOf& action, std::function<void()> close);

    void manualOutputTest();
    void rs485Bench();
    void updateCheck(bool silent);
    // At start: asks for the statement of a left-over crash report and whether to mail it.
    void leftOverReports();

private:
    Application& m_app;
    QWidget* m_window;
    std::function<void()> m_close;
    NetworkLog m_log;
};

} // namespace vxo
