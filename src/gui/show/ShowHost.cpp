// The show of the program run in the window: the station the runner plays through, over the
// program's one engine, and the runner's window.
#include "show/ShowMenu.h"

#include "qt/QtSettings.h"

#include "desk/Application.h"
#include "session/Session.h"
#include "support/DateTime.h"
#include "support/Settings.h"

#include <QMetaObject>

namespace vxo {

// Where the engine's and the show player's messages go while the show runs: the runner's list
// (a show shows no message boxes), on the UI thread.
struct ShowHardware final : OutputEvents, AudioEvents {
    explicit ShowHardware(QObject* context) : m_context(context) {}

    void errorPosted(int slot, const std::string& text) override {
        toList(text);
        if (slots)
            slots->free(slot);
    }
    void playStateChanged(bool) override {}
    void error(std::string_view text) override { toList(std::string(text)); }

    ErrorSlots* slots = nullptr;
    QPointer<PlayListShowWindow> window; // UI thread only

private:
    void toList(std::string text) {
        QMetaObject::invokeMethod(
            m_context, [this, text] { if (window) window->runner().log(text); }, Qt::QueuedConnection);
    }
    QObject* m_context;
};

namespace {

ShowUdpReceiver::Options discoveryOptions(const Settings& settings, NetworkLog& log) {
    const ShowNetworkSettings network = showNetworkSettings(settings, log);
    ShowUdpReceiver::Options o;
    o.port = ShowNetworkPorts{}.discovery;
    o.listen = network.listen;
    o.allow = network.allow;
    return o;
}

} // namespace

ShowDesk::ShowDesk(Application& application)
    : app(application), log(application.session().homeFolder(), application.session().clock()),
      listener(log, players, discoveryOptions(application.settings(), log)) {}

ShowDesk::~ShowDesk() {
    delete window.data();
    if (hardware) {
        app.closeShowStation();
        app.routeOutputEvents(nullptr);
    }
    listener.stop();
}

void startShow(ShowDesk& desk, ShowStartKind kind, ExportFilePicker pick, QWidget* parent) {
    Session& session = desk.app.session();
    const int today = weekday(dayNumber(session.clock().now()));
    const auto start = prepareShowStart(kind, desk.hardware != nullptr, session.document().sequenceLoaded,
                                        session.homeFolder(), today, session.prompts(), session.flags());
    if (!start)
        return;
    desk.hardware = std::make_unique<ShowHardware>(parent);
    ShowStation::Options o;
    o.dataFolder = session.homeFolder();
    o.workingFolder = session.workingFolder();
    o.network = showNetworkSettings(desk.app.settings(), desk.log);
    // No sequence is open while a show runs, so the editor's output is idle: the show takes
    // over the one engine and its messages.
    desk.app.routeOutputEvents(desk.hardware.get());
    ShowStation& station = desk.app.openShowStation(*desk.hardware, desk.log, desk.players, o);
    desk.hardware->slots = &desk.app.engine().errors();
    auto* w = new PlayListShowWindow(station.services(session.prompts()), start->table,
                                     start->debugAtStart, std::move(pick), parent);
    desk.window = w;
    desk.hardware->window = w;
    w->show();
}

} // namespace vxo
