// The show of the program run in the window: this machine's devices, the station the runner
// plays through and the runner's window.
#include "ShowMenu.h"

#include "QtSettings.h"

#include "audio/SdlAudioDevice.h"
#include "desk/ShowStation.h"
#include "kit/MulticastSender.h"
#include "output/OutputSettings.h"
#include "session/Session.h"
#include "support/DateTime.h"
#include "support/Settings.h"

#include <QMetaObject>
#include <chrono>
#include <thread>

namespace vxo {

// This machine's output devices and sound device for the show, and where the engine's and the
// player's messages go: the runner's list (a show shows no message boxes), on the UI thread.
struct ShowHardware final : OutputEvents, AudioEvents {
    // The window's own settings, so a show sends the same source identifier as editor output.
    explicit ShowHardware(QObject* context)
        : devices{serial, ftdi, *udp, [this](std::uint32_t n) { return comDevicePath(settings, n); },
                  installationCid(settings), [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }},
          m_context(context) {}

    void errorPosted(int slot, const std::string& text) override {
        toList(text);
        if (slots)
            slots->free(slot);
    }
    void playStateChanged(bool) override {}
    void error(std::string_view text) override { toList(std::string(text)); }

    QtSettings settings;
    SystemSerialPorts serial;
    LibFtdiDriver ftdi;
    std::unique_ptr<DatagramSender> udp = makeUdpSender();
    OutputDevices devices;
    SdlAudioDevice sound;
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

ShowUdpReceiver::Options discoveryOptions(NetworkLog& log) {
    const ShowNetworkSettings network = showNetworkSettings(log);
    ShowUdpReceiver::Options o;
    o.port = ShowNetworkPorts{}.discovery;
    o.listen = network.listen;
    o.allow = network.allow;
    return o;
}

} // namespace

ShowDesk::ShowDesk(const std::filesystem::path& folder, const Clock& clock)
    : log(folder, clock), listener(log, players, discoveryOptions(log)) {}

ShowDesk::~ShowDesk() {
    delete window.data();
    station.reset();
    listener.stop();
}

void startShow(ShowDesk& desk, Session& session, ShowStartKind kind, ExportFilePicker pick,
               QWidget* parent) {
    const int today = weekday(dayNumber(session.clock().now()));
    const auto start = prepareShowStart(kind, desk.station != nullptr, session.document().sequenceLoaded,
                                        session.homeFolder(), today, session.prompts(), session.flags());
    if (!start)
        return;
    desk.hardware = std::make_unique<ShowHardware>(parent);
    ShowStation::Options o;
    o.dataFolder = session.homeFolder();
    o.workingFolder = session.workingFolder();
    o.network = showNetworkSettings(desk.log);
    desk.station = std::make_unique<ShowStation>(session.clock(), desk.hardware->devices, *desk.hardware,
                                                 desk.hardware->sound, *desk.hardware, desk.log, desk.players, o);
    desk.hardware->slots = &desk.station->engine().errors();
    // The players' load and play delays at a song's start are still slept on this thread.
    auto wait = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
    auto* w = new PlayListShowWindow(desk.station->services(session.prompts(), wait), start->table,
                                     start->debugAtStart, std::move(pick), parent);
    desk.window = w;
    desk.hardware->window = w;
    w->show();
}

} // namespace vxo
