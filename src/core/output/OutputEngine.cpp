/*
 * Drives live lighting output from a playback clock on its own real-time thread, which wakes on
 * 1-ms deadlines, reads the audio position and sends each time cell's bytes to the ports when the
 * position reaches a cell boundary. Other threads reach it only through a one-slot command mailbox
 * (post, postAndWait) and through snapshots and timing swapped under a lock; the thread carries
 * out a command at the start of a pass and answers with the command's number. Frames for universes
 * with a configured delay wait in per-universe ring buffers and are released at their due moment.
 * Control universes fire triggers instead of sending bytes, and a keep-alive resends the last cell
 * when none went out for a while.
 */
#include "output/OutputEngine.h"

#include "audio/AudioPlayer.h"

#include "output/TriggerLaunch.h"

#include <pthread.h>
#include <sys/prctl.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>

namespace vxo {

namespace {

// Passes between keep-alive resends; at one pass a millisecond that is about 0.9 s without a cell
// sent.
constexpr std::int64_t kKeepAlivePasses = 900;
// How far back the triggers of cells passed over are still fired: a clock that jumped (a
// stalled device, a suspended machine) must not replay a backlog of programs and videos.
constexpr std::uint32_t kTriggerCatchUpMs = 2000;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Nanoseconds on the monotonic clock, the same clock the deadlines and clock_nanosleep calls use,
// so values from both compare directly.
std::int64_t monotonicNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Frames the device plays a second at a speed.
std::uint32_t rateOf(int speed) {
    // Speed is a percentage of 44100 frames a second; any other value, 0 included, plays at the
    // full rate.
    switch (speed) {
    case 75: return 33075;
    case 50: return 22050;
    case 25: return 11025;
    default: return 44100;
    }
}

// Cells a delay line holds: a whole second of the shortest cells, and some to spare.
constexpr std::size_t kDelayCells = 48;

} // namespace

// The launch result is dropped; a trigger that fails to start does not hold up the cell.
void SpawnTriggers::launch(const TriggerEvent& trigger) { (void)launchTrigger(trigger); }

// Player 0 means launch the trigger directly; players 1 to 10 get a start message "delay,0,file";
// any other player id without the stop flag does nothing.
void TriggerActions::showTrigger(const TriggerEvent& t) {
    if (t.playerId == 0) {
        launch(t);
    } else if (t.playerStop) {
        playerStop(t.playerId);
    } else if (t.playerId >= 1 && t.playerId <= 10) {
        // snprintf cuts a long file name to the slot's text size rather than write past it.
        char payload[ErrorSlots::kTextSize];
        std::snprintf(payload, sizeof payload, "%u,%d,%s", t.playerDelay, 0, t.file.c_str());
        playerStart(t.playerId, payload);
    }
}

std::optional<std::uint64_t> AudioPlayerClock::position() const { return m_player.position(); }
std::optional<std::uint64_t> AudioPlayerClock::endPosition() const { return m_player.endPosition(); }

// The short form runs with default Options.
OutputEngine::OutputEngine(const PlaybackClock& clock, OutputDevices& devices, OutputEvents& events,
                           TriggerActions* triggers)
    : OutputEngine(clock, devices, events, triggers, Options{}) {}

// m_ports is given m_errors and m_trace, which it uses for its own reporting.
OutputEngine::OutputEngine(const PlaybackClock& clock, OutputDevices& devices, OutputEvents& events,
                           TriggerActions* triggers, Options options)
    : m_clock(clock), m_events(events), m_triggers(triggers), m_options(std::move(options)), m_errors(events),
      m_ports(devices, m_errors, m_trace) {}

// The thread is stopped first, so it never runs on an engine being destroyed.
OutputEngine::~OutputEngine() { quit(); }

// Starting twice is a no-op; m_quit is cleared first so a restart after quit() does not leave at
// once.
void OutputEngine::start() {
    if (m_thread.joinable())
        return;
    m_quit.store(false);
    m_thread = std::thread([this] { run(); });
}

// When the thread ran, it closes the ports itself on leaving run(); otherwise they are closed here
// on the caller's thread.
void OutputEngine::quit() {
    m_quit.store(true);
    if (m_thread.joinable())
        m_thread.join();
    else
        m_ports.close();
}

// Only the pointer is swapped under the lock; readers keep their copy alive through shared
// ownership.
void OutputEngine::publish(std::shared_ptr<const OutputSnapshot> snapshot) {
    std::lock_guard lock(m_snapshotLock);
    m_published = std::move(snapshot);
}

// Does nothing until a first snapshot is published; the new snapshot derives from the last one
// with the given channels rebuilt.
void OutputEngine::publishChannels(const ChannelTable& channels, const TriggerList& triggers,
                                   std::span<const GuidKey> keys) {
    const auto last = published();
    if (!last)
        return;
    // Built outside the lock: the thread only ever waits for a pointer copy.
    auto next = withChannels(*last, channels, triggers, keys);
    publish(std::move(next));
}

std::shared_ptr<const OutputSnapshot> OutputEngine::published() const {
    std::lock_guard lock(m_snapshotLock);
    return m_published;
}

void OutputEngine::setTiming(std::shared_ptr<const OutputTiming> timing) {
    std::lock_guard lock(m_snapshotLock);
    m_timing = std::move(timing);
}

std::shared_ptr<const OutputTiming> OutputEngine::outputTiming() const {
    std::lock_guard lock(m_snapshotLock);
    return m_timing;
}

// The newest edit is used only while its layout and channel count match the snapshot the ports
// were opened with, so channel indices taken from the opened universe plans index a matching list;
// otherwise nullptr tells the caller to use the opened data.
std::shared_ptr<const OutputSnapshot> OutputEngine::cellData(const OutputSnapshot& opened) {
    auto newest = published();
    if (newest && newest->layout == opened.layout && newest->channels.size() == opened.channels.size())
        return newest;
    return nullptr;
}

void OutputEngine::setTestState(const TestState& t) {
    std::lock_guard lock(m_testLock);
    m_test = t;
}

// Always posts at full speed from position 0, with the caller's own wait limit.
std::expected<int, PostError> OutputEngine::postAndWait(EngineCode code, int resultWaitMs) {
    // m_postLock serialises posters, so m_placed and the mailbox fields are written by one caller
    // at a time.
    std::lock_guard lock(m_postLock);
    return placeAndWait(code, 0, 100, true, resultWaitMs);
}

std::expected<int, PostError> OutputEngine::post(EngineCode code, std::uint64_t startOffset, int speed,
                                                 bool waitForResult) {
    std::lock_guard lock(m_postLock);
    return placeAndWait(code, startOffset, speed, waitForResult, m_options.resultWaitMs);
}

// m_command nonzero means a command is still unread. Each try sleeps about 1 ms, so Busy comes
// after roughly placeWaitMs milliseconds.
std::expected<int, PostError> OutputEngine::placeAndWait(EngineCode code, std::uint64_t startOffset, int speed,
                                                         bool waitForResult, int resultWaitMs) {
    for (int i = 0; m_command.load(std::memory_order_acquire) != 0; ++i) {
        if (i >= m_options.placeWaitMs)
            return std::unexpected(PostError::Busy);
        sleepMs(1);
    }
    if (++m_placed == 0) // 0 is the number of no command yet answered
        ++m_placed;
    const std::uint32_t number = m_placed;
    // The fields go in before the code, which is stored with release, so the thread that sees the
    // code with acquire also sees its number, offset and speed.
    m_number.store(number);
    m_startOffset.store(startOffset);
    m_speed.store(speed);
    m_command.store(static_cast<std::uint32_t>(code), std::memory_order_release);
    // Without waiting the caller gets 0, not the command's result.
    if (!waitForResult)
        return 0;
    // The answer packs the command number in the high 32 bits and the result in the low; number 7
    // with result 1 reads 0x0000000700000001. Matching the number keeps a late answer to an
    // earlier, timed-out command from being taken for this one.
    for (int i = 0;; ++i) {
        const std::uint64_t answer = m_answer.load(std::memory_order_acquire);
        if (static_cast<std::uint32_t>(answer >> 32) == number)
            return static_cast<int>(static_cast<std::uint32_t>(answer));
        if (i >= resultWaitMs)
            return std::unexpected(PostError::TimedOut);
        sleepMs(1);
    }
}

// Fire-and-forget: a mailbox still full after placeWaitMs only leaves a trace line.
void OutputEngine::post(const EngineCommand& command) {
    if (!post(static_cast<EngineCode>(command.code), command.startPosition, command.speed, false))
        m_trace.line("Command %u not placed - mailbox busy\n", command.code);
}

// Frames of position per pass of countdown: 44 at full speed (44100 / 1000 rounded down),
// otherwise 4400 / speed rounded, so 75 gives 58.7 rounded to 59, 50 gives 88, 25 gives 176.
std::uint32_t OutputEngine::divisorOf(int speed) {
    switch (speed) {
    case 75: return 59;
    case 50: return 88;
    case 25: return 176;
    default: return 44;
    }
}

void OutputEngine::run() {
    // Ask for real-time scheduling; without the privilege the thread runs at normal priority.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    // Without real-time scheduling the kernel may wake a sleeper up to 50 us late to batch
    // timers; the boundaries want it on time.
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);

    // Passes are paced on absolute 1-ms deadlines, so the pass count measures time without the
    // drift of relative sleeps; a deadline far behind (the thread was held up) is moved up.
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    // Each loop runs a waiting command at once, moves the deadline 1 ms on, then sleeps to it, or
    // when more than 5 ms late resets it to now and passes without sleeping.
    while (!m_quit.load(std::memory_order_acquire)) {
        if (m_command.load(std::memory_order_acquire) != 0)
            pass(); // a command is carried out at once, before the sleep
        deadline.tv_nsec += 1000000;
        if (deadline.tv_nsec >= 1000000000) {
            deadline.tv_nsec -= 1000000000;
            ++deadline.tv_sec;
        }
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const auto lateNs = (now.tv_sec - deadline.tv_sec) * 1000000000LL + (now.tv_nsec - deadline.tv_nsec);
        // A thread held up 20 ms would otherwise run 20 back-to-back passes to catch up; resetting
        // the deadline drops that backlog.
        if (lateNs > 5000000) {
            deadline = now;
        } else {
            // A delayed universe's frame due before the deadline goes at its moment, not at
            // the next pass.
            const std::int64_t deadlineNs = deadline.tv_sec * 1000000000LL + deadline.tv_nsec;
            // earliestDelayed returns INT64_MAX when nothing waits, which ends the loop.
            for (std::int64_t due = earliestDelayed(); due < deadlineNs; due = earliestDelayed()) {
                const timespec at{static_cast<time_t>(due / 1000000000), static_cast<long>(due % 1000000000)};
                clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
                releaseDelayed();
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        }
        pass();
    }
    // The ports are closed on the engine thread on the way out, after the last pass.
    m_ports.close();
}

// Runs only on the engine thread, so m_t, the delay lines and the ports are touched by one thread;
// results are 0 for success and 1 for a failure or a refusal.
int OutputEngine::execute(const Command& command) {
    int result = 0;
    switch (command.code) {
    // The snapshot and the sync universe are read under one lock so both come from the same
    // moment.
    case EngineCode::InitialiseOutputs: {
        std::shared_ptr<const OutputSnapshot> s;
        std::uint16_t sync = 0;
        {
            std::lock_guard lock(m_snapshotLock);
            s = m_published;
            sync = m_timing ? m_timing->syncUniverse : 0;
        }
        // The editor's channels get their dimming curves now, read on this thread.
        if (s && !s->showData && m_options.curves)
            s = withCurves(*s,
                           m_options.curves([this](std::string_view message) { m_errors.post(message); }));
        // Queued delayed frames belong to the old outputs and are dropped before reopening.
        m_delays.clear();
        m_delayed = 0;
        result = m_ports.open(std::move(s), sync) ? 0 : 1;
        break;
    }
    case EngineCode::CloseOutputs:
        m_delays.clear();
        m_delayed = 0;
        m_ports.close();
        break;
    case EngineCode::StartTiming: {
        std::uint16_t grid = 0;
        {
            std::lock_guard lock(m_snapshotLock);
            if (m_published)
                grid = m_published->gridCode;
        }
        // S is the cell length in frames at 44100: 1102, 2205 and 4410 for grid codes 1, 2 and 4
        // (1102.5 per 25 ms, rounded down). Any other grid code leaves S and grid as they were.
        if (grid == 1)
            m_t.S = 1102;
        else if (grid == 2)
            m_t.S = 2205;
        else if (grid == 4)
            m_t.S = 4410;
        if (grid == 1 || grid == 2 || grid == 4)
            m_t.grid = grid;
        const int speed = command.speed;
        // Speed 0 is taken as 100.
        m_t.D = divisorOf(speed == 0 ? 100 : speed);
        m_t.rateHz = rateOf(speed == 0 ? 100 : speed);
        m_telemetry.reset();
        m_offset = command.startOffset;
        // The start cell (0, or the play-from-mark cell) is due at once: the first position
        // read sends it.
        m_t.next = 0;
        m_t.countdown = 0;
        m_t.mode = 1;
        m_t.lastPosition = 0;
        m_t.cellCounter = 0;
        m_t.lastCell = -1;
        m_bufferFinished.store(false);
        break;
    }
    // Mode 2 with countdown -1 stops position reads; pass() returns early while the countdown is
    // negative.
    case EngineCode::PauseTiming:
        m_t.mode = 2;
        m_t.countdown = -1;
        m_bufferFinished.store(false);
        break;
    // Realigns the countdown to the next boundary after the current position. With D 44, position
    // 1000 and boundary 2205, r is 1205 and the countdown 1205 / 44 − 1 = 26 passes. A boundary
    // fewer than 2 frames away is skipped for the one after it.
    case EngineCode::Resynchronise: {
        const auto p = m_clock.position();
        m_offset = command.startOffset;
        // With no position readable, the countdown is set to S passes before the next read.
        if (!p) {
            m_t.countdown = m_t.S;
        } else {
            const std::uint64_t boundary = m_t.boundaryAfter(*p);
            const std::uint64_t r = boundary - *p;
            if (r >= 2) {
                m_t.countdown = static_cast<std::int64_t>(r / m_t.D) - 1;
                m_t.next = boundary;
            } else {
                m_t.countdown = m_t.S / m_t.D;
                m_t.next = m_t.boundaryAfter(boundary);
            }
            m_t.lastPosition = *p;
        }
        m_t.mode = 1;
        m_bufferFinished.store(false);
        break;
    }
    // Stops position reads and forgets the last cell, so the next cell sent fires its triggers
    // with no catch-up; endReported is cleared so the end of range can be signalled again.
    case EngineCode::HaltOutput:
        m_t.mode = 0;
        m_t.countdown = -1;
        m_t.lastCell = -1;
        m_endReported.store(false);
        break;
    // keepAlive -1 holds the keep-alive off until a cell has been sent.
    case EngineCode::ResumeOutput:
        m_outputActive.store(true);
        m_t.keepAlive = -1;
        break;
    case EngineCode::Finish:
        m_outputActive.store(false);
        m_t.keepAlive = -1;
        m_delays.clear();
        m_delayed = 0;
        m_ports.close();
        break;
    // Refused with 1 while live output runs; otherwise the compile callback runs on this thread,
    // and no pass runs until it returns.
    case EngineCode::Compile:
        if (m_outputActive.load()) {
            result = 1;
        } else {
            if (m_options.compile)
                m_options.compile();
            m_errors.post("Export File Been Created\r\n\r\nYou can find it in the ExportIFiles folder");
        }
        break;
    }
    return result;
}

// One pass: answer any command, release due delayed frames, tick the keep-alive, then count down
// to the next boundary and send the cell once the position reaches it.
void OutputEngine::pass() {
    if (const std::uint32_t code = m_command.load(std::memory_order_acquire); code != 0) {
        // The fields are read before m_command is cleared, because a poster may overwrite them
        // once it is clear.
        const Command command{static_cast<EngineCode>(code), m_number.load(), m_startOffset.load(), m_speed.load()};
        m_command.store(0, std::memory_order_release); // the next poster may place from here on
        const int result = execute(command);
        // The answer is published last, with release; postAndWait compares its high half with its
        // own number.
        m_result.store(result);
        m_answer.store(std::uint64_t{command.number} << 32 | static_cast<std::uint32_t>(result),
                       std::memory_order_release);
    }
    if (m_delayed != 0)
        releaseDelayed();

    // Every cell sent reloads the keep-alive, so it goes out only when no cell was sent for its
    // whole count: nothing playing, a pause, or a song that plays on past the sequence's end.
    if (m_outputActive.load() && m_t.keepAlive > 0) {
        if (--m_t.keepAlive == 0) {
            const CellSource source = playingSource();
            // Show positions are used as they are; editor positions add the play-from offset, as
            // in the normal send below.
            sendCell(m_t.lastPosition + (source == CellSource::Show ? 0 : m_offset), true, false, source);
            m_t.keepAlive = kKeepAlivePasses;
        }
    }

    // A negative countdown means timing is halted or paused; a finished buffer also stops position
    // reads.
    if (m_bufferFinished.load() || m_t.countdown < 0)
        return;
    // A positive countdown skips passes; the position is read only on the pass that brings it to
    // 0.
    if (m_t.countdown > 0 && --m_t.countdown > 0)
        return;
    // Only mode 1, set by StartTiming and Resynchronise, reads positions; any other mode stops the
    // countdown until a command restarts it.
    if (m_t.mode != 1) {
        m_t.countdown = -1;
        return;
    }
    auto p = m_clock.position();
    if (!p)
        return;
    std::int64_t readNs = monotonicNs();
    m_trace.line("Tic - NextExpectedAudioSampleCount %llu Compare to - Sample %llu\n",
                 static_cast<unsigned long long>(m_t.next), static_cast<unsigned long long>(*p));
    // endOfRange fires once: the exchange keeps later passes past the end quiet until HaltOutput
    // clears the flag.
    if (auto end = m_clock.endPosition(); end && *p >= *end && !m_endReported.exchange(true))
        m_events.endOfRange();
    // Less than a millisecond before the boundary: sleep to the boundary itself rather than to
    // the next pass, then look again, so a cell does not wait out the rest of a pass.
    if (*p < m_t.next && m_outputActive.load() && (m_t.next - *p) * 1000 < m_t.rateHz) {
        // At 44100 Hz, 30 frames left gives 30 × 1e9 / 44100 ≈ 680 µs of sleep, counted from the
        // moment of the read.
        std::int64_t dueNs = readNs + static_cast<std::int64_t>((m_t.next - *p) * 1000000000ull / m_t.rateHz);
        timespec until{static_cast<time_t>(dueNs / 1000000000), static_cast<long>(dueNs % 1000000000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
        // If the position still trails after the sleep, the earlier reading stands and the check
        // below waits again.
        if (auto again = m_clock.position(); again && *again >= m_t.next) {
            p = again;
            readNs = monotonicNs();
        }
    }
    // w is the remaining frames in passes; from 3 up the countdown skips that many passes, below 3
    // it stays 0 so the next pass reads again and the boundary is not overshot. With D 44, 200
    // frames left give w 4.
    if (*p < m_t.next) {
        const std::uint64_t w = (m_t.next - *p) / m_t.D;
        m_trace.line("Tic - Sample < expected  - AmountSamplesLeftUntilNextTic %llu - AmountMillisecLeftUntilNextTic %llu\n",
                     static_cast<unsigned long long>(m_t.next - *p), static_cast<unsigned long long>(w));
        if (w >= 3) {
            m_t.countdown = static_cast<std::int64_t>(w);
            m_trace.line("Tic - More than 3  -- InternalTimerCount %llu\n", static_cast<unsigned long long>(w));
        } else {
            m_trace.line("Tic - AmountMillisecLeftUntilNextTic < 3 continue %llu\n", static_cast<unsigned long long>(w));
        }
        return;
    }
    // Hit11 and Hit00 only mark in the trace whether a cell went out.
    const char* hit = "Hit11";
    if (m_outputActive.load()) {
        hit = "Hit00";
        const bool sent = m_showRunning.load() ? sendCell(*p, false, false, CellSource::Show, readNs)
                                               : sendCell(*p + m_offset, false, false, CellSource::Editor, readNs);
        if (sent)
            m_t.keepAlive = kKeepAlivePasses;
        if (m_bufferFinished.load())
            return;
        // Sending takes time, so the position is read again before the next boundary is set from
        // it.
        if (auto again = m_clock.position())
            p = again;
    }
    const std::uint64_t sample = *p;
    // The countdown is one less than the passes to the boundary because this pass already counts:
    // 2000 frames to go at D 44 give w 45 and a countdown of 44.
    m_t.next = m_t.boundaryAfter(sample);
    const std::uint64_t w = (m_t.next - sample) / m_t.D;
    if (w > 0)
        m_t.countdown = static_cast<std::int64_t>(w) - 1;
    m_t.lastPosition = sample;
    m_trace.line("\n\n%s  - Sample %llu compare to Expected %llu  - Delta %lld \n\n", hit,
                 static_cast<unsigned long long>(sample), static_cast<unsigned long long>(m_t.next),
                 static_cast<long long>(m_t.next - sample));
    // Without live output the thread only reports the play position; a report is skipped while
    // m_positionBusy is still set from an earlier one.
    if (!m_outputActive.load()) {
        ++m_t.cellCounter;
        if (!m_positionBusy.exchange(true))
            m_events.playPosition(sample + m_offset, m_t.cellCounter);
    }
}

// Waits until the ports drain or the limit passes and returns the writer's error, if any.
std::expected<void, WriterError> OutputEngine::drainDevices(std::chrono::milliseconds limit) {
    return m_ports.drain(std::chrono::steady_clock::now() + limit);
}

// The manual test sends position 0 whatever was played before.
void OutputEngine::sendTestCell() { sendCell(0, false, true, CellSource::Editor); }

// Sends one cell to every universe the ports opened; returns false when no outputs are open or,
// except for keep-alive, when the cell lies past the end.
bool OutputEngine::sendCell(std::uint64_t position, bool keepAlive, bool test, CellSource source,
                            std::int64_t readNs) {
    const OutputSnapshot* s = m_ports.snapshot();
    if (!s)
        return false;
    std::uint32_t cell = cellOfPosition(position, s->gridCode);
    if (source == CellSource::Show)
        m_trace.line("\nEnter Show OutputStart - Tic %u   Time %u Compared to h_SizeOfDataArrayForAudioAndOutput %u\n",
                     cell, OutputTrace::nowMs(), s->numberOfTimeCells);
    // A numberOfTimeCells of 0 means no length is known and no clamp applies.
    if (s->numberOfTimeCells != 0 && cell >= s->numberOfTimeCells) {
        if (!keepAlive)
            return false;
        cell = s->numberOfTimeCells - 1; // past the end, receivers keep the last cell
    }
    // The triggers of this cell and of the cells passed over since the last one sent, each
    // once; a cell sent again fires nothing.
    std::uint32_t firstTrigger = cell;
    // A test send starts no trigger: ten sends a second would launch cell 0's ten times.
    bool fire = !keepAlive && !test;
    if (!keepAlive && !test) {
        // Cells skipped since the last send fire their triggers too, reaching back at most
        // kTriggerCatchUpMs. A cell lasts 25 × grid ms, so grid 2 reaches 2000 / 50 = 40 cells:
        // last 10 and now 13 fires 11 to 13; last 10 and now 200 fires 160 to 200.
        if (m_t.lastCell >= 0 && cell > m_t.lastCell) {
            // Grid codes other than 1 and 4 count as 2, here and in the cell start below.
            const std::uint32_t grid = s->gridCode == 1 || s->gridCode == 4 ? s->gridCode : 2;
            const std::uint32_t reach = kTriggerCatchUpMs / (25 * grid);
            firstTrigger = std::max(static_cast<std::uint32_t>(m_t.lastCell + 1), cell - std::min(cell, reach));
        }
        // Sending the same cell again fires nothing.
        fire = cell != m_t.lastCell;
        m_telemetry.cellSent(cell, m_t.lastCell);
        m_t.lastCell = cell;
    }
    // When the cell became audible: the position read then, less the frames played since the
    // cell's first frame (by the exact cell length).
    std::int64_t boundaryNs = 0;
    std::shared_ptr<const OutputTiming> timing;
    // Only sends timed from a position read get a boundary time, and timing is fetched only then,
    // so keep-alive and test cells never go through a delay line.
    if (readNs != 0 && !keepAlive && !test) {
        // Cell 4 at grid 2 starts at frame 8820; position 9261 is 441 frames later, 10 ms at 44100
        // Hz, so boundaryNs is readNs less 10 ms.
        const double cellStart = static_cast<double>(cell) * 1102.5 * (s->gridCode == 1 || s->gridCode == 4 ? s->gridCode : 2);
        const double framesSince = static_cast<double>(position) - cellStart;
        boundaryNs = readNs - static_cast<std::int64_t>(framesSince * 1e9 / m_t.rateHz);
        std::lock_guard lock(m_snapshotLock);
        timing = m_timing;
    }
    m_trace.line(source == CellSource::Show ? "\nEnter Show Output - Tic %u   Time %u\n"
                                            : "\nEnter Sequence Output - Tic %u  Time %u\n",
                 cell, OutputTrace::nowMs());
    TestState testState;
    if (test) {
        std::lock_guard lock(m_testLock);
        testState = m_test;
    }
    // Read once so every universe in this cell sees the same value.
    const bool showRunning = m_showRunning.load();
    // The ports' snapshot gives the universes and the curves; the bytes and triggers come from
    // the newest copy an edit published, kept alive here for the whole cell.
    const auto newest = source == CellSource::Editor ? cellData(*s) : nullptr;
    const OutputSnapshot& data = newest ? *newest : *s;
    // m_quit is checked per universe so a quit does not wait out a whole cell's sends.
    for (std::size_t i = 0; i < s->universes.size(); ++i) {
        if (m_quit.load(std::memory_order_relaxed))
            break;
        const UniversePlan& u = s->universes[i];
        // Control universes carry triggers, not bytes, and act only when the cell is new.
        if (u.isControl()) {
            if (fire)
                controlUniverse(u, data, firstTrigger, cell, source);
            continue;
        }
        const bool e131 = u.protocol == Protocol::E131;
        // Keep-alive refreshes E1.31 universes only; other protocols are skipped.
        if (keepAlive && !e131)
            continue;
        auto bytes = m_ports.channelBuffer(i);
        // A show cell takes slot k's byte for this cell, 0 where the slot or the cell is missing.
        if (source == CellSource::Show) {
            for (std::size_t k = 0; k < bytes.size(); ++k)
                bytes[k] = k < u.showSlots.size() && cell < u.showSlots[k].size() ? u.showSlots[k][cell] : 0;
        } else {
            ByteOptions o;
            o.test = test;
            o.allOn = testState.allOn;
            o.universeTestOn = i < testState.universeOn.size() && testState.universeOn[i];
            // With a compiled show running, editor bytes for E1.31 universes are zeroed.
            o.zeroAll = e131 && showRunning;
            // The setting is about a pause or a stop; a song playing on past the end repeats
            // its last cell as it was.
            o.zeroRgb = e131 && keepAlive && !s->lightsOnWhenStopped && m_t.mode != 1;
            o.tests = &testState.channels;
            editorChannelBytes(u, data.channels, cell, o, bytes);
        }
        // A delayed universe is queued to leave delay ms after the cell became audible instead of
        // going out now.
        if (const std::uint32_t delay = timing ? timing->delayOf(u.universe) : 0; delay != 0) {
            delayFrame(i, bytes, cell, source, boundaryNs + std::int64_t{delay} * 1000000);
            continue;
        }
        m_ports.send(i, bytes, cell, source);
    }
    // One flush after the loop sends all universes' frames together.
    m_ports.flush(source);
    // Latency telemetry counts only undelayed universes that are neither control nor RS485;
    // delayed frames are measured when released.
    if (boundaryNs != 0) {
        const std::int64_t leftNs = monotonicNs();
        for (std::size_t i = 0; i < s->universes.size(); ++i) {
            const UniversePlan& u = s->universes[i];
            if (!u.isControl() && u.protocol != Protocol::RS485 && !(timing && timing->delayOf(u.universe) != 0))
                m_telemetry.frameLeft(cell, leftNs - boundaryNs);
        }
    }
    m_cellsSent.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// Queues a copy of the frame in the slot's ring of kDelayCells frames, so the channel buffer can
// be reused for the next cell.
void OutputEngine::delayFrame(std::size_t slot, std::span<const std::uint8_t> bytes, std::uint32_t cell,
                              CellSource source, std::int64_t dueNs) {
    if (m_delays.size() <= slot)
        m_delays.resize(slot + 1);
    DelayLine& line = m_delays[slot];
    // The first frame, or a wider one, sizes the line to the new width; frames already queued are
    // dropped and m_delayed reduced by their count, keeping it equal to the total held.
    if (line.frames.empty() || line.width < bytes.size()) {
        line.frames.assign(kDelayCells, {});
        line.width = bytes.size();
        line.bytes.assign(kDelayCells * line.width, 0);
        m_delayed -= line.count;
        line.head = line.count = 0;
    }
    if (line.count == line.frames.size()) { // cells far faster than they should come: the oldest goes
        line.head = (line.head + 1) % line.frames.size();
        --line.count;
        --m_delayed;
    }
    // With head 46 and count 3 in a ring of 48, the new frame goes to 49 % 48 = 1.
    const std::size_t at = (line.head + line.count) % line.frames.size();
    line.frames[at] = {dueNs, cell, source, bytes.size()};
    // Each frame owns width bytes starting at at × width; only its own size of them is sent.
    std::copy(bytes.begin(), bytes.end(), line.bytes.begin() + static_cast<std::ptrdiff_t>(at * line.width));
    ++line.count;
    ++m_delayed;
}

// Only each line's head, the oldest frame it holds, is looked at; INT64_MAX means nothing is
// queued.
std::int64_t OutputEngine::earliestDelayed() const {
    std::int64_t due = INT64_MAX;
    if (m_delayed != 0)
        for (const DelayLine& line : m_delays)
            if (line.count != 0)
                due = std::min(due, line.frames[line.head].dueNs);
    return due;
}

// Sends every frame whose due time has passed, oldest first per line, then flushes once; the flush
// takes the source of the last frame sent.
void OutputEngine::releaseDelayed() {
    const std::int64_t now = monotonicNs();
    m_released.clear();
    CellSource source = CellSource::Editor;
    for (std::size_t i = 0; i < m_delays.size(); ++i) {
        DelayLine& line = m_delays[i];
        while (line.count != 0 && line.frames[line.head].dueNs <= now) {
            const DelayLine::Frame& f = line.frames[line.head];
            m_ports.send(i, std::span<const std::uint8_t>(line.bytes.data() + line.head * line.width, f.size), f.cell,
                         f.source);
            source = f.source;
            m_released.push_back({f.cell, f.dueNs});
            line.head = (line.head + 1) % line.frames.size();
            --line.count;
            --m_delayed;
        }
    }
    if (m_released.empty())
        return;
    m_ports.flush(source);
    const std::int64_t leftNs = monotonicNs();
    // Latency of a delayed frame is measured from its due time, not from the cell boundary.
    for (const auto& [cell, dueNs] : m_released)
        m_telemetry.frameLeft(cell, leftNs - dueNs);
}

// Fires the triggers of cells first to last, each slot checked once per cell.
void OutputEngine::controlUniverse(const UniversePlan& u, const OutputSnapshot& data, std::uint32_t first,
                                   std::uint32_t last, CellSource source) {
    TriggerActions* actions = m_triggers.load();
    if (!actions)
        return;
    for (std::uint32_t cell = first; cell <= last; ++cell) {
        for (std::size_t k = 0; k < u.slots.size(); ++k) {
            const TriggerEvent* t = nullptr;
            // In the editor the slot names a channel index, and the channel's start key at the
            // cell names a trigger; only player 0 triggers are launched here, with no player start
            // or stop.
            if (source == CellSource::Editor) {
                const std::int32_t index = u.slots[k].channel;
                const ChannelOutput* ch = index >= 0 && static_cast<std::size_t>(index) < data.channels.size()
                                              ? data.channels[static_cast<std::size_t>(index)].get()
                                              : nullptr;
                // Key 0 means no trigger starts in this cell.
                const GuidKey key = ch ? ch->starts.at(cell) : 0;
                t = key ? data.triggers.find(key) : nullptr;
                if (t && t->playerId == 0)
                    actions->launch(*t);
                continue;
            }
            // In a show the slot's byte for the cell is a trigger number, 0 meaning none.
            const int number = k < u.showSlots.size() && cell < u.showSlots[k].size() ? u.showSlots[k][cell] : 0;
            if (number == 0)
                continue;
            // The scan keeps the last trigger with a matching number.
            for (const auto& candidate : data.triggers.triggers())
                if (candidate.triggerNumber == number)
                    t = &candidate;
            if (t)
                actions->showTrigger(*t);
        }
    }
}

} // namespace vxo
