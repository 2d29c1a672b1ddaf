#pragma once

#include "desk/PlayerClock.h"
#include "output/AdapterReplacement.h"
#include "output/FtdiDevice.h"
#include "output/OutputEngine.h"
#include "output/SerialPort.h"
#include "support/Settings.h"

#include <QObject>
#include <atomic>
#include <memory>
#include <optional>

namespace vxo {

class AudioPlayer;
class FtdiDeviceList;
class Session;
struct OutputSnapshot;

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
    // they are not ready for transmission. Refused universes are told to the user, and a
    // RENARD_USB universe whose adapter is not attached gets a stand-in (see below).
    bool publishSequence();
    // The attached FTDI adapters and the chooser of a stand-in for a lost one; without them
    // every universe keeps its own serial number.
    void setAdapterChoice(std::function<FtdiDeviceList*()> adapters, AdapterReplacement::ChooseAdapter choose) {
        m_adapters = std::move(adapters);
        m_chooseAdapter = std::move(choose);
    }
    // Places a command, waiting a bounded time for a free mailbox; false when it stayed busy.
    bool post(EngineCode code);
    // Closes the ports and ends the output thread (bounded: the thread checks its quit flag
    // every millisecond and between universes).
    void shutDown();

    // OutputEvents, on the output thread.
    void errorPosted(int slot, const std::string& text) override;

private:
    // The snapshot with stand-ins for the serial numbers of adapters that are not attached,
    // from ReplacementUSB.txt or chosen by the user (who is asked no more this run once they
    // cancel); the same snapshot when none is needed.
    std::shared_ptr<const OutputSnapshot> withStandIns(std::shared_ptr<const OutputSnapshot> snapshot);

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
    std::function<FtdiDeviceList*()> m_adapters;
    AdapterReplacement::ChooseAdapter m_chooseAdapter;
    std::optional<AdapterReplacement> m_replacements; // read at the first lost adapter
    bool m_replacing = true;
};

} // namespace vxo
