#include "LiveOutput.h"

#include "desk/Application.h"
#include "session/Session.h"

#include <QMetaObject>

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
    const bool ready = snapshot->readyForTransmission && !snapshot->universes.empty();
    engine().publish(std::move(snapshot));
    return ready;
}

void LiveOutput::republish(std::span<const GuidKey> channels) {
    // Stopped output publishes everything when it is switched on again.
    if (channels.empty() || !engine().outputActive())
        return;
    engine().publishChannels(m_session.channels(), m_session.tables().triggers, channels);
}

void LiveOutput::republishAll() {
    const auto s = engine().published();
    if (!s)
        return;
    std::vector<GuidKey> keys;
    for (const auto& c : s->channels)
        keys.push_back(c->key);
    engine().publishChannels(m_session.channels(), m_session.tables().triggers, keys);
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
