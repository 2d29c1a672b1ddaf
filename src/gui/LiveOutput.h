#pragma once

#include "output/OutputEngine.h"

#include <QObject>
#include <span>

namespace vxo {

class Application;
class Session;
class Settings;

// The window's side of the program's output engine: publishes the open sequence, places the
// switch's commands, and shows the engine's error-slot messages in message boxes on the UI
// thread while the window owns the output (a show routes them to its own list).
class LiveOutput final : public QObject, public OutputEvents {
    Q_OBJECT
public:
    explicit LiveOutput(Application& app, QObject* parent = nullptr);
    ~LiveOutput() override;

    OutputEngine& engine();
    Settings& settings();

    // Publishes the open sequence's universes for the next opening of the ports; false when
    // they are not ready for transmission. Refused universes are told to the user.
    bool publishSequence();
    // After an edit or an undo: while output is active, the channels it touched (and their
    // members) are published again from their arrays, so the lights show it at the next cell.
    void republish(std::span<const GuidKey> channels);
    // Every channel of the last published sequence again (after a rebuild of all levels).
    void republishAll();
    // Places a command, waiting a bounded time for a free mailbox; false when it stayed busy.
    bool post(EngineCode code);
    // Closes the ports and ends the output thread (bounded: the thread checks its quit flag
    // every millisecond and between universes).
    void shutDown();

    // OutputEvents, on the output thread.
    void errorPosted(int slot, const std::string& text) override;

private:
    Application& m_app;
    Session& m_session;
};

} // namespace vxo
