#pragma once

#include "output/AdapterReplacement.h"
#include "output/FtdiDevice.h"
#include "output/OutputEngine.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vxo {

class Application;
class FtdiDeviceList;
class Session;
class Settings;
struct OutputSnapshot;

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
    Application& application() { return m_app; }

    // Publishes the open sequence's universes for the next opening of the ports; false when
    // they are not ready for transmission. Refused universes are told to the user, and a
    // RENARD_USB universe whose adapter is not attached gets a stand-in (see below).
    bool publishSequence();
    // After an edit or an undo: while output is active, the channels it touched (and their
    // members) are published again from their arrays, so the lights show it at the next cell.
    void republish(std::span<const GuidKey> channels);
    // Every channel of the last published sequence again (after a rebuild of all levels).
    void republishAll();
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

Q_SIGNALS:
    // The channels an edit rendered again (empty: every channel), whether output is on or
    // not: the preview takes their levels again too.
    void channelsRendered(const std::vector<GuidKey>& keys);

private:
    // The snapshot with stand-ins for the serial numbers of adapters that are not attached,
    // from ReplacementUSB.txt or chosen by the user (who is asked no more this run once they
    // cancel); the same snapshot when none is needed.
    std::shared_ptr<const OutputSnapshot> withStandIns(std::shared_ptr<const OutputSnapshot> snapshot);

    Application& m_app;
    Session& m_session;
    std::function<FtdiDeviceList*()> m_adapters;
    AdapterReplacement::ChooseAdapter m_chooseAdapter;
    std::optional<AdapterReplacement> m_replacements; // read at the first lost adapter
    bool m_replacing = true;
};

} // namespace vxo
