/*
 * Recording fakes for the output engine's device interfaces: serial ports, an FTDI driver and its
 * devices, a datagram sender, an event sink and a playback clock. The serial and FTDI fakes share
 * one CallLog, so a test compares the calls across all devices in order, plus the bytes each
 * device received, keyed by path or serial number. Public fields let a test make opens, calls or
 * sends fail, and then read back what was sent, posted or positioned.
 */
#pragma once

#include "kit/MulticastSender.h"
#include "output/FtdiDevice.h"
#include "output/OutputEngine.h"
#include "output/SerialPort.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vxo::testing {

using Bytes = std::vector<std::uint8_t>;

// Every call on the fakes lands in one log, in order, so tests compare whole conversations.
// Devices are written from their own writer threads: the fakes log under the mutex, and a test
// reads the log after draining the writers.
struct CallLog {
    std::mutex mutex;
    std::vector<std::string> calls;
    std::map<std::string, Bytes> lastWrite;
    // Keyed by the serial port's path or the FTDI device's serial number. Each write appends one
    // entry.
    std::map<std::string, std::vector<Bytes>> writes;
};

class RecordingSerialPort final : public SerialPort {
public:
    RecordingSerialPort(CallLog& log, std::string name, SerialSettings current)
        : m_log(log), m_name(std::move(name)), m_settings(current) {}
    std::expected<SerialSettings, int> settings() override { return m_settings; }
    // Logged as path, baud, parity and stop bits, for example "apply /dev/fake3 57600 mark 2". The
    // settings are stored, so a later settings() call returns them.
    std::expected<void, int> apply(const SerialSettings& s) override {
        m_log.calls.push_back("apply " + m_name + " " + std::to_string(s.baud) + (s.markParity ? " mark" : " none") +
                              (s.twoStopBits ? " 2" : " 1"));
        m_settings = s;
        return {};
    }
    // The bytes are recorded before failWith is checked, so failed writes still appear in writes.
    SendResult write(std::span<const std::uint8_t> b) override {
        {
            std::lock_guard lock(m_log.mutex);
            m_log.writes[m_name].emplace_back(b.begin(), b.end());
        }
        if (failWith)
            return {SendResult::Failed, failWith, 0};
        return {SendResult::Ok, 0, b.size()};
    }
    // When nonzero, every write fails with this code and zero bytes written.
    int failWith = 0;

private:
    CallLog& m_log;
    std::string m_name;
    SerialSettings m_settings;
};

class RecordingSerialPorts final : public SerialPorts {
public:
    explicit RecordingSerialPorts(CallLog& log) : m_log(log) {}
    // Every path listed in missing fails with error 2. Any other path gets a new port that starts
    // from current.
    std::expected<std::unique_ptr<SerialPort>, int> open(const std::string& path) override {
        m_log.calls.push_back("open " + path);
        if (missing.count(path))
            return std::unexpected(2);
        return std::make_unique<RecordingSerialPort>(m_log, path, current);
    }
    // The settings each newly opened port reports, unless a test replaces them before opening.
    SerialSettings current{9600, 8, false, false};
    std::map<std::string, int> missing;

private:
    CallLog& m_log;
};

class RecordingFtdiDevice final : public FtdiDevice {
public:
    // m_failing refers to the driver's map, so the driver must outlive the device and later
    // changes to the map are seen by it.
    RecordingFtdiDevice(CallLog& log, std::string serial, const std::map<std::string, int>& failing)
        : m_log(log), m_serial(std::move(serial)), m_failing(failing) {}
    int setBaudRate(int baud) override { return call("baud " + std::to_string(baud)); }
    int setDataCharacteristics(int w, int s, int p) override {
        return call("data " + std::to_string(w) + " " + std::to_string(s) + " " + std::to_string(p));
    }
    int setDivisor(int d) override { return call("divisor " + std::to_string(d)); }
    int setFlowNone() override { return call("flow none"); }
    int clearRts() override { return call("clr rts"); }
    int purge(Purge which) override { return call(which == Purge::Transmit ? "purge tx" : "purge rx"); }
    int reset() override { return call("reset"); }
    int setBreak(bool on) override { return call(on ? "break on" : "break off"); }
    // The bytes are logged before the status is looked up, so failed writes are still recorded.
    // The call text carries the size, for example "write 4".
    SendResult write(std::span<const std::uint8_t> b) override {
        {
            std::lock_guard lock(m_log.mutex);
            m_log.writes[m_serial].emplace_back(b.begin(), b.end());
        }
        const int e = call("write " + std::to_string(b.size()));
        if (e)
            return {SendResult::Failed, e, 0};
        return {SendResult::Ok, 0, b.size()};
    }

private:
    // Each call is logged as the serial number plus its text. It returns the status mapped to that
    // exact text, or 0, so failing["write 4"] fails only 4-byte writes.
    int call(const std::string& what) {
        std::lock_guard lock(m_log.mutex);
        m_log.calls.push_back(m_serial + " " + what);
        auto it = m_failing.find(what);
        return it == m_failing.end() ? 0 : it->second;
    }
    CallLog& m_log;
    std::string m_serial;
    const std::map<std::string, int>& m_failing;
};

class RecordingFtdiDriver final : public FtdiDriver {
public:
    explicit RecordingFtdiDriver(CallLog& log) : m_log(log) {}
    // Any serial listed in absent fails with error 2. Every device opened shares the driver's
    // failing map.
    std::expected<std::unique_ptr<FtdiDevice>, int> open(const std::string& serial) override {
        m_log.calls.push_back("ftdi open " + serial);
        if (absent.count(serial))
            return std::unexpected(2);
        return std::make_unique<RecordingFtdiDevice>(m_log, serial, failing);
    }
    std::expected<std::vector<FtdiDeviceInfo>, int> devices() override { return std::vector<FtdiDeviceInfo>{}; }
    std::map<std::string, int> absent;
    std::map<std::string, int> failing; // call text -> status
private:
    CallLog& m_log;
};

struct SentDatagram {
    Ipv4Endpoint to;
    Bytes bytes;
};

class RecordingSender final : public DatagramSender {
public:
    // The local address is recorded before the error check, so a failed activation still shows
    // which NIC it was given.
    std::expected<void, int> activate(const std::string& local) override {
        localAddress = local;
        if (activateError)
            return std::unexpected(activateError);
        m_active = true;
        return {};
    }
    void deactivate() override { m_active = false; }
    bool active() const override { return m_active; }
    // While failures is above zero, each send uses one up and returns failStatus with code 11 for
    // WouldBlock or 101 otherwise, recording nothing. Later sends are recorded.
    SendResult send(const Ipv4Endpoint& to, std::span<const std::uint8_t> b) override {
        if (failures > 0) {
            --failures;
            return {failStatus, failStatus == SendResult::WouldBlock ? 11 : 101, 0};
        }
        sent.push_back({to, Bytes(b.begin(), b.end())});
        return {SendResult::Ok, 0, b.size()};
    }
    std::vector<SentDatagram> sent;
    std::string localAddress;
    int activateError = 0;
    int failures = 0;
    SendResult::Status failStatus = SendResult::Failed;

private:
    bool m_active = false;
};

// Error reports may come from any thread at once, as they do from the engine.
struct RecordingEvents final : OutputEvents {
    // Locked because error reports may arrive from writer threads at the same moment.
    void errorPosted(int slot, const std::string& text) override {
        std::lock_guard lock(mutex);
        errors.push_back(text);
        slots.push_back(slot);
    }
    void endOfRange() override { ++ends; }
    void playPosition(std::uint64_t frames, std::uint32_t) override { positions.push_back(frames); }
    std::vector<std::string> errors;
    std::vector<int> slots;
    int ends = 0;
    std::vector<std::uint64_t> positions;
    std::mutex mutex;
};

// A song position the test sets; reads may be scripted to return a list of values first.
struct SimulatedClock final : PlaybackClock {
    // Each read takes the next scripted value and keeps it as now. The script is used up even
    // while the clock is closed and nullopt is returned. The fields are mutable so that the const
    // read can change them.
    std::optional<std::uint64_t> position() const override {
        if (!scripted.empty()) {
            const auto v = scripted.front();
            scripted.erase(scripted.begin());
            now = v;
        }
        return open ? std::optional(now) : std::nullopt;
    }
    std::optional<std::uint64_t> endPosition() const override { return end; }
    mutable std::uint64_t now = 0;
    mutable std::vector<std::uint64_t> scripted;
    std::optional<std::uint64_t> end;
    bool open = true;
};

} // namespace vxo::testing
