#pragma once

#include "audio/AudioDevice.h"
#include "output/OutputPorts.h"
#include "output/OutputTiming.h"
#include "output/TimingTelemetry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>

namespace vxo {

// The song position the engine follows: frames the device has played of its buffer.
class PlaybackClock {
public:
    virtual ~PlaybackClock() = default;
    // nullopt while no playback device is open.
    virtual std::optional<std::uint64_t> position() const = 0;
    // Frames at which the play range ends, if one is set.
    virtual std::optional<std::uint64_t> endPosition() const { return std::nullopt; }
};

// What the engine does with a trigger that names this computer or a player.
class TriggerActions {
public:
    virtual ~TriggerActions() = default;
    virtual void launch(const TriggerEvent& trigger) = 0;
    virtual void playerStop(std::uint32_t /*playerId*/) {}
    virtual void playerStart(std::uint32_t /*playerId*/, const std::string& /*payload*/) {}
    // A trigger met in a show's compiled bytes: by default its program is launched, its player
    // told to stop, or (players 1..10) to play its file with the don't-mute flag clear.
    virtual void showTrigger(const TriggerEvent& trigger);
};

// Starts a trigger's file with posix_spawn (launchTrigger): its arguments text as one argument,
// no shell.
class SpawnTriggers final : public TriggerActions {
public:
    void launch(const TriggerEvent& trigger) override;
};

enum class EngineCode : std::uint32_t {
    InitialiseOutputs = 1,
    CloseOutputs = 2,
    StartTiming = 10,
    PauseTiming = 11,
    Resynchronise = 12,
    HaltOutput = 13,
    ResumeOutput = 14,
    Finish = 15,
    Compile = 16,
};

enum class PostError { Busy, TimedOut };

// The real-time output thread with its one-slot mailbox. Posters are serialised by a mutex, so
// a waiting command is never overwritten: a poster that cannot place its command in time gets
// Busy, one whose result does not come in time gets TimedOut. The slot frees as soon as the
// thread takes a command, so the next poster may place while the last one still runs: each
// command carries a number and a waiting poster takes only the result answered to its own. The
// thread reads universes and curves from the snapshot published before the ports opened, and
// each cell's bytes and triggers from the newest copy of it an edit published.
class OutputEngine final : public EngineMailbox {
public:
    struct Options {
        int placeWaitMs = 40;
        int resultWaitMs = 60;
        std::function<void()> compile; // writes the output sequence file (command 16)
        // The curve lookup for one opening of the editor's outputs; its problems go to the
        // report (an error slot). None: the snapshot's own tables are used.
        std::function<CurveLookup(std::function<void(std::string_view)> report)> curves;
    };

    OutputEngine(const PlaybackClock& clock, OutputDevices& devices, OutputEvents& events,
                 TriggerActions* triggers = nullptr);
    OutputEngine(const PlaybackClock& clock, OutputDevices& devices, OutputEvents& events,
                 TriggerActions* triggers, Options options);
    ~OutputEngine() override;

    // Runs the loop on its own thread until quit(); quit closes the ports and joins.
    void start();
    void quit();

    // Places a command and, when asked, waits for its result (0 success, 1 failure).
    std::expected<int, PostError> post(EngineCode code, std::uint64_t startOffset = 0, int speed = 100,
                                       bool waitForResult = false);
    // Places a command and waits up to resultWaitMs for its result (slow port openings).
    std::expected<int, PostError> postAndWait(EngineCode code, int resultWaitMs);
    void post(const EngineCommand& command) override;

    // Replaces the data the thread reads. The universes take effect at the next opening of the
    // ports; the channels' bytes and the triggers of a copy of the snapshot the ports opened
    // with (the same layout) are read from the next cell on.
    void publish(std::shared_ptr<const OutputSnapshot> snapshot);
    // Publishes a copy of the last snapshot with the listed channels (and their members) taken
    // again from their arrays, on the caller's thread (see withChannels); nothing when none
    // was published. One publishing thread at a time.
    void publishChannels(const ChannelTable& channels, const TriggerList& triggers,
                         std::span<const GuidKey> keys);
    std::shared_ptr<const OutputSnapshot> published() const;
    // Replaces the timing the thread follows: the universes' delays from the next cell on, the
    // synchronisation universe from the next opening of the ports. None: no delays, no sync.
    void setTiming(std::shared_ptr<const OutputTiming> timing);
    std::shared_ptr<const OutputTiming> outputTiming() const;
    // How the cells of the current (or last) playback went out; reset by start timing.
    const TimingTelemetry& telemetry() const { return m_telemetry; }
    void setShowRunning(bool on) { m_showRunning.store(on); }
    // What fired triggers do from now on (none: nothing); the caller keeps it alive until it
    // is replaced and no cell is being sent (after finish).
    void setTriggerActions(TriggerActions* actions) { m_triggers.store(actions); }
    void setBufferFinished(bool on) { m_bufferFinished.store(on); }
    void setTestState(const TestState& t);
    bool outputActive() const { return m_outputActive.load(); }
    // The result of the last command carried out (0 success, 1 failure).
    int lastResult() const { return m_result.load(); }
    // A command is placed and the thread has not taken it yet.
    bool commandWaiting() const { return m_command.load(std::memory_order_acquire) != 0; }
    void positionShown() { m_positionBusy.store(false); }

    ErrorSlots& errors() { return m_errors; }
    OutputTrace& trace() { return m_trace; }

    // Sends cell 0 with the test flag to every universe (ports must be open); no trigger starts.
    void sendTestCell();

    // One pass of the loop without its sleep, for the thread and for tests that step the clock.
    void pass();
    // Waits until the serial and FTDI universes' writer threads wrote the frame last handed to
    // them. Called where pass() is: on the output thread, or by whoever steps a stopped engine.
    std::expected<void, WriterError> drainDevices(std::chrono::milliseconds limit = DeviceWriter::kStopWait);

    // Timing state, for tests.
    struct Timing {
        std::uint32_t S = 2205;
        std::uint32_t D = 44;
        std::uint64_t next = 0;
        std::int64_t countdown = -1;
        int mode = 0;
        std::uint64_t lastPosition = 0;
        std::int64_t keepAlive = 900;
        std::uint32_t cellCounter = 0;
        std::uint16_t grid = 2; // cell length in 25-ms units
        std::uint32_t rateHz = 44100; // frames the device plays a second at the speed asked
        // The cell last sent in this playback, -1 before the first: the triggers of cells
        // passed over between two sends (a write that took longer than a cell) still fire.
        std::int64_t lastCell = -1;
        // The first frame of the next cell after p, by the exact cell length (grid x 1102.5
        // frames): whole-frame steps of S would drift half a frame a cell at 25 ms and, after
        // a few hundred cells, skip one cell and repeat the next by turns.
        std::uint64_t boundaryAfter(std::uint64_t p) const {
            const std::uint64_t twice = 2205ull * grid; // two cell lengths in frames
            const std::uint64_t k = p * 2 / twice + 1;
            return (k * twice + 1) / 2;
        }
    };
    const Timing& timing() const { return m_t; }
    std::uint64_t cellsSent() const { return m_cellsSent.load(); }

private:
    void run();
    std::expected<int, PostError> placeAndWait(EngineCode code, std::uint64_t startOffset, int speed,
                                               bool waitForResult, int resultWaitMs); // m_postLock held
    // A command as the thread took it from the mailbox.
    struct Command {
        EngineCode code{};
        std::uint32_t number = 0;
        std::uint64_t startOffset = 0;
        int speed = 100;
    };
    int execute(const Command& command);
    // False when the cell is past the sequence's end and nothing was sent (a keep-alive then
    // repeats the last cell).
    // readNs: when the position was read (monotonic), for a cell the song's clock is timing;
    // 0 for keep-alives and test sends, which are neither delayed nor measured.
    bool sendCell(std::uint64_t position, bool keepAlive, bool test, CellSource source, std::int64_t readNs = 0);
    // Keeps a delayed universe's frame until dueNs; sends the delayed frames that are due.
    void delayFrame(std::size_t slot, std::span<const std::uint8_t> bytes, std::uint32_t cell, CellSource source,
                    std::int64_t dueNs);
    void releaseDelayed();
    // When the first delayed frame is due (monotonic ns); INT64_MAX when none waits.
    std::int64_t earliestDelayed() const;
    void controlUniverse(const UniversePlan& u, const OutputSnapshot& data, std::uint32_t first,
                         std::uint32_t last, CellSource source);
    // The snapshot whose channels and triggers a cell sends: the newest published when it is
    // a copy of the one the ports opened with, else that one.
    std::shared_ptr<const OutputSnapshot> cellData(const OutputSnapshot& opened);
    CellSource playingSource() const { return m_showRunning.load() ? CellSource::Show : CellSource::Editor; }
    static std::uint32_t divisorOf(int speed);

    const PlaybackClock& m_clock;
    OutputEvents& m_events;
    std::atomic<TriggerActions*> m_triggers; // may be replaced while the thread runs
    Options m_options;
    ErrorSlots m_errors;
    OutputTrace m_trace;
    OutputPorts m_ports;

    // Mailbox words: a poster writes only while the command word is 0 and holds m_postLock; the
    // thread reads the others before it clears the command word.
    std::mutex m_postLock;
    std::uint32_t m_placed = 0; // numbers given to commands; guarded by m_postLock
    std::atomic<std::uint32_t> m_command{0};
    std::atomic<std::uint32_t> m_number{0};
    std::atomic<std::uint64_t> m_startOffset{0};
    std::atomic<int> m_speed{100};
    // The number of the command last carried out (high half) and its result (low half), stored
    // together so a poster never pairs its number with another command's result.
    std::atomic<std::uint64_t> m_answer{0};
    std::atomic<int> m_result{0};

    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_outputActive{false};
    std::atomic<bool> m_showRunning{false};
    std::atomic<bool> m_bufferFinished{false};
    std::atomic<bool> m_endReported{false};
    std::atomic<bool> m_positionBusy{false};
    std::atomic<std::uint64_t> m_cellsSent{0};

    mutable std::mutex m_snapshotLock; // guards m_published only; the thread copies the pointer out
    std::shared_ptr<const OutputSnapshot> m_published;
    std::mutex m_testLock;
    TestState m_test;

    std::shared_ptr<const OutputTiming> m_timing; // guarded by m_snapshotLock
    TimingTelemetry m_telemetry;

    // A delayed universe's frames waiting for their moment, oldest first: a ring of cells,
    // grown on the output thread the first time a universe is delayed.
    struct DelayLine {
        struct Frame {
            std::int64_t dueNs = 0;
            std::uint32_t cell = 0;
            CellSource source = CellSource::Editor;
            std::size_t size = 0;
        };
        std::vector<Frame> frames;
        std::vector<std::uint8_t> bytes; // frames.size() slots of `width` bytes
        std::size_t width = 0;
        std::size_t head = 0;
        std::size_t count = 0;
    };
    std::vector<DelayLine> m_delays; // by universe slot; output thread only
    std::size_t m_delayed = 0;       // frames waiting in all lines
    std::vector<std::pair<std::uint32_t, std::int64_t>> m_released; // cell and due time, per release

    Timing m_t; // output thread only
    std::uint64_t m_offset = 0;
    std::thread m_thread;
};

// The engine's clock during editor playback: the audio player's device position.
class AudioPlayer;
class AudioPlayerClock final : public PlaybackClock {
public:
    explicit AudioPlayerClock(const AudioPlayer& player) : m_player(player) {}
    std::optional<std::uint64_t> position() const override;
    std::optional<std::uint64_t> endPosition() const override;

private:
    const AudioPlayer& m_player;
};

} // namespace vxo
