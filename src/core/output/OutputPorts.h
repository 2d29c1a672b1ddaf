#pragma once

#include "kit/MulticastSender.h"
#include "output/DeviceWriter.h"
#include "output/FtdiDevice.h"
#include "output/OutputEvents.h"
#include "output/OutputSnapshot.h"
#include "output/OutputTrace.h"
#include "output/SerialPort.h"

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace vxo {

// The devices output goes through and how a COM number finds its device.
struct OutputDevices {
    SerialPorts& serial;
    FtdiDriver& ftdi;
    DatagramSender& udp;
    std::function<std::string(std::uint32_t comPort)> comPath;
    Cid cid{};
    // Waits between the stream-terminated packets of a closing E1.31 universe.
    std::function<void(int ms)> sleep;
    // How long closing waits for a device's writer to finish its write before leaving it behind.
    std::chrono::milliseconds writerStopWait = DeviceWriter::kStopWait;
};

// Opens, feeds and closes the ports of the universes of one snapshot; the per-run state
// (handles, packets, sequence numbers, counters, reported flags) lives here. Output thread only.
// E1.31 datagrams go out from the calling thread; each serial or FTDI device is written by a
// DeviceWriter thread of its own, so a stalled adapter delays only its own universe.
class OutputPorts {
public:
    OutputPorts(OutputDevices& devices, ErrorSlots& errors, OutputTrace& trace);
    ~OutputPorts();

    // Opens every universe's port in slot order; false when the universes are not ready or a
    // port other than an E1.31 sender failed (the rest are then not opened).
    // syncUniverse (1..63999, 0 none): every E1.31 data packet names it, and each flush that sent
    // data ends with one synchronisation packet to its group.
    bool open(std::shared_ptr<const OutputSnapshot> snapshot, std::uint16_t syncUniverse = 0);
    void close();
    bool isOpen() const { return m_snapshot != nullptr; }
    const OutputSnapshot* snapshot() const { return m_snapshot.get(); }

    // Frames one universe's channel bytes and writes them (E1.31 datagrams wait for flush();
    // a serial or FTDI universe's frame is handed to its writer thread).
    void send(std::size_t universe, std::span<const std::uint8_t> channelBytes, std::uint32_t cell, CellSource source);
    // Sends the E1.31 datagrams gathered since the last flush, in slot order (then the
    // synchronisation packet when one is asked for); false when there were none.
    bool flush(CellSource source);
    std::uint16_t syncUniverse() const { return m_sync.universe; }

    // Waits until every device's writer has written the frame last handed to it (tests, and
    // whoever needs the bytes out before going on).
    std::expected<void, WriterError> drain(std::chrono::steady_clock::time_point deadline);

    // A buffer big enough for the channel bytes of the universe.
    std::span<std::uint8_t> channelBuffer(std::size_t universe);

private:
    struct SubUniverse {
        std::uint16_t universe = 0;
        Ipv4Endpoint to;
        std::array<std::uint8_t, kE131MaxPacket> packet{};
        std::size_t channels = 0;
        std::uint8_t sequence = 0;
        bool active = false;
    };
    struct Run {
        std::unique_ptr<DeviceWriter> device; // a serial or FTDI universe's own writer
        std::vector<std::uint8_t> channelBytes;
        std::vector<SubUniverse> subs;
        std::uint32_t wouldBlock = 0;
        int firstError = 0;
        std::uint32_t lastTic = 0;
    };

    bool openCom(std::size_t index, Run& run);
    bool openFtdi(std::size_t index, Run& run);
    void openE131(const UniversePlan& u, Run& run);
    void startWriter(std::size_t index, Run& run, std::unique_ptr<SerialPort> com, std::unique_ptr<FtdiDevice> ftdi);
    void postf(const char* format, ...) __attribute__((format(printf, 2, 3)));

    OutputDevices& m_dev;
    ErrorSlots& m_errors;
    OutputTrace& m_trace;
    std::shared_ptr<const OutputSnapshot> m_snapshot;
    std::vector<Run> m_runs;
    std::vector<Datagram> m_pending;
    std::vector<std::pair<Run*, SubUniverse*>> m_pendingSubs;
    struct Sync {
        std::uint16_t universe = 0;
        Ipv4Endpoint to;
        std::array<std::uint8_t, kE131SyncPacketSize> packet{};
        std::uint8_t sequence = 0;
    } m_sync;
    bool m_mcastErrorReported = false;
    std::atomic<bool> m_usbErrorReported{false}; // shared by the device writers of one opening
};

} // namespace vxo
