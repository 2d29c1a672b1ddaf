#include "output/LiveOutput.h"

#include "desk/Application.h"
#include "output/FtdiDevices.h"
#include "output/OutputSnapshot.h"
#include "session/Session.h"

#include <QMetaObject>
#include <algorithm>
#include <set>

namespace vxo {

LiveOutput::LiveOutput(Application& app, QObject* parent)
    : QObject(parent), m_app(app), m_session(app.session()) {
    m_app.routeOutputEvents(this);
    m_app.startEngine();
}

LiveOutput::~LiveOutput() {
    shutDown();
    m_app.routeOutputEvents(nullptr);
}

OutputEngine& LiveOutput::engine() { return m_app.engine(); }

Settings& LiveOutput::settings() { return m_app.settings(); }

bool LiveOutput::publishSequence() {
    m_app.prepareSourceId();
    std::vector<std::string> refused;
    auto snapshot =
        buildSnapshot(m_session.document(), m_session.channels(), m_session.tables(), {}, &refused);
    for (const auto& r : refused)
        m_session.prompts().message(r);
    snapshot = withStandIns(std::move(snapshot));
    const bool ready = snapshot->readyForTransmission && !snapshot->universes.empty();
    // The universes' delays and the E1.31 synchronisation of the settings.
    std::vector<std::string> problems;
    engine().setTiming(m_app.outputTiming(*snapshot, {}, &problems));
    for (const auto& p : problems)
        m_session.prompts().message(p);
    engine().publish(std::move(snapshot));
    return ready;
}

void LiveOutput::republish(std::span<const GuidKey> channels) {
    Q_EMIT channelsRendered(std::vector<GuidKey>(channels.begin(), channels.end()));
    // Stopped output publishes everything when it is switched on again.
    if (channels.empty() || !engine().outputActive())
        return;
    engine().publishChannels(m_session.channels(), m_session.tables().triggers, channels);
}

void LiveOutput::republishAll() {
    Q_EMIT channelsRendered({});
    const auto s = engine().published();
    if (!s)
        return;
    std::vector<GuidKey> keys;
    for (const auto& c : s->channels)
        keys.push_back(c->key);
    engine().publishChannels(m_session.channels(), m_session.tables().triggers, keys);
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
        if (engine().post(code))
            return true;
    return false;
}

void LiveOutput::shutDown() { m_app.shutDownOutput(); }

void LiveOutput::errorPosted(int slot, const std::string& text) {
    // Dropped by Qt if the window has gone meanwhile (the thread ends before this object).
    QMetaObject::invokeMethod(
        this,
        [this, slot, text] {
            m_session.prompts().message(text);
            engine().errors().free(slot);
        },
        Qt::QueuedConnection);
}

} // namespace vxo
