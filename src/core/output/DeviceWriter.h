#pragma once

#include "output/FtdiDevice.h"
#include "output/OutputCodes.h"
#include "output/OutputEvents.h"
#include "output/OutputTrace.h"
#include "output/SerialPort.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <thread>

namespace vxo {

// Which source a cell's bytes come from: the editor's sequence or a show's compiled arrays.
enum class CellSource { Editor, Show };

enum class WriterError { TimedOut };

// The COM or FTDI device of one universe and what its writes need to know of the universe.
struct DeviceTarget {
    std::size_t slot = 0; // the universe's index in the snapshot
    std::uint32_t universe = 0;
    Protocol protocol = Protocol::RS485;
    std::uint32_t comPort = 0;
    std::unique_ptr<SerialPort> com;
    std::unique_ptr<FtdiDevice> ftdi;
};

// Writes one serial or FTDI universe on a thread of its own, so a device that stalls holds up
// only its own universe. The output thread offers each cell's channel bytes into a one-frame
// slot; a frame the thread has not taken yet is replaced by the newer one (a slow device
// skips stale cells rather than falling behind). Messages go to the error slots and the trace
// until the owner gives up waiting for the thread at close; from then on they are dropped.
class DeviceWriter {
public:
    // usbReported: shared by the writers of one opening, so a show tells one USB failure once.
    DeviceWriter(DeviceTarget target, std::size_t channels, ErrorSlots& errors, OutputTrace& trace,
                 std::atomic<bool>& usbReported, std::chrono::milliseconds stopWait = kStopWait);
    // Stops the thread, waiting at most stopWait.
    ~DeviceWriter();
    DeviceWriter(const DeviceWriter&) = delete;
    DeviceWriter& operator=(const DeviceWriter&) = delete;

    static constexpr std::chrono::milliseconds kStopWait{2000};

    // Output thread: hands over the newest frame's channel bytes.
    void offer(std::span<const std::uint8_t> channelBytes, std::uint32_t cell, CellSource source);
    // Waits until the frame offered last has been written.
    std::expected<void, WriterError> drain(std::chrono::steady_clock::time_point deadline);
    // Asks the thread to end once the frame offered last is written.
    void requestStop();
    // Waits for the thread to end; past the deadline it is left to finish its write alone and
    // reports nothing more.
    std::expected<void, WriterError> join(std::chrono::steady_clock::time_point deadline);

    // Counted by the thread; for the closing trace.
    std::uint32_t wouldBlock() const;
    int firstError() const;
    // Frames replaced in the slot before the thread took them.
    std::uint64_t skipped() const;

private:
    struct State;
    static void run(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state; // shared with the thread, which may outlive this object
    std::chrono::milliseconds m_stopWait;
    std::thread m_thread;
};

} // namespace vxo
