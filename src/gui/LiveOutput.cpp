#include "LiveOutput.h"

#include "QtSettings.h"
#include "audio/AudioPlayer.h"
#include "kit/MulticastSender.h"
#include "output/CurveCache.h"
#include "output/FtdiDevices.h"
#include "output/OutputSettings.h"
#include "output/OutputSnapshot.h"
#include "session/Session.h"

#include <QMetaObject>
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

namespace vxo {

LiveOutput::LiveOutput(Session& session, std::unique_ptr<Settings> settings, QObject* parent)
    : QObject(parent), m_session(session),
      m_settings(settings ? std::move(settings) : std::make_unique<QtSettings>()), m_udp(makeUdpSender()) {
    Settings& s = *m_settings;
    m_devices = std::make_unique<OutputDevices>(
        OutputDevices{m_serial, m_ftdi, *m_udp, [&s](std::uint32_t n) { return comDevicePath(s, n); }, Cid{},
                      [](int ms) {
                          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                      }});
    OutputEngine::Options options;
    options.curves = [folder = session.homeSubfolder("DimmingCurves")](auto report) {
        return curvesFromFiles(folder, std::move(report));
    };
    m_engine = std::make_unique<OutputEngine>(m_clock, *m_devices, *this, &m_triggers, std::move(options));
    m_engine->start();
}

LiveOutput::~LiveOutput() {
    shutDown();
}

bool LiveOutput::publishSequence() {
    // Made (and kept in the settings) the first time output is asked for; the thread reads it
    // only after the opening command this precedes.
    if (!m_haveCid) {
        m_devices->cid = installationCid(*m_settings);
        m_haveCid = true;
    }
    std::vector<std::string> refused;
    auto snapshot =
        buildSnapshot(m_session.document(), m_session.channels(), m_session.tables(), {}, &refused);
    for (const auto& r : refused)
        m_session.prompts().message(r);
    snapshot = withStandIns(std::move(snapshot));
    const bool ready = snapshot->readyForTransmission && !snapshot->universes.empty();
    m_engine->publish(std::move(snapshot));
    return ready;
}

std::shared_ptr<const OutputSnapshot> LiveOutput::withStandIns(std::shared_ptr<const OutputSnapshot> snapshot) {
    if (!m_replacing || !m_adapters || !m_chooseAdapter)
        return snapshot;
    const auto lost = [](const UniversePlan& u) {
        return u.protocol == Protocol::RenardUsb && u.serialNumber.size() >= 3;
    };
    if (std::none_of(snapshot->universes.begin(), snapshot->universes.end(), lost))
        return snapshot;
    FtdiDeviceList* list = m_adapters();
    if (!list)
        return snapshot;
    const auto attached = list->devices();
    if (!attached)
        return snapshot; // without the driver's list nothing is known to be missing
    std::set<std::string> present;
    for (const FtdiDeviceInfo& d : *attached)
        present.insert(d.serialNumber);
    if (!m_replacements) {
        m_replacements.emplace(m_session.workingFolder() / kReplacementFileName);
        m_replacements->load();
    }
    std::shared_ptr<OutputSnapshot> replaced;
    for (std::size_t i = 0; i < snapshot->universes.size() && m_replacing; ++i) {
        const UniversePlan& u = snapshot->universes[i];
        if (!lost(u) || present.contains(u.serialNumber))
            continue;
        const std::string standIn = m_replacements->replace(u.serialNumber, u.comPort, m_session.prompts(), m_chooseAdapter);
        // Shorter is no serial number: the universe keeps its own and its opening says so.
        if (standIn.size() < 4) {
            m_replacing = false;
            continue;
        }
        if (!replaced)
            replaced = std::make_shared<OutputSnapshot>(*snapshot);
        replaced->universes[i].serialNumber = standIn;
    }
    (void)m_replacements->saveIfAdded(); // kept for the next start when it could not be written
    if (!replaced)
        return snapshot;
    return replaced;
}

bool LiveOutput::post(EngineCode code) {
    // The thread may still be opening ports for the command before: each try waits 40 ms.
    for (int i = 0; i < 50; ++i)
        if (m_engine->post(code))
            return true;
    return false;
}

void LiveOutput::shutDown() {
    if (m_down)
        return;
    m_down = true;
    (void)m_engine->post(EngineCode::HaltOutput);
    m_engine->quit(); // closes the ports (E1.31 receivers are told the stream ended)
}

void LiveOutput::errorPosted(int slot, const std::string& text) {
    // Dropped by Qt if the window has gone meanwhile (the thread ends before this object).
    QMetaObject::invokeMethod(
        this,
        [this, slot, text] {
            m_session.prompts().message(text);
            m_engine->errors().free(slot);
        },
        Qt::QueuedConnection);
}

} // namespace vxo
