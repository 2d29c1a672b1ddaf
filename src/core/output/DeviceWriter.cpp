/*
 * Runs one serial or FTDI device's writes on a dedicated thread that shares a State with the
 * caller. offer stores the newest channel bytes in a slot under the State mutex and wakes the
 * thread. The thread swaps the bytes out, releases the lock, builds the device frame with
 * buildFrame and writes it through writeCom or writeFtdi, then relocks and signals. drain,
 * requestStop and join all wait on that same condition variable. Every message goes through
 * Reports, whose pointers join clears before it detaches a thread that missed its deadline.
 */
#include "output/DeviceWriter.h"

#include "output/Frames.h"

#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

namespace vxo {

namespace {

// Where a writer's messages go until its owner stops waiting for it: from then on the error
// slots and the trace may be gone, and the thread, finishing its write alone, says nothing.
class Reports {
public:
    // Holds pointers rather than references so cutOff can null them; the three targets must
    // outlive this object until cutOff has run.
    Reports(ErrorSlots& errors, OutputTrace& trace, std::atomic<bool>& usbReported)
        : m_errors(&errors), m_trace(&trace), m_usbReported(&usbReported) {}

    // Takes the mutex, so it returns only after any message already being handed on has finished;
    // every later call finds null pointers and does nothing.
    void cutOff() {
        std::lock_guard lock(m_mutex);
        m_errors = nullptr;
        m_trace = nullptr;
        m_usbReported = nullptr;
    }
    // Lets line skip formatting when nothing would be traced; the answer can be stale by the time
    // line relocks, which is why line tests m_trace again.
    bool tracing() {
        std::lock_guard lock(m_mutex);
        return m_trace && m_trace->isOpen();
    }
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!tracing())
            return;
        // vsnprintf cuts longer trace lines to 511 characters.
        char text[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard lock(m_mutex);
        if (m_trace)
            m_trace->line("%s", text);
    }
    void dump(std::uint32_t universe, std::uint32_t cell, std::span<const std::uint8_t> bytes) {
        std::lock_guard lock(m_mutex);
        if (m_trace)
            m_trace->dump(universe, cell, bytes, false);
    }
    void postf(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        // Formatted at the error slot's size before locking; the text is posted only while the
        // error slots are still attached.
        char text[ErrorSlots::kTextSize];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
        std::lock_guard lock(m_mutex);
        if (m_errors)
            m_errors->post(text);
    }
    // Traced always; told to the user once per opening, and only in a show.
    void postUsbOnce(CellSource src, const char* text) {
        // One lock covers the trace line, the test and the post, so cutOff cannot run between
        // them.
        std::lock_guard lock(m_mutex);
        if (m_trace)
            m_trace->line("%s", text);
        // exchange returns the old flag, so only the first show caller to find it false posts.
        // m_usbReported and m_errors are nulled together under this lock, so a non-null flag means
        // m_errors is still set.
        if (src != CellSource::Show || !m_usbReported || m_usbReported->exchange(true))
            return;
        m_errors->post(text);
    }

private:
    std::mutex m_mutex; // held while a message is handed on, so cutOff waits for it
    ErrorSlots* m_errors;
    OutputTrace* m_trace;
    std::atomic<bool>* m_usbReported;
};

// A frame that buildFrame refuses is dropped without a message. Would-block results are only
// counted after the first one, and other failures keep only the first error code.
void writeCom(DeviceTarget& t, std::vector<std::uint8_t>& frameBuffer, std::span<const std::uint8_t> ch,
              std::uint32_t cell, CellSource source, Reports& r, std::atomic<std::uint32_t>& wouldBlock,
              std::atomic<int>& firstError) {
    // Only editor cells ask for the leading zero byte, which buildFrame adds for Non-Renard DMX
    // alone.
    auto layout = buildFrame(t.protocol, ch, frameBuffer, source == CellSource::Editor);
    if (!layout)
        return;
    const auto frame = std::span<const std::uint8_t>(frameBuffer).first(layout->total);
    const auto slot = static_cast<int>(t.slot);
    // s and e bracket the write so the trace can show how long the port held it.
    const std::uint32_t s = OutputTrace::nowMs();
    const SendResult w = t.com->write(frame);
    const std::uint32_t e = OutputTrace::nowMs();
    if (source == CellSource::Show) {
        if (t.protocol == Protocol::Renard)
            r.line("U%d COM Renard Write %u - S=%u E=%u Delta %u --- Index Size %d\n", slot, cell, s, e, e - s,
                   static_cast<int>(layout->total));
        else
            r.line("U%d COM Non-Renard DMX Write %u\n", slot, cell);
    } else if (t.protocol == Protocol::Renard) {
        r.line("COM Renard Write %u - S=%u E=%u Delta %u\n", cell, s, e, e - s);
    }
    r.dump(t.universe, cell, frame);
    if (w.status == SendResult::WouldBlock) {
        // The port took nothing more for the longest a write may wait, about a cell: the
        // rest of the frame is dropped. Told once per opening, then only counted.
        if (wouldBlock.fetch_add(1) == 0)
            r.postf("COM Port %u Write Blocked - Frames Dropped - Check the Cable and Flow Control - Rest Ignored",
                    t.comPort);
    } else if (w.status == SendResult::Failed) {
        // The exchange succeeds only while firstError is still 0, so later failures never
        // overwrite the first code.
        int none = 0;
        firstError.compare_exchange_strong(none, w.error);
        if (source == CellSource::Editor)
            r.line(t.protocol == Protocol::Renard ? "COM Renard Write Error %u\n" : "COM Non-Renard DMX Write Error %u\n",
                   cell);
    }
}

// Failures are traced, or posted once per opening through postUsbOnce, and the rest of that cell
// is dropped.
void writeFtdi(DeviceTarget& t, std::vector<std::uint8_t>& frameBuffer, std::span<const std::uint8_t> ch,
               std::uint32_t cell, CellSource src, Reports& r) {
    auto layout = buildFrame(t.protocol, ch, frameBuffer);
    if (!layout)
        return;
    FtdiDevice& d = *t.ftdi;
    const auto frame = std::span<const std::uint8_t>(frameBuffer).first(layout->total);
    char text[ErrorSlots::kTextSize];
    // A write counts as good only if it succeeds and every byte of the span went out, so a short
    // write is a failure.
    const auto writeAll = [&](std::span<const std::uint8_t> bytes) {
        const SendResult w = d.write(bytes);
        return std::pair{w.ok() && w.written == bytes.size(), w};
    };
    r.dump(t.universe, cell, frame);
    switch (t.protocol) {
    case Protocol::RenardUsb: {
        auto [ok, w] = writeAll(frame);
        if (!ok)
            r.line("\nTic %u - RENARD USB Write Data - Status %d - Bytes Written %zu - Bytes Sent%zu\n\n", cell, w.error,
                   w.written, frame.size());
        return;
    }
    case Protocol::EnttecOpen: {
        const auto step = [&](const char* name, int status) {
            if (status != 0)
                r.line("\nTic %u - OPEN FTDI %s - Status %d\n\n", cell, name, status);
            return status == 0;
        };
        // Each cell re-runs the whole port setup before its data. The && chain stops at the first
        // failing step, whose status step traces; the break toggles are not traced and only fail
        // the setup.
        const bool setUp = step("Reset", d.reset()) && step("Set Divisor", d.setDivisor(12)) &&
                           step("Set Characteristics", d.setDataCharacteristics(8, 2, 0)) &&
                           step("Set Flow", d.setFlowNone()) && step("Clr RTS", d.clearRts()) &&
                           step("Purge TX", d.purge(FtdiDevice::Purge::Transmit)) &&
                           step("Purge RX", d.purge(FtdiDevice::Purge::Receive)) && d.setBreak(true) == 0 &&
                           d.setBreak(false) == 0;
        if (!setUp) {
            r.postUsbOnce(src, "FTDI DLL OPEN Error Header - Rest Ignored");
            return;
        }
        auto [ok, w] = writeAll(frame);
        if (!ok) {
            std::snprintf(text, sizeof text,
                          "FTDI DLL OPEN Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n",
                          w.written, frame.size());
            r.postUsbOnce(src, text);
        }
        return;
    }
    case Protocol::EnttecPro:
    case Protocol::DIYBlinky: {
        const bool pro = t.protocol == Protocol::EnttecPro;
        // layout->header is 4 for these protocols, so the first four bytes go out in one write and
        // the rest, from the start byte on, in a second.
        auto [headerOk, hw] = writeAll(frame.first(layout->header));
        if (!headerOk) {
            r.postUsbOnce(src, pro ? "FTDI DLL PRO Error Header - Rest Ignored" : "DIYBlinky Error Header - Rest Ignored");
            return;
        }
        const auto data = frame.subspan(layout->header);
        auto [ok, w] = writeAll(data);
        if (!ok) {
            std::snprintf(text, sizeof text, "%s Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n",
                          pro ? "FTDI DLL PRO" : "DIYBlinky", w.written, data.size());
            r.postUsbOnce(src, text);
        }
        return;
    }
    case Protocol::Lynx: (void)writeAll(frame); return; // a failed Lynx write is silent
    case Protocol::PixelNet: {
        auto [ok, w] = writeAll(frame);
        if (!ok) {
            std::snprintf(text, sizeof text,
                          "Pixelnet Error Write Data - Rest Ignored - Bytes Written %zu - Bytes Sent%zu\n\n", w.written,
                          frame.size());
            r.postUsbOnce(src, text);
        }
        return;
    }
    // Other protocols, such as Renard on an FTDI device, get a frame built but not written.
    default: return;
    }
}

} // namespace

// The thread's own shared_ptr keeps this, the device and the buffers alive after a detach.
struct DeviceWriter::State {
    State(DeviceTarget t, std::size_t channels, ErrorSlots& errors, OutputTrace& trace, std::atomic<bool>& usb)
        : target(std::move(t)), reports(errors, trace, usb) {
        // The swap buffers and the frame are sized up front, so a cell of at most channels bytes
        // needs no allocation on the writer thread.
        offered.assign(channels, 0);
        taken.assign(channels, 0);
        frame.assign(frameCapacity(target.protocol, channels), 0);
    }

    DeviceTarget target;
    Reports reports;
    std::vector<std::uint8_t> frame; // writer thread only
    std::vector<std::uint8_t> taken; // writer thread only: the frame being written
    std::atomic<std::uint32_t> wouldBlock{0};
    std::atomic<int> firstError{0};

    // The slot and the thread's progress; the lock is never held across a device call.
    std::mutex mutex;
    std::condition_variable changed; // a frame offered, a frame written, a stop asked, the end
    std::vector<std::uint8_t> offered;
    std::uint32_t cell = 0;
    CellSource source = CellSource::Editor;
    bool fresh = false; // the slot holds a frame the thread has not taken
    // Covers the time after fresh is cleared until the write ends, so drain never sees an idle
    // writer while bytes are still going out.
    bool writing = false;
    bool stop = false;
    bool ended = false;
    // Guarded by mutex, not atomic.
    std::uint64_t skipped = 0;
};

// m_thread is declared after m_state, so the State exists before run starts; the thread gets its
// own copy of the shared_ptr.
DeviceWriter::DeviceWriter(DeviceTarget target, std::size_t channels, ErrorSlots& errors, OutputTrace& trace,
                           std::atomic<bool>& usbReported, std::chrono::milliseconds stopWait)
    : m_state(std::make_shared<State>(std::move(target), channels, errors, trace, usbReported)),
      m_stopWait(stopWait), m_thread(&DeviceWriter::run, m_state) {}

DeviceWriter::~DeviceWriter() {
    // A join that times out detaches the thread, so the std::thread destructor never meets a
    // joinable thread, which would terminate the program.
    requestStop();
    (void)join(std::chrono::steady_clock::now() + m_stopWait);
}

void DeviceWriter::run(std::shared_ptr<State> state) {
    // Just below the output thread where real-time scheduling is allowed.
    sched_param param{};
    // The result is not checked: where real-time priority is refused, the thread keeps its normal
    // priority.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 9;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);

    State& s = *state;
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.changed.wait(lock, [&] { return s.fresh || s.stop; });
        // A stop ends the loop only when no fresh frame is waiting, so the last frame offered
        // before requestStop is still written.
        if (!s.fresh)
            break;
        s.taken.swap(s.offered); // the slot gets the old buffer back: no allocation per cell
        // cell and source are copied under the lock because offer may overwrite them as soon as it
        // is released.
        const std::uint32_t cell = s.cell;
        const CellSource source = s.source;
        s.fresh = false;
        s.writing = true;
        // The device call runs unlocked, so offer never waits on a stalled device and only
        // replaces the slot.
        lock.unlock();
        // A target with neither device drops the frame.
        if (s.target.com)
            writeCom(s.target, s.frame, s.taken, cell, source, s.reports, s.wouldBlock, s.firstError);
        else if (s.target.ftdi)
            writeFtdi(s.target, s.frame, s.taken, cell, source, s.reports);
        lock.lock();
        s.writing = false;
        s.changed.notify_all();
    }
    // The lock is still held from the loop, so waiters see ended together with the notification.
    s.ended = true;
    s.changed.notify_all();
}

void DeviceWriter::offer(std::span<const std::uint8_t> channelBytes, std::uint32_t cell, CellSource source) {
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.offered.assign(channelBytes.begin(), channelBytes.end());
        s.cell = cell;
        s.source = source;
        // fresh still being set means the thread never took the previous frame, which this one
        // replaces.
        if (s.fresh)
            ++s.skipped;
        s.fresh = true;
    }
    s.changed.notify_all();
}

std::expected<void, WriterError> DeviceWriter::drain(std::chrono::steady_clock::time_point deadline) {
    State& s = *m_state;
    std::unique_lock lock(s.mutex);
    // ended lets drain return at once when the thread has stopped, whatever is left in the slot;
    // wait_until returns false only if the deadline passes with the predicate still false.
    if (!s.changed.wait_until(lock, deadline, [&] { return s.ended || (!s.fresh && !s.writing); }))
        return std::unexpected(WriterError::TimedOut);
    return {};
}

void DeviceWriter::requestStop() {
    State& s = *m_state;
    {
        std::lock_guard lock(s.mutex);
        s.stop = true;
    }
    s.changed.notify_all();
}

std::expected<void, WriterError> DeviceWriter::join(std::chrono::steady_clock::time_point deadline) {
    // A thread already joined or detached leaves nothing to wait for, so the destructor's join
    // after an explicit one succeeds at once.
    if (!m_thread.joinable())
        return {};
    State& s = *m_state;
    bool ended = false;
    {
        std::unique_lock lock(s.mutex);
        ended = s.changed.wait_until(lock, deadline, [&] { return s.ended; });
    }
    if (ended) {
        m_thread.join();
        return {};
    }
    // The device holds the write past any bound it promised: the thread keeps the device and
    // its buffers alive on its own and closes the device when the write returns.
    s.reports.cutOff();
    m_thread.detach();
    return std::unexpected(WriterError::TimedOut);
}

std::uint32_t DeviceWriter::wouldBlock() const { return m_state->wouldBlock.load(); }
int DeviceWriter::firstError() const { return m_state->firstError.load(); }

// Unlike the two atomic counters above, skipped is a plain counter, so it is read under the mutex.
std::uint64_t DeviceWriter::skipped() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->skipped;
}

} // namespace vxo
