#include "output/OutputPorts.h"

#include <cstdarg>
#include <cstdio>

namespace vxo {

namespace {

const char* transportName(TransportCode t) {
    switch (t) {
    case TransportCode::Com:
        return "COM";
    case TransportCode::UsbDmx:
        return "USB";
    case TransportCode::Ethernet:
        return "E131";
    case TransportCode::None:
        break;
    }
    return "NONE";
}

bool isFtdi(Protocol p) {
    return p == Protocol::EnttecOpen || p == Protocol::EnttecPro || p == Protocol::Lynx || p == Protocol::PixelNet ||
           p == Protocol::DIYBlinky || p == Protocol::RenardUsb;
}

} // namespace

OutputPorts::OutputPorts(OutputDevices& devices, ErrorSlots& errors, OutputTrace& trace)
    : m_dev(devices), m_errors(errors), m_trace(trace) {}

OutputPorts::~OutputPorts() { close(); }

void OutputPorts::postf(const char* format, ...) {
    char text[ErrorSlots::kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_errors.post(text);
}

std::span<std::uint8_t> OutputPorts::channelBuffer(std::size_t universe) { return m_runs[universe].channelBytes; }

bool OutputPorts::open(std::shared_ptr<const OutputSnapshot> snapshot) {
    m_mcastErrorReported = false;
    m_usbErrorReported = false;
    if (!snapshot || !snapshot->readyForTransmission)
        return false;
    if (m_snapshot != snapshot)
        close();
    m_snapshot = std::move(snapshot);
    m_runs.resize(m_snapshot->universes.size());
    m_trace.line("\nInitAllComPortsE131StructuresTimerThread\n\n");
    // Every universe is tried: one unplugged adapter must not leave the controllers after it dark.
    bool ok = true;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const UniversePlan& u = m_snapshot->universes[i];
        Run& run = m_runs[i];
        const std::size_t n = u.slots.size();
        run.channelBytes.assign(n, 0);
        run.frame.assign(frameCapacity(u.protocol, n), 0);
        if (u.isControl())
            continue;
        if (u.transport == TransportCode::Com &&
            (u.protocol == Protocol::Renard || u.protocol == Protocol::NonRenardDmx))
            ok = openCom(u, run) && ok;
        else if (isFtdi(u.protocol))
            ok = openFtdi(u, run) && ok;
        else if (u.protocol == Protocol::E131)
            openE131(u, run);
    }
    m_trace.line("\nInitAllComPortsE131StructuresTimerThread Inside\n\n");
    return ok;
}

bool OutputPorts::openCom(const UniversePlan& u, Run& run) {
    if (run.com)
        return true;
    m_trace.line("Init COM Port\n");
    const ComPort* entry = m_snapshot->comPorts.find(static_cast<std::uint16_t>(u.comPort));
    if (!entry) {
        postf("Failed Acquiring COM Port %u Pointer", u.comPort);
        return false;
    }
    const std::string path = m_dev.comPath(u.comPort);
    m_trace.line("Init Com Port - %s\n\n", path.c_str());
    auto port = m_dev.serial.open(path);
    if (!port) {
        postf("Opening COM Port %u failed with error %d", u.comPort, port.error());
        return false;
    }
    auto current = (*port)->settings();
    if (!current) {
        postf("GetCommState COM Port %u failed with error %d", u.comPort, current.error());
        return false;
    }
    const SerialSettings wanted{baudOfCode(entry->baud), 8, entry->parity != 0, entry->stop != 0};
    m_trace.line("Init Com Port - Current Baud %d\n", current->baud);
    m_trace.line("Init Com Port - Wanted Baud %d\n", wanted.baud);
    // Applied even when speed and framing match: raw mode and no flow control must hold
    // whatever another program left on the port.
    if (auto applied = (*port)->apply(wanted); !applied) {
        m_trace.line("Init Com Port - SetCommState Error %d\n", applied.error());
        postf("SetCommState COM Port %u failed with error %d", u.comPort, applied.error());
        return false;
    }
    run.com = std::move(*port);
    return true;
}

bool OutputPorts::openFtdi(const UniversePlan& u, Run& run) {
    if (run.ftdi)
        return true;
    if (u.protocol == Protocol::RenardUsb) {
        m_trace.line("Init RENARD USB\n");
        const ComPort* entry = m_snapshot->comPorts.find(static_cast<std::uint16_t>(u.comPort));
        if (!entry) {
            postf("Failed Acquiring USB COM Port %u Pointer", u.comPort);
            return false;
        }
        if (u.serialNumber.size() < 3) {
            m_trace.line("Init Com Port RENARD USB - No SerialNumber\n");
            postf("RENARD USB Serial Number Missing - %s", u.serialNumber.c_str());
            return false;
        }
        auto dev = m_dev.ftdi.open(u.serialNumber);
        if (!dev) {
            m_trace.line("Init Com Port RENARD USB - Open Failed %d\n", dev.error());
            postf("Opening RENARD USB Device - Serial Number %s - failed with error %d", u.serialNumber.c_str(),
                  dev.error());
            return false;
        }
        const int baud = baudOfCode(entry->baud);
        if (int e = (*dev)->setBaudRate(baud); e != 0) {
            m_trace.line("Init Com Port RENARD USB - Set Baud %u - Failed %d\n", baud, e);
            postf("Setting RENARD_USB Baud Rate - Serial Number %s - Baud %d - failed with error %d",
                  u.serialNumber.c_str(), baud, e);
            return false;
        }
        if (int e = (*dev)->setDataCharacteristics(8, entry->stop ? 2 : 0, entry->parity ? 3 : 0); e != 0) {
            m_trace.line("Init Com Port RENARD USB - Data Characteristics Failed %d\n", e);
            postf("Setting RENARD_USB Data Characteristics - Serial Number %s - failed with error %d",
                  u.serialNumber.c_str(), e);
            return false;
        }
        run.ftdi = std::move(*dev);
        return true;
    }
    m_trace.line("Init USB\n");
    if (u.serialNumber.size() <= 2) {
        postf("USB DMX Serial Number Missing - %s", u.serialNumber.c_str());
        return false;
    }
    auto dev = m_dev.ftdi.open(u.serialNumber);
    if (!dev) {
        postf("Opening DMX Device - Serial Number %s - failed with error %d", u.serialNumber.c_str(), dev.error());
        return false;
    }
    run.ftdi = std::move(*dev);
    return true;
}

void OutputPorts::openE131(const UniversePlan& u, Run& run) {
    if (!run.subs.empty())
        return;
    const std::string& nic = m_snapshot->nic;
    const std::string local = nic.size() > 4 ? nic : std::string();
    std::expected<void, int> activated;
    if (!m_dev.udp.active())
        activated = m_dev.udp.activate(local);
    const std::size_t n = u.slots.size();
    const std::size_t count = e131SubUniverses(n, u.multiDmx);
    run.subs.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        SubUniverse& s = run.subs[k];
        s.universe = static_cast<std::uint16_t>(u.universe + k);
        s.channels = std::min(kDmxSlots, n - std::min(n, k * kDmxSlots));
        if (count == 1)
            s.channels = std::min(n, kDmxSlots);
        (void)fillE131Header(s.packet, m_dev.cid, s.universe, s.channels);
        s.to = {e131Group(s.universe), kE131Port};
        s.sequence = 0;
        if (!activated) {
            postf("Error %d SetActive - Mcast - IP 239.255.%d.%d, Local NIC = %s", activated.error(), s.universe >> 8,
                  s.universe & 0xFF, nic.c_str());
            continue;
        }
        s.active = true;
    }
}

void OutputPorts::send(std::size_t index, std::span<const std::uint8_t> ch, std::uint32_t cell, CellSource source) {
    if (!m_snapshot || index >= m_runs.size())
        return;
    const UniversePlan& u = m_snapshot->universes[index];
    Run& run = m_runs[index];
    run.lastTic = cell;
    const auto slot = static_cast<int>(index);
    switch (u.protocol) {
    case Protocol::E131: {
        std::size_t at = 0;
        for (SubUniverse& s : run.subs) {
            const auto part = ch.subspan(std::min(at, ch.size()), std::min(s.channels, ch.size() - std::min(at, ch.size())));
            at += s.channels;
            if (!s.active)
                continue;
            std::copy(part.begin(), part.end(), s.packet.begin() + kE131HeaderSize);
            s.packet[kE131SequenceOffset] = s.sequence;
            s.packet[kE131OptionsOffset] = 0;
            const std::span<const std::uint8_t> bytes(s.packet.data(), kE131HeaderSize + s.channels);
            m_pending.push_back({s.to, bytes});
            m_pendingSubs.emplace_back(&run, &s);
            m_trace.dump(s.universe, cell, bytes, true);
        }
        return;
    }
    case Protocol::Renard:
    case Protocol::NonRenardDmx: {
        if (!run.com)
            return;
        auto layout = buildFrame(u.protocol, ch, run.frame, source == CellSource::Editor);
        if (!layout)
            return;
        const std::uint32_t s = OutputTrace::nowMs();
        const SendResult r = run.com->write(std::span(run.frame).first(layout->total));
        const std::uint32_t e = OutputTrace::nowMs();
        if (source == CellSource::Show) {
            if (u.protocol == Protocol::Renard)
                m_trace.line("U%d COM Renard Write %u - S=%u E=%u Delta %u --- Index Size %d\n", slot, cell, s, e, e - s,
                             static_cast<int>(layout->total));
            else
                m_trace.line("U%d COM Non-Renard DMX Write %u\n", slot, cell);
        } else if (u.protocol == Protocol::Renard) {
            m_trace.line("COM Renard Write %u - S=%u E=%u Delta %u\n", cell, s, e, e - s);
        }
        m_trace.dump(u.universe, cell, std::span(run.frame).first(layout->total), false);
        if (r.status == SendResult::WouldBlock) {
            // The port took nothing more for the longest a write may wait, about a cell: the
            // rest of the frame is dropped. Told once per opening, then only counted.
            if (run.wouldBlock++ == 0)
                postf("COM Port %u Write Blocked - Frames Dropped - Check the Cable and Flow Control - Rest Ignored",
                      u.comPort);
        } else if (r.status == SendResult::Failed) {
            if (run.firstError == 0)
                run.firstError = r.error;
            if (source == CellSource::Editor)
                m_trace.line(u.protocol == Protocol::Renard ? "COM Renard Write Error %u\n"
                                                            : "COM Non-Renard DMX Write Error %u\n",
                             cell);
        }
        return;
    }
    case Protocol::RS485: return;
    default: break;
    }
    if (run.ftdi)
        sendFtdi(u, run, ch, cell, source);
}

void OutputPorts::postUsbOnce(CellSource src, const char* text) {
    m_trace.line("%s", text);
    if (src != CellSource::Show || m_usbErrorReported)
        return;
    m_usbErrorReported = true;
    m_errors.post(text);
}

void OutputPorts::sendFtdi(const UniversePlan& u, Run& run, std::span<const std::uint8_t> ch, std::uint32_t cell,
                           CellSource src) {
    auto layout = buildFrame(u.protocol, ch, run.frame);
    if (!layout)
        return;
    FtdiDevice& d = *run.ftdi;
    const auto frame = std::span<const std::uint8_t>(run.frame).first(layout->total);
    char text[ErrorSlots::kTextSize];
    const auto writeAll = [&](std::span<const std::uint8_t> bytes) {
        const SendResult r = d.write(bytes);
        return std::pair{r.ok() && r.written == bytes.size(), r};
    };
    m_trace.dump(u.universe, cell, frame, false);
    switch (u.protocol) {
    case Protocol::RenardUsb: {
        auto [ok, r] = writeAll(frame);
        if (!ok)
            m_trace.line("\nTic %u - RENARD USB Write Data - Status %d - Bytes Written %zu - Bytes Sent%zu\n\n", cell,
                         r.error, r.written, frame.size());
        return;
    }
    case Protocol::EnttecOpen: {
        struct Step {
            const char* name;
            int status;
        };
        const auto step = [&](const char* name, int status) {
            if (status != 0)
                m_trace.line("\nTic %u - OPEN FTDI %s - Status %d\n\n", cell, name, status);
            return status == 0;
        };
        const bool setUp = step("Reset", d.reset()) && step("Set Divisor", d.setDivisor(12)) &&
                           step("Set Characteristics", d.setDataCharacteristics(8, 2, 0)) &&
                           step("Set Flow", d.setFlowNone()) && step("Clr RTS", d.clearRts()) &&
                           step("Purge TX", d.purge(FtdiDevice::Purge::Transmit)) &&
                           step("Purge RX", d.purge(FtdiDevice::Purge::Receive)) && d.setBreak(true) == 0 &&
                           d.setBreak(false) == 0;
        if (!setUp) {
            postUsbOnce(src, "FTDI DLL OPEN Error Header - Rest Ignored");
            return;
        }
        auto [ok, r] = writeAll(frame);
        if (!ok) {
            std::snprintf(text, sizeof text,
                          "FTDI DLL OPEN Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n",
                          r.written, frame.size());
            postUsbOnce(src, text);
        }
        return;
    }
    case Protocol::EnttecPro:
    case Protocol::DIYBlinky: {
        const bool pro = u.protocol == Protocol::EnttecPro;
        auto [headerOk, hr] = writeAll(frame.first(layout->header));
        if (!headerOk) {
            postUsbOnce(src, pro ? "FTDI DLL PRO Error Header - Rest Ignored" : "DIYBlinky Error Header - Rest Ignored");
            return;
        }
        const auto data = frame.subspan(layout->header);
        auto [ok, r] = writeAll(data);
        if (!ok) {
            std::snprintf(text, sizeof text, "%s Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n",
                          pro ? "FTDI DLL PRO" : "DIYBlinky", r.written, data.size());
            postUsbOnce(src, text);
        }
        return;
    }
    case Protocol::Lynx: (void)writeAll(frame); return; // a failed Lynx write is silent
    case Protocol::PixelNet: {
        auto [ok, r] = writeAll(frame);
        if (!ok) {
            std::snprintf(text, sizeof text,
                          "Pixelnet Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n", r.written,
                          frame.size());
            postUsbOnce(src, text);
        }
        return;
    }
    default: return;
    }
}

void OutputPorts::flush(CellSource) {
    std::size_t done = 0;
    while (done < m_pending.size()) {
        auto [sent, r] = m_dev.udp.sendBatch(std::span(m_pending).subspan(done));
        for (std::size_t i = 0; i < sent; ++i)
            ++m_pendingSubs[done + i].second->sequence;
        done += sent;
        if (done >= m_pending.size())
            break;
        // The datagram that did not go out is skipped; the rest of the cell still goes.
        Run* run = m_pendingSubs[done].first;
        if (r.status == SendResult::WouldBlock) {
            ++run->wouldBlock;
        } else {
            if (run->firstError == 0)
                run->firstError = r.error;
            if (!m_mcastErrorReported) {
                m_mcastErrorReported = true;
                postf("MCast Send Error of %d - Rest Ignored", r.error);
            }
        }
        ++done;
    }
    m_pending.clear();
    m_pendingSubs.clear();
}

void OutputPorts::close() {
    m_pending.clear();
    m_pendingSubs.clear();
    if (!m_snapshot) {
        m_mcastErrorReported = false;
        m_usbErrorReported = false;
        return;
    }
    m_trace.line("\nCloseAllComPortsTimerThread\n\n");
    // Receivers learn that the stream ends from three packets marked terminated, 25 ms apart.
    bool anySender = false;
    for (auto& run : m_runs)
        for (auto& s : run.subs)
            anySender = anySender || s.active;
    for (int round = 0; round < 3 && anySender; ++round) {
        if (round > 0 && m_dev.sleep)
            m_dev.sleep(25);
        for (auto& run : m_runs)
            for (auto& s : run.subs) {
                if (!s.active)
                    continue;
                s.packet[kE131SequenceOffset] = s.sequence;
                s.packet[kE131OptionsOffset] = kE131StreamTerminated;
                if (m_dev.udp.send(s.to, std::span(s.packet).first(kE131HeaderSize + s.channels)).ok())
                    ++s.sequence;
            }
    }
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const UniversePlan& u = m_snapshot->universes[i];
        Run& run = m_runs[i];
        if (run.com || run.ftdi || !run.subs.empty())
            m_trace.line("Close Universe %u - %s - WouldBlock %u - FirstError %d - LastTic %u\n", u.universe,
                         transportName(u.transport), run.wouldBlock, run.firstError, run.lastTic);
    }
    if (anySender)
        m_dev.udp.deactivate();
    m_runs.clear();
    m_snapshot.reset();
    m_mcastErrorReported = false;
    m_usbErrorReported = false;
}

} // namespace vxo
