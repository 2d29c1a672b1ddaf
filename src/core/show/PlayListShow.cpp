#include "show/PlayListShow.h"

#include "support/DateTime.h"

#include <algorithm>
#include <cassert>
#include <cstdio>

namespace vxo {

namespace {


std::string format1(std::string_view pattern, const std::string& value) {
    std::string out(pattern);
    const auto at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

// What a play list's reader would show in boxes goes to the runner's list: nobody may be
// there to close a box.
class ListPrompts final : public UserPrompts {
public:
    explicit ListPrompts(ShowErrorReporter& list) : m_list(list) {}
    void message(std::string_view text, std::string_view = {}) override { m_list.log(text); }
    Answer askYesNo(std::string_view text, std::string_view = {}) override {
        m_list.log(text);
        return Answer::No;
    }
    void fatal(std::string_view text) override { m_list.log(text); }

private:
    ShowErrorReporter& m_list;
};

} // namespace

void applyRemoteFrame(RemoteState& state, std::uint16_t command, std::span<const std::uint8_t> payload) {
    switch (command) {
    case kRemotePlay:
        state.lastCommand.store('p');
        break;
    case kRemoteStop:
        state.lastCommand.store('q');
        break;
    case kRemoteReset:
        state.lastCommand.store('r');
        break;
    case kRemoteSelect: {
        if (payload.size() != 1)
            return;
        const int entry = static_cast<std::int8_t>(payload[0]);
        if (entry < 0 || entry > state.songCount.load())
            return;
        state.pendingSelection.store(entry);
        state.lastCommand.store('p');
        break;
    }
    default:
        break;
    }
}

bool ShowDebugFile::open(const std::filesystem::path& file, const LocalTime& now) {
    std::lock_guard lock(m_mutex);
    if (m_file)
        return true;
    // Replaced, then written in append mode: the engine appends its timing lines to it too.
    std::FILE* fresh = std::fopen(file.c_str(), "w");
    if (!fresh)
        return false;
    std::fclose(fresh);
    m_file = std::fopen(file.c_str(), "ae"); // close-on-exec: trigger programs inherit nothing
    if (!m_file)
        return false;
    std::fprintf(m_file, "\n\nOpened %2.2d/%2.2d/%2.2d\n\n", now.month, now.day, now.year % 100);
    std::fflush(m_file);
    return true;
}

void ShowDebugFile::close() {
    std::lock_guard lock(m_mutex);
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

bool ShowDebugFile::isOpen() const {
    std::lock_guard lock(m_mutex);
    return m_file != nullptr;
}

void ShowDebugFile::write(std::string_view text) {
    std::lock_guard lock(m_mutex);
    if (m_file) {
        std::fwrite(text.data(), 1, text.size(), m_file);
        std::fflush(m_file);
    }
}

PlayListShow::PlayListShow(ShowServices services, const ShowScheduleTable& table, bool debugAtStart)
    : m_s(std::move(services)), m_table(table), m_logFile(m_s.dataFolder) {
    if (debugAtStart)
        setDebugOutput(true);
    m_today = weekday(dayNumber(m_s.clock.now()));
    bool anyEvent = false;
    for (const auto& day : m_table)
        for (const auto& e : day)
            anyEvent = anyEvent || e.isSet();
    // A specific play list has no events: it waits for the user. A schedule is followed from
    // day to day whatever the day it starts on.
    m_mode = anyEvent ? Mode::Scheduled : Mode::PlayNow;
    if (anyEvent)
        followSchedule(false);
    changed();
}

PlayListShow::~PlayListShow() {
    if (m_s.remote.running())
        m_s.remote.stop();
}

int PlayListShow::secondsNow() const { return m_s.clock.now().secondsSinceMidnight(); }

void PlayListShow::changed() {
    if (onChanged)
        onChanged();
}

// The one place the phase changes. Every move the runner makes is in this table; any other
// is a fault of the runner's own.
void PlayListShow::enter(Phase next) {
    using P = Phase;
    const auto allowed = [](P from, P to) {
        if (to == P::Cancelled || to == P::Loading)
            return from != P::Cancelled && from != P::Loading; // the host's commands, from anywhere but those
        // A song that cannot start counts as one that ended at once.
        const bool songOver = to == P::BetweenSongs || to == P::ListDone || to == P::GaveUp;
        switch (from) {
        case P::Idle:
            return to == P::Starting || songOver;
        case P::Loading:
            return to == P::Idle;
        case P::Starting: // the song started, or not, or went with its list
            return to == P::VideosLoading || to == P::Playing || to == P::Starting || to == P::Idle || songOver;
        case P::VideosLoading:
            return to == P::VideosRolling || to == P::Starting || to == P::Idle || songOver;
        case P::VideosRolling:
            return to == P::Playing || to == P::Starting || to == P::Idle || songOver;
        case P::Playing: // the song ended, or another was asked for
            return to == P::Starting || to == P::Idle || songOver;
        case P::BetweenSongs:
            return to == P::Starting || to == P::Idle || songOver;
        case P::ListDone:
            return to == P::Idle;
        case P::GaveUp:
            return to == P::Idle;
        case P::Cancelled:
            return false;
        }
        return false;
    };
    if (next == m_phase)
        return;
    assert(allowed(m_phase, next));
    if (!allowed(m_phase, next))
        return;
    m_phase = next;
}

void PlayListShow::log(std::string_view line) {
    m_log.emplace_front(line);
    if (m_log.size() > kShowLogLines)
        m_log.pop_back();
    m_logFile.append(m_s.clock.now(), line);
    // Beside the engine's timing lines when the debug file is open.
    m_debug.write(std::string(line) + "\n");
    if (onLog)
        onLog(m_log.front());
    changed();
}

void PlayListShow::reportError(std::optional<std::string_view> message) {
    if (!message)
        log("Error Message Ptr Zero");
    else if (message->empty())
        log("Error Message Empty");
    else
        log(*message);
    log(format1(kShowHaltedAt, timeText(secondsNow())));
    m_halted = true;
}

int PlayListShow::loadedSongCount() const {
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.loaded; }));
}

ScheduleState PlayListShow::scheduleState() const {
    if (!m_event)
        return {};
    ScheduleState s = *m_event;
    if (m_eventStarted)
        s.what = ScheduleState::What::Plays;
    else if (s.what == ScheduleState::What::Plays && m_s.remote.running())
        s.what = ScheduleState::What::WaitsForRemote;
    return s;
}

void PlayListShow::tick() {
    if (m_inTick || m_phase == Phase::Loading || m_phase == Phase::Cancelled)
        return;
    m_inTick = true;
    m_today = weekday(dayNumber(m_s.clock.now()));
    if (m_s.remote.running()) {
        // The last command stays in force until another arrives.
        switch (m_s.remoteState.lastCommand.load()) {
        case 'p': {
            m_remotePlay = true;
            const int pending = m_s.remoteState.pendingSelection.exchange(-1);
            if (pending != -1)
                m_entryIndex = pending;
            break;
        }
        case 'q':
            m_remotePlay = false;
            break;
        case 'r':
            m_entryIndex = 0;
            m_remotePlay = false;
            break;
        default:
            break;
        }
    }
    // The song chosen on an earlier tick starts before the schedule looks at the show: it was
    // as good as playing since.
    stepSong(true);
    if (m_mode == Mode::Scheduled)
        followSchedule(true);
    else
        countDownToNextSong(); // a list played now goes round without end, midnight or not
    // The next song starts on the tick after this one's end at the earliest.
    if (m_s.audio.ended()) {
        m_s.audio.clearEnded();
        if (m_phase == Phase::Playing) {
            logSongTiming();
            songEnded(m_lastEndedDelay);
        }
    }
    m_inTick = false;
    changed();
}

// The schedule's choice for this moment is checked on every tick, so an event that cannot
// play (no list, no song that loads, a remote that never says play) never holds up the next.
void PlayListShow::followSchedule(bool mayPlay) {
    const LocalTime t = m_s.clock.now();
    const ScheduleState target = scheduleStateAt(m_table, dayNumber(t), t.secondsSinceMidnight());
    const bool sameEvent = m_event && target.what != ScheduleState::What::Nothing &&
                           target.dayNumber == m_event->dayNumber && target.event == m_event->event;
    const bool songInHand = m_phase == Phase::Playing || songStarting();
    if (!sameEvent && (m_event || songInHand)) {
        // Over (its end, or midnight before a day it does not run into): at the song's end.
        if (songInHand)
            return;
        endEvent();
    }
    if (!m_event && target.what != ScheduleState::What::Nothing)
        prepareEvent(target);
    if (!m_event)
        return;
    m_event->what = target.what;
    const bool due = target.what == ScheduleState::What::Plays || target.what == ScheduleState::What::WaitsForRemote;
    const bool remoteHolds = m_s.remote.running() && !m_remotePlay;
    if (!m_eventStarted) {
        if (!due || remoteHolds || !mayPlay)
            return;
        m_eventStarted = true;
        if (m_phase == Phase::BetweenSongs)
            enter(Phase::Idle);
        // A song started in "Play Now" mode plays on; the event's list follows it.
        if (!songInHand)
            playNext();
        return;
    }
    countDownToNextSong();
}

void PlayListShow::countDownToNextSong() {
    if ((m_phase != Phase::BetweenSongs && m_phase != Phase::ListDone) || m_countdown == 0)
        return;
    if (--m_countdown == 0 && m_s.remote.running() && !m_remotePlay)
        m_countdown = 1; // holds between songs until the remote says play
    if (m_countdown == 0) {
        if (m_phase == Phase::BetweenSongs)
            enter(Phase::Idle);
        playNext();
    }
}

void PlayListShow::songEnded(int delay) {
    // A song that ends in the schedule's mode outside an event starts nothing after it.
    if (m_entries.empty() || (m_mode == Mode::Scheduled && !m_eventStarted)) {
        enter(Phase::Idle);
        return;
    }
    bool listDone = false;
    if (++m_entryIndex >= songCount()) {
        m_entryIndex = 0;
        // A play-once event stops when its list has played through.
        listDone = m_mode == Mode::Scheduled && m_playOnce;
    }
    m_countdown = std::max(1, delay);
    enter(listDone ? Phase::ListDone : Phase::BetweenSongs);
}

void PlayListShow::logSongTiming() {
    if (const auto line = m_s.engine.songTimingLine())
        log(*line);
}

void PlayListShow::endEvent() {
    if (m_phase == Phase::Playing)
        logSongTiming();
    m_s.audio.stop();
    m_s.audio.clearEnded();
    m_s.engine.finish();
    if (m_eventStarted)
        log(format1(kShowHaltedAt, timeText(secondsNow())));
    m_event.reset();
    m_eventStarted = false;
    m_entryIndex = 0;
    m_countdown = 0;
    enter(Phase::Idle);
    releaseSongs();
    changed();
}

void PlayListShow::prepareEvent(const ScheduleState& occurrence) {
    const ScheduleEvent& e = m_table[static_cast<std::size_t>(weekday(occurrence.dayNumber))]
                                    [static_cast<std::size_t>(occurrence.event)];
    m_event = occurrence;
    m_eventStarted = false;
    m_entryIndex = 0;
    m_countdown = 0;
    m_playListName = playListDisplayName(e.playList);
    setRemoteOverride(e.remoteFromStart != 0);
    m_playOnce = e.playOnce != 0;
    m_startText = timeText(static_cast<int>(e.start));
    m_endText = timeText(static_cast<int>(e.end));
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(e.playList).filename());
    changed();
}

void PlayListShow::selectPlayList(const std::string& fileName) {
    if (m_phase == Phase::Loading || m_phase == Phase::Cancelled)
        return;
    m_playListName = playListDisplayName(fileName);
    m_entryIndex = 0;
    // The chosen list replaces the event's: the schedule prepares it again when it comes back.
    m_event.reset();
    m_eventStarted = false;
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(fileName).filename());
    changed();
}

void PlayListShow::playNow() {
    if (m_phase == Phase::Cancelled || m_phase == Phase::Loading)
        return;
    m_failedInRow = 0;
    if (m_phase == Phase::GaveUp)
        enter(Phase::Idle);
    playNext();
    changed();
}

void PlayListShow::setMode(Mode mode) {
    m_mode = mode;
    if (mode == Mode::PlayNow)
        m_eventStarted = false;
    changed();
}

void PlayListShow::setRemoteOverride(bool on) {
    if (m_remoteChanging)
        return;
    m_remoteChanging = true;
    m_remoteOverride = on;
    if (on && !m_s.remote.running()) {
        if (!m_s.remote.start()) {
            log(kRemoteThreadError);
            m_remoteOverride = false;
        }
    } else if (!on && m_s.remote.running()) {
        m_s.remote.stop();
    }
    m_remoteChanging = false;
    changed();
}

void PlayListShow::setDebugOutput(bool on) {
    const auto file = m_s.workingFolder / kShowDebugFileName;
    if (on && !m_debug.isOpen()) {
        if (!m_debug.open(file, m_s.clock.now()))
            log(kDebugOpenError);
        else if (m_s.debugOutput)
            m_s.debugOutput(true, file);
    } else if (!on) {
        closeDebug();
    }
    changed();
}

void PlayListShow::closeDebug() {
    // The engine stops writing to the file before it closes.
    if (m_debug.isOpen() && m_s.debugOutput)
        m_s.debugOutput(false, m_s.workingFolder / kShowDebugFileName);
    m_debug.close();
}

// finish() returns once the engine has closed the ports: nothing is left to wait for.
void PlayListShow::cancel() {
    if (m_phase == Phase::Loading || m_phase == Phase::Cancelled)
        return;
    if (m_phase == Phase::Playing)
        logSongTiming();
    m_s.audio.stop();
    m_s.engine.finish();
    closeDebug();
    releaseSongs();
    enter(Phase::Cancelled);
    changed();
}

void PlayListShow::playNext() {
    if (m_phase == Phase::Loading || m_phase == Phase::GaveUp)
        return;
    if (m_phase == Phase::ListDone) {
        // The event stays in hand, idle, until its end hands over to the next one.
        m_countdown = 0;
        m_entryIndex = 0;
        enter(Phase::Idle);
        log(kHaltedUntilNextEvent);
        releaseSongs();
        return;
    }
    if (m_entries.empty())
        return;
    if (m_entryIndex > songCount())
        m_entryIndex = 0;
    const PlayListEntry* entry = nullptr;
    for (const auto& e : m_entries)
        if (e.index == m_entryIndex)
            entry = &e;
    if (!entry) {
        log("PlayList Entry " + std::to_string(m_entryIndex) + " Not Found - default to First");
        entry = &m_entries.front();
    }
    // A song left out at loading is passed over for the next one that loaded.
    if (!entry->loaded) {
        const std::size_t n = m_entries.size();
        const PlayListEntry* next = nullptr;
        for (std::size_t k = 1; k <= n && !next; ++k) {
            const PlayListEntry& e = m_entries[(static_cast<std::size_t>(entry->index) + k) % n];
            if (e.loaded)
                next = &e;
        }
        if (!next)
            return;
        entry = next;
        m_entryIndex = entry->index;
    }
    beginSong(*entry);
}

void PlayListShow::stopOutput() {
    m_s.engine.haltOutput();
    m_s.audio.stop();
    m_s.audio.clearEnded();
    m_s.engine.finish();
}

namespace {

std::int64_t millisecondsOf(const LocalTime& t) {
    return (static_cast<std::int64_t>(dayNumber(t)) * 86400 + t.secondsSinceMidnight()) * 1000 + t.millisecond;
}

} // namespace

// The song's line, the outputs stopped, then a rest before it starts.
void PlayListShow::beginSong(const PlayListEntry& entry) {
    if (m_halted) {
        songFailed();
        return;
    }
    if (m_phase == Phase::Playing) // a song cut short by the next
        logSongTiming();
    log(timeTextWithSeconds(secondsNow()) + " Start Playing " + entry.exportFile.string());
    stopOutput();
    m_startingEntry = entry.index;
    waitStep(m_s.songRestMs, Phase::Starting);
    stepSong(true);
}

// The rest is over on the first tick within half a tick of its end: ticks come a little early
// or late, and one a hair early must not hold the song back a whole second. A clock set back
// ends it too.
bool PlayListShow::restOver() const {
    const std::int64_t now = millisecondsOf(m_s.clock.now());
    return now + kShowTickMs / 2 >= m_restEnds || now < m_restBegan;
}

bool PlayListShow::songStarting() const {
    return m_phase == Phase::Starting || m_phase == Phase::VideosLoading || m_phase == Phase::VideosRolling;
}

// A video step is due at its end to the millisecond; a clock set back ends it too.
bool PlayListShow::stepDue() const {
    const std::int64_t now = millisecondsOf(m_s.clock.now());
    return now >= m_restEnds || now < m_restBegan;
}

std::optional<int> PlayListShow::msToNextStep() const {
    if (!songStarting())
        return std::nullopt;
    const std::int64_t left = m_restEnds - millisecondsOf(m_s.clock.now());
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, kShowTickMs));
}

void PlayListShow::advance() {
    if (m_inTick || m_phase == Phase::Loading || m_phase == Phase::Cancelled)
        return;
    m_inTick = true;
    stepSong(false);
    m_inTick = false;
    changed();
}

void PlayListShow::waitStep(int ms, Phase next) {
    m_restBegan = millisecondsOf(m_s.clock.now());
    m_restEnds = m_restBegan + std::max(0, ms);
    enter(next);
}

// Takes the starting song's steps that are due. A tick ends the rest within half a tick; the
// host's own timer for a step and the video steps keep to the millisecond.
void PlayListShow::stepSong(bool onTick) {
    for (;;) {
        switch (m_phase) {
        case Phase::Starting:
            if (!(onTick ? restOver() : stepDue()))
                return;
            readySong();
            break;
        case Phase::VideosLoading:
            if (!stepDue())
                return;
            m_s.player.startVideos(m_cue);
            waitStep(m_cue.playDelayMs, Phase::VideosRolling);
            break;
        case Phase::VideosRolling:
            if (!stepDue())
                return;
            startAudio();
            return;
        default:
            return;
        }
    }
}

// The rest is over: the song's output and the players' messages; its audio at once, or after
// the players' videos are going.
void PlayListShow::readySong() {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [this](const PlayListEntry& e) { return e.index == m_startingEntry; });
    if (it == m_entries.end()) {
        m_startingEntry = -1;
        enter(Phase::Idle);
        return;
    }
    const PlayListEntry& entry = *it;
    m_debug.write("Playing Show Sequence " + entry.exportFile.string() + "\n\n");
    m_currentSong = entry.exportFile.string();
    m_lastEndedDelay = entry.delay;
    ++m_songsStarted;
    m_startContext = SongStartContext{};
    m_startContext.dontMuteVideo = m_dontMute;
    m_startContext.rdsFolder = m_rdsFolder;
    m_startContext.debug = &m_debug;
    const auto cue = m_s.player.prepare(entry, m_startContext, *this);
    if (!cue) {
        m_startingEntry = -1;
        songFailed();
        return;
    }
    m_cue = *cue;
    if (m_cue.videos)
        waitStep(m_cue.loadDelayMs, Phase::VideosLoading);
    else
        startAudio();
}

void PlayListShow::startAudio() {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [this](const PlayListEntry& e) { return e.index == m_startingEntry; });
    m_startingEntry = -1;
    if (it == m_entries.end()) {
        enter(Phase::Idle);
        return;
    }
    if (m_s.player.startAudio(*it, m_startContext, *this)) {
        m_failedInRow = 0;
        enter(Phase::Playing);
        return;
    }
    songFailed();
}

// The song that cannot start is passed over; a list of which none starts is left alone until
// the next event rather than tried every second all night.
void PlayListShow::songFailed() {
    if (++m_failedInRow >= loadedSongCount()) {
        log(kNoSongCanPlay);
        enter(Phase::GaveUp);
        return;
    }
    songEnded(1);
}

void PlayListShow::loadPlayList(const std::filesystem::path& file) {
    enter(Phase::Loading);
    stopOutput();
    m_startingEntry = -1;
    m_failedInRow = 0;
    m_rdsFolder.clear();
    m_songRows.clear();
    m_entries.clear();
    m_s.remoteState.songCount.store(0);
    ListPrompts listPrompts(*this);
    if (const auto data = readPlayList(file, listPrompts)) {
        m_rdsFolder = data->rdsFolder;
        for (const auto& song : data->songs) {
            m_songRows.push_back(PlayList::rowText({song.fileName, song.delay}));
            PlayListEntry entry;
            entry.index = static_cast<int>(m_entries.size());
            entry.exportFile = m_s.dataFolder / kExportFolderName / song.fileName;
            entry.delay = song.delay;
            m_entries.push_back(std::move(entry));
        }
    }
    m_s.remoteState.songCount.store(songCount());
    // A song that cannot be loaded is left out; the others still play.
    for (auto& entry : m_entries) {
        if (m_halted)
            break;
        m_s.loader.convert(entry, *this);
    }
    if (!m_entries.empty() && loadedSongCount() == 0)
        log(kNoSongCanPlay);
    enter(Phase::Idle);
    changed();
}

void PlayListShow::releaseSongs() {
    m_entries.clear();
    m_songRows.clear();
    m_s.remoteState.songCount.store(0);
}

} // namespace vxo
