#pragma once

#include "desk/PlayerClock.h"
#include "output/FtdiDevice.h"
#include "output/OutputEngine.h"
#include "output/SerialPort.h"
#include "support/Settings.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <span>

namespace vxo {

class AudioPlayer;
class Session;

// The window's output engine: made and started with the window, stopped last when it closes
// (before the song's player goes). It owns the devices the lights go through, takes COM device
// paths and the E1.31 source identifier from the program's settings, and shows the engine's
// error-slot messages in message boxes on the UI thread.
class LiveOutput final : public QObject, public OutputEvents {
    Q_OBJECT
public:
    // settings: where the COM paths and the CID are kept (QSettings when null).
    explicit LiveOutput(Session& session, std::unique_ptr<Settings> settings = nullptr,
                        QObject* parent = nullptr);
    ~LiveOutput() override;

    OutputEngine& engine() { return *m_engine; }
    Settings& settings() { return *m_settings; }
    // The song's player the engine follows; set once it exists, cleared only after shutDown().
    void followPlayer(const AudioPlayer* player) { m_clock.follow(player); }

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
    Session& m_session;
    std::unique_ptr<Settings> m_settings;
    SystemSerialPorts m_serial;
    LibFtdiDriver m_ftdi;
    std::unique_ptr<DatagramSender> m_udp;
    std::unique_ptr<OutputDevices> m_devices;
    PlayerClock m_clock;
    SpawnTriggers m_triggers; // the control universe's programs, started as the song reaches them
    std::unique_ptr<OutputEngine> m_engine;
    bool m_down = false;
    bool m_haveCid = false;
};

} // namespace vxo
