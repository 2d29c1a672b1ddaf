/*
 * Opens and drives each universe's output for one published snapshot. Serial and FTDI universes
 * each get a DeviceWriter that owns the opened port and is fed by offer. E1.31 universes get one
 * prebuilt multicast packet per sub-universe; send fills and queues these packets, and flush sends
 * the whole cell plus a sync packet when a sync universe is set. open must run before send; close
 * stops the writers, terminates the multicast streams, logs per-universe counts and drops every
 * run. Failures reach the user as formatted text in ErrorSlots; progress goes to the trace.
 */
#include "output/OutputPorts.h"

#include <cstdarg>
#include <cstdio>

namespace vxo {

namespace {

// The short transport name printed in the close trace; None and any value not listed give "NONE".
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

// Protocols opened through the FTDI layer by serial number. open checks the COM Renard and
// non-Renard DMX case first, so a Com-transport universe with one of these protocols still opens
// here.
bool isFtdi(Protocol p) {
    return p == Protocol::EnttecOpen || p == Protocol::EnttecPro || p == Protocol::Lynx || p == Protocol::PixelNet ||
           p == Protocol::DIYBlinky || p == Protocol::RenardUsb;
}

} // namespace

OutputPorts::OutputPorts(OutputDevices& devices, ErrorSlots& errors, OutputTrace& trace)
    : m_dev(devices), m_errors(errors), m_trace(trace) {}

OutputPorts::~OutputPorts() { close(); }

// Formats into a buffer of the slot's text size, so longer messages are cut to kTextSize-1
// characters before posting.
void OutputPorts::postf(const char* format, ...) {
    char text[ErrorSlots::kTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_errors.post(text);
}

// Not bounds-checked: the universe must be below the number of runs from the last open.
std::span<std::uint8_t> OutputPorts::channelBuffer(std::size_t universe) { return m_runs[universe].channelBytes; }

// Returns false without touching any port when the snapshot is missing or not ready. Otherwise it
// returns true only if every COM and FTDI universe opened; E1.31 failures are posted but do not
// make it false.
bool OutputPorts::open(std::shared_ptr<const OutputSnapshot> snapshot, std::uint16_t syncUniverse) {
    // Each opening may report one multicast error and one USB error again.
    m_mcastErrorReported = false;
    m_usbErrorReported = false;
    if (!snapshot || !snapshot->readyForTransmission)
        return false;
    // Packets already made name the old synchronisation universe: they are made again.
    if (m_snapshot != snapshot || syncUniverse != m_sync.universe)
        close();
    m_sync.universe = syncUniverse;
    m_sync.sequence = 0;
    m_sync.to = {e131Group(syncUniverse), kE131Port};
    m_snapshot = std::move(snapshot);
    // Keeps existing runs when the snapshot is unchanged; after close this builds fresh ones.
    m_runs.resize(m_snapshot->universes.size());
    m_trace.line("\nInitAllComPortsE131StructuresTimerThread\n\n");
    // Every universe is tried: one unplugged adapter must not leave the controllers after it dark.
    bool ok = true;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const UniversePlan& u = m_snapshot->universes[i];
        Run& run = m_runs[i];
        const std::size_t n = u.slots.size();
        // Channel bytes are zeroed at every opening, including for kept runs.
        run.channelBytes.assign(n, 0);
        if (u.isControl())
            continue;
        if (u.transport == TransportCode::Com &&
            (u.protocol == Protocol::Renard || u.protocol == Protocol::NonRenardDmx))
            ok = openCom(i, run) && ok;
        else if (isFtdi(u.protocol))
            ok = openFtdi(i, run) && ok;
        else if (u.protocol == Protocol::E131)
            openE131(u, run);
    }
    m_trace.line("\nInitAllComPortsE131StructuresTimerThread Inside\n\n");
    return ok;
}

// Moves the opened port into a DeviceWriter that owns it; every call here passes exactly one of
// com and ftdi.
void OutputPorts::startWriter(std::size_t index, Run& run, std::unique_ptr<SerialPort> com,
                              std::unique_ptr<FtdiDevice> ftdi) {
    const UniversePlan& u = m_snapshot->universes[index];
    DeviceTarget target{index, u.universe, u.protocol, u.comPort, std::move(com), std::move(ftdi)};
    run.device = std::make_unique<DeviceWriter>(std::move(target), u.slots.size(), m_errors, m_trace,
                                                m_usbErrorReported, m_dev.writerStopWait);
}

bool OutputPorts::openCom(std::size_t index, Run& run) {
    if (run.device)
        return true;
    const UniversePlan& u = m_snapshot->universes[index];
    m_trace.line("Init COM Port\n");
    // The COM table entry supplies the baud code, parity and stop flags.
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
    // 8 data bits; parity and stop are on when the entry's flags are nonzero.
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
    startWriter(index, run, std::move(*port), nullptr);
    return true;
}

bool OutputPorts::openFtdi(std::size_t index, Run& run) {
    if (run.device)
        return true;
    const UniversePlan& u = m_snapshot->universes[index];
    // Renard USB needs both the COM entry, for baud and framing, and a serial number of at least
    // three characters.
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
        // Nonzero stop and parity flags in the entry become the values 2 and 3; zero flags pass 0.
        if (int e = (*dev)->setDataCharacteristics(8, entry->stop ? 2 : 0, entry->parity ? 3 : 0); e != 0) {
            m_trace.line("Init Com Port RENARD USB - Data Characteristics Failed %d\n", e);
            postf("Setting RENARD_USB Data Characteristics - Serial Number %s - failed with error %d",
                  u.serialNumber.c_str(), e);
            return false;
        }
        startWriter(index, run, nullptr, std::move(*dev));
        return true;
    }
    m_trace.line("Init USB\n");
    // Other FTDI protocols also need a serial number longer than two characters, and open without
    // any baud or framing setup.
    if (u.serialNumber.size() <= 2) {
        postf("USB DMX Serial Number Missing - %s", u.serialNumber.c_str());
        return false;
    }
    auto dev = m_dev.ftdi.open(u.serialNumber);
    if (!dev) {
        postf("Opening DMX Device - Serial Number %s - failed with error %d", u.serialNumber.c_str(), dev.error());
        return false;
    }
    startWriter(index, run, nullptr, std::move(*dev));
    return true;
}

// Skipped when the run already has sub-universes. The NIC text is used as the local interface only
// when it is longer than four characters. When UDP is already active, the default-constructed
// expected counts as success.
void OutputPorts::openE131(const UniversePlan& u, Run& run) {
    if (!run.subs.empty())
        return;
    const std::string& nic = m_snapshot->nic;
    const std::string local = nic.size() > 4 ? nic : std::string();
    std::expected<void, int> activated;
    if (!m_dev.udp.active())
        activated = m_dev.udp.activate(local);
    const std::size_t n = u.slots.size();
    // Sub-universe k takes the next kDmxSlots channels, or fewer: with n = 2·kDmxSlots + 10 and
    // three sub-universes, the counts are kDmxSlots, kDmxSlots and 10. Numbers run on from
    // u.universe.
    const std::size_t count = e131SubUniverses(n, u.multiDmx);
    run.subs.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        SubUniverse& s = run.subs[k];
        s.universe = static_cast<std::uint16_t>(u.universe + k);
        s.channels = std::min(kDmxSlots, n - std::min(n, k * kDmxSlots));
        if (count == 1)
            s.channels = std::min(n, kDmxSlots);
        (void)fillE131Header(s.packet, m_dev.cid, s.universe, s.channels, m_sync.universe);
        s.to = {e131Group(s.universe), kE131Port};
        s.sequence = 0;
        // If activation failed, the sub-universe is still built but stays inactive, and an error
        // is posted for each one.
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
    switch (u.protocol) {
    case Protocol::E131: {
        std::size_t at = 0;
        for (SubUniverse& s : run.subs) {
            // Clamped so a channel span shorter than the plan yields a shorter part instead of
            // reading past its end.
            const auto part = ch.subspan(std::min(at, ch.size()), std::min(s.channels, ch.size() - std::min(at, ch.size())));
            // The offset advances even for inactive sub-universes, so later ones keep their
            // channel positions.
            at += s.channels;
            if (!s.active)
                continue;
            std::copy(part.begin(), part.end(), s.packet.begin() + kE131HeaderSize);
            s.packet[kE131SequenceOffset] = s.sequence;
            s.packet[kE131OptionsOffset] = 0;
            const std::span<const std::uint8_t> bytes(s.packet.data(), kE131HeaderSize + s.channels);
            // The queued span points into s.packet, so the bytes sent are those in the packet when
            // flush runs.
            m_pending.push_back({s.to, bytes});
            m_pendingSubs.emplace_back(&run, &s);
            m_trace.dump(s.universe, cell, bytes, true);
        }
        return;
    }
    case Protocol::RS485: return;
    default: break;
    }
    if (run.device)
        run.device->offer(ch, cell, source);
}

// Waits for each writer against the same deadline and returns the last failure seen, or success.
std::expected<void, WriterError> OutputPorts::drain(std::chrono::steady_clock::time_point deadline) {
    std::expected<void, WriterError> result;
    for (auto& run : m_runs)
        if (run.device)
            if (auto drained = run.device->drain(deadline); !drained)
                result = drained;
    return result;
}

// Returns false and sends no sync when nothing is queued. sendBatch reports how many went out and
// the result that stopped it. Example: with 5 queued and 2 sent, the first two sequences advance,
// the third datagram is skipped and counted, and the batch resumes at the fourth.
bool OutputPorts::flush(CellSource) {
    if (m_pending.empty())
        return false;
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
        // WouldBlock is only counted. Other errors keep the run's first error and post one message
        // per opening.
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
    // The sync packet follows the cell's data. Its sequence advances only on success, and
    // WouldBlock is not reported.
    if (m_sync.universe != 0) {
        (void)buildE131Sync(m_sync.packet, m_dev.cid, m_sync.universe, m_sync.sequence);
        const SendResult r = m_dev.udp.send(m_sync.to, m_sync.packet);
        if (r.ok())
            ++m_sync.sequence;
        else if (r.status != SendResult::WouldBlock && !m_mcastErrorReported) {
            m_mcastErrorReported = true;
            postf("MCast Send Error of %d - Rest Ignored", r.error);
        }
    }
    return true;
}

// With no snapshot there is nothing to close, so only the report flags reset.
void OutputPorts::close() {
    m_pending.clear();
    m_pendingSubs.clear();
    if (!m_snapshot) {
        m_mcastErrorReported = false;
        m_usbErrorReported = false;
        return;
    }
    m_trace.line("\nCloseAllComPortsTimerThread\n\n");
    // The writers finish the frame in hand while the E1.31 stream is terminated.
    for (auto& run : m_runs)
        if (run.device)
            run.device->requestStop();
    // Receivers learn that the stream ends from three packets marked terminated, 25 ms apart.
    bool anySender = false;
    for (auto& run : m_runs)
        for (auto& s : run.subs)
            anySender = anySender || s.active;
    // Up to three rounds, with a 25 ms sleep between them when a sleep function is supplied; none
    // at all when no sub-universe was active.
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
    // One deadline for all joins, so the total wait stays within writerStopWait rather than adding
    // up per writer.
    const auto deadline = std::chrono::steady_clock::now() + m_dev.writerStopWait;
    for (std::size_t i = 0; i < m_runs.size(); ++i) {
        const UniversePlan& u = m_snapshot->universes[i];
        Run& run = m_runs[i];
        if (run.device) {
            if (!run.device->join(deadline))
                m_trace.line("Universe %u - Device Write Still Waiting - Left Behind\n", u.universe);
            // The writer's counts are added to the multicast ones for the trace; a writer's first
            // error is kept only when multicast recorded none.
            run.wouldBlock += run.device->wouldBlock();
            if (run.firstError == 0)
                run.firstError = run.device->firstError();
        }
        if (run.device || !run.subs.empty())
            m_trace.line("Close Universe %u - %s - WouldBlock %u - FirstError %d - LastTic %u\n", u.universe,
                         transportName(u.transport), run.wouldBlock, run.firstError, run.lastTic);
    }
    if (anySender)
        m_dev.udp.deactivate();
    // Dropping the runs and the snapshot makes the next open rebuild every port and packet.
    m_runs.clear();
    m_snapshot.reset();
    m_sync.universe = 0;
    m_mcastErrorReported = false;
    m_usbErrorReported = false;
}

} // namespace vxo
