/*
 * Drives song playback on the application's AudioPlayer and keeps the live output engine in step
 * with it. Each command hands state() and its input to transportSteps, then acts on the steps it
 * gets back. While acting, it sets m_busy through BusyGuard, so ready() refuses a play that
 * arrives meanwhile. prepare and postAll send engine codes before and after the player call. A 20
 * ms timer reads the song position, emits it when it changes and detects the loop end, after which
 * a single-shot 250 ms timer calls playFromMark. Playback-thread callbacks are queued onto this
 * object's thread before any state changes.
 */
#include "audio/Transport.h"

#include "output/LiveOutput.h"
#include "audio/PcmFile.h"
#include "desk/Application.h"
#include "audio/SongFiles.h"
#include "editor/Renderer.h"
#include "model/PlayMark.h"
#include "session/Session.h"
#include "support/Progress.h"

#include <QMetaObject>

namespace vxo {

namespace {

// A transport command sets this while it runs: a second one arriving meanwhile is ignored.
class BusyGuard {
public:
    explicit BusyGuard(bool& busy) : m_busy(busy) { m_busy = true; }
    // The flag clears whichever way the command's scope ends, including an early return or an
    // exception.
    ~BusyGuard() { m_busy = false; }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    bool& m_busy;
};

} // namespace

Transport::Transport(Session& session, Renderer& renderer, Application& app, QObject* parent)
    : QObject(parent), m_session(session), m_renderer(renderer), m_app(app) {
    // Every 20 ms gives about fifty position reads a second while the timer runs.
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &Transport::poll);
    m_loopRestart.setSingleShot(true);
    m_loopRestart.setInterval(250);
    connect(&m_loopRestart, &QTimer::timeout, this, &Transport::playFromMark);
}

Transport::~Transport() {
    // Destruction runs the same ordered shutdown as a closing window.
    shutDown();
}

void Transport::shutDown() {
    m_timer.stop();
    m_loopRestart.stop();
    if (m_player) {
        m_player->stop();
        (void)m_player->waitIdleFor(std::chrono::milliseconds(200));
    }
    // The output thread follows the player's position: it ends before the player does.
    if (m_live)
        m_live->shutDown();
    m_app.closeSongPlayer();
    // With the pointer cleared, the next ready() fetches the player from the application again.
    m_player = nullptr;
    m_playing = false;
}

void Transport::setSpeed(int percent) {
    // Stored so that a player first made by ready() starts at this speed.
    m_speed = percent;
    if (m_player)
        m_player->setSpeed(percent);
}

bool Transport::ready() {
    // Play is refused during another command, with no channels, with no song, or in show mode.
    if (m_busy || m_session.channels().empty() || !m_session.document().songPresent || m_session.flags().showMode)
        return false;
    if (!m_player) {
        // The player is fetched once, with this object as its event receiver, and given the
        // remembered speed.
        m_player = &m_app.songPlayer(*this);
        m_player->setSpeed(m_speed);
    }
    return true;
}

TransportState Transport::state() const {
    TransportState s;
    s.playing = m_playing;
    s.busy = m_busy;
    s.haveChannels = !m_session.channels().empty();
    s.songPresent = m_session.document().songPresent;
    s.showMode = m_session.flags().showMode;
    return s;
}

void Transport::postAll(const std::vector<EngineCode>& codes) {
    if (!m_live)
        return;
    for (EngineCode c : codes)
        (void)m_live->post(c);
}

void Transport::prepare(const TransportSteps& steps) {
    // The playback thread gets at most 40 ms to finish what it is doing.
    if (steps.waitForPlayback && m_player)
        (void)m_player->waitIdleFor(std::chrono::milliseconds(40));
    postAll(steps.engineFirst);
}

bool Transport::setOutput(bool on) {
    TransportState st = state();
    // outputsReady is computed only when switching on with live output attached. In every other
    // case the value from state() stands.
    if (on && m_live)
        st.outputsReady = m_live->publishSequence();
    const TransportSteps steps =
        transportSteps(st, on ? TransportInput::OutputOn : TransportInput::OutputOff);
    // For an ignored switch, or when there is no live output, the result is the engine's current
    // output state, or false when there is no live output.
    if (steps.ignored || !m_live)
        return m_live && m_live->engine().outputActive();
    if (!steps.message.empty())
        m_session.prompts().message(steps.message);
    BusyGuard busy(m_busy);
    prepare(steps);
    if (steps.renderAll) {
        NoProgress none;
        (void)m_renderer.rebuildAll(RebuildFor::Output, m_progress ? *m_progress : none);
        m_live->republishAll(); // the ports opened with the levels as they were before
    }
    postAll(steps.engineAfter);
    // transportSteps may decide what the box shows. Otherwise it shows the requested value.
    return steps.outputSwitch.value_or(on);
}

std::uint32_t Transport::cellOf(std::uint64_t frames) const {
    const double perCell = framesPerCell(m_session.document().resolution());
    // A quarter cell is added before truncating. With 1000 frames per cell, 750 frames gives cell
    // 1 and 749 gives cell 0.
    return static_cast<std::uint32_t>((static_cast<double>(frames) + perCell / 4) / perCell);
}

std::optional<std::uint32_t> Transport::playingCell() const {
    if (!m_playing || !m_player)
        return std::nullopt;
    const std::optional<std::uint64_t> at = m_player->songPosition();
    return at ? std::optional(cellOf(*at)) : std::nullopt;
}

void Transport::start(const PlayRequest& request) {
    // Callers reach this only after ready() has made m_player.
    m_player->play(request);
    m_playing = true;
    m_timer.start();
    Q_EMIT playingChanged(true);
}

void Transport::playPause() {
    m_loopRestart.stop(); // a transport command cancels a pending loop restart
    const TransportSteps steps = transportSteps(state(), TransportInput::PlayPause);
    if (steps.audio == AudioStep::Pause)
        return pause();
    if (steps.audio != AudioStep::Play || !ready())
        return;
    BusyGuard busy(m_busy);
    // Beat-track placing survives only while the document names a beat track.
    m_beatTrack = m_beatTrack && m_session.document().h_BeatTrackGuid != 0;
    PlayRequest r;
    r.gridCode = m_session.document().resolution();
    // A paused song resumes; a stopped one starts where the last stop left it.
    r.fromMark = m_resumeCell > 0;
    // A resume cell of 0 leaves fromMark false, so the song plays from its start.
    r.startMark = m_resumeCell;
    start(r);
}

void Transport::pause() {
    m_loopRestart.stop(); // a transport command cancels a pending loop restart
    const TransportSteps steps = transportSteps(state(), TransportInput::Pause);
    if (steps.ignored || !m_player)
        return;
    BusyGuard busy(m_busy);
    prepare(steps);
    m_player->pause();
    m_playing = false;
    // After a pause the beat-track channel is rendered and republished, so the marks placed while
    // playing show.
    rerenderBeatTrack();
    Q_EMIT playingChanged(false);
}

void Transport::stop() {
    m_loopRestart.stop(); // a transport command cancels a pending loop restart
    const TransportSteps steps = transportSteps(state(), TransportInput::Stop);
    if (steps.ignored || !m_player)
        return;
    BusyGuard busy(m_busy);
    prepare(steps);
    const std::optional<std::uint64_t> at = m_player->songPosition();
    m_player->stop();
    m_playing = false;
    m_looping = false;
    m_timer.stop();
    rerenderBeatTrack();
    // Setting 1 resumes from the stored play mark, setting 2 from the cell where the song stopped,
    // and any other value from the start.
    switch (m_session.document().OnStopAudioGoesWhere) {
    case 1:
        m_resumeCell = storedPlayMark(m_session.document());
        break;
    case 2:
        // With no position read, the previous resume cell is kept.
        m_resumeCell = at ? cellOf(*at) : m_resumeCell;
        break;
    default:
        m_resumeCell = 0;
        break;
    }
    m_lastPosition.reset();
    // The empty position clears the pane's play line.
    Q_EMIT position(std::nullopt);
    Q_EMIT playingChanged(false);
}

void Transport::playFromMark() {
    m_loopRestart.stop();
    if (transportSteps(state(), TransportInput::PlayFromMark).audio != AudioStep::PlayFromMark || !ready())
        return;
    BusyGuard busy(m_busy);
    const MyDocument& doc = m_session.document();
    PlayRequest r;
    r.fromMark = true;
    r.startMark = storedPlayMark(doc);
    r.endMark = doc.h_AudioPlayMarkTimeUnitPosLoopEnd;
    r.gridCode = doc.resolution();
    // The song loops only when the loop end lies after the start. An end at or before the start
    // plays once.
    m_looping = r.endMark > r.startMark;
    start(r);
}

void Transport::rerenderBeatTrack() {
    if (!m_beatTrack)
        return;
    if (RawChan* c = m_session.channels().findByKey(m_session.document().h_BeatTrackGuid)) {
        m_renderer.renderChannel(*c);
        if (m_live)
            m_live->republish(std::span<const GuidKey>(&c->key, 1));
    }
}

void Transport::poll() {
    if (!m_player)
        return;
    const std::optional<std::uint64_t> at = m_player->songPosition();
    // The position is emitted only when it changes.
    if (at != m_lastPosition) {
        m_lastPosition = at;
        Q_EMIT position(at);
    }
    // The loop end: stop, wait a quarter second, play from the mark again.
    if (m_looping && m_playing && at) {
        const auto end = m_player->endPosition();
        // The end is counted from the play's start position: a start at 48000 with an end of 96000
        // stops at 144000 frames.
        if (end && *at >= m_player->startPosition() + *end) {
            // stop() clears m_looping. The playFromMark the timer calls then sets it again.
            stop();
            m_loopRestart.start();
        }
    }
}

// On the playback thread: handed over to the UI thread.
void Transport::playStateChanged(bool playing) {
    QMetaObject::invokeMethod(
        this,
        [this, playing] {
            // Nothing happens when play starts, or when Stop already ended the song.
            if (playing || !m_playing)
                return;
            // The song ran to its end: the engine goes idle as at Stop, so keep-alives resume.
            m_playing = false;
            postAll({EngineCode::HaltOutput});
            m_timer.stop();
            m_lastPosition.reset();
            Q_EMIT position(std::nullopt);
            Q_EMIT playingChanged(false);
        },
        Qt::QueuedConnection);
}

void Transport::error(std::string_view text) {
    QMetaObject::invokeMethod(
        this,
        [this, message = std::string(text)] {
            // An error ends playing and the timer before the message is shown.
            m_playing = false;
            m_timer.stop();
            Q_EMIT playingChanged(false);
            m_session.prompts().message(message);
        },
        Qt::QueuedConnection);
}

} // namespace vxo
