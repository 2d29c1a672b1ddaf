#include "show/PlayListShow.h"

#include "support/DateTime.h"

#include <algorithm>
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
    if (!m_s.wait)
        m_s.wait = [](int) {};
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
    if (m_inTick || m_loading || m_cancelled)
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
    if (m_mode == Mode::Scheduled)
        followSchedule(true);
    else
        countDownToNextSong(); // a list played now goes round without end, midnight or not
    // The next song starts on the tick after this one's end at the earliest.
    if (m_s.audio.ended()) {
        m_s.audio.clearEnded();
        if (m_songPlaying)
            songEnded(m_lastEndedDelay);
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
    if (!sameEvent && (m_event || m_songPlaying)) {
        // Over (its end, or midnight before a day it does not run into): at the song's end.
        if (m_songPlaying)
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
        m_waiting = false;
        // A song started in "Play Now" mode plays on; the event's list follows it.
        if (!m_songPlaying)
            playNext();
        return;
    }
    countDownToNextSong();
}

void PlayListShow::countDownToNextSong() {
    if (!m_waiting || m_countdown == 0)
        return;
    if (--m_countdown == 0 && m_s.remote.running() && !m_remotePlay)
        m_countdown = 1; // holds between songs until the remote says play
    if (m_countdown == 0) {
        m_waiting = false;
        playNext();
    }
}

void PlayListShow::songEnded(int delay) {
    m_songPlaying = false;
    // A song that ends in the schedule's mode outside an event starts nothing after it.
    if (m_entries.empty() || (m_mode == Mode::Scheduled && !m_eventStarted))
        return;
    if (++m_entryIndex >= songCount()) {
        m_entryIndex = 0;
        // A play-once event stops when its list has played through.
        if (m_mode == Mode::Scheduled && m_playOnce)
            m_haltAfterList = true;
    }
    m_countdown = std::max(1, delay);
    m_waiting = true;
}

void PlayListShow::endEvent() {
    m_s.audio.stop();
    m_s.audio.clearEnded();
    m_s.engine.finish();
    m_s.wait(1000);
    if (m_eventStarted)
        log(format1(kShowHaltedAt, timeText(secondsNow())));
    m_event.reset();
    m_eventStarted = false;
    m_entryIndex = 0;
    m_countdown = 0;
    m_waiting = false;
    m_haltAfterList = false;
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
    m_waiting = false;
    m_playNowList = false;
    m_playListName = playListDisplayName(e.playList);
    setRemoteOverride(e.remoteFromStart != 0);
    m_playOnce = e.playOnce != 0;
    m_haltAfterList = false;
    m_startText = timeText(static_cast<int>(e.start));
    m_endText = timeText(static_cast<int>(e.end));
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(e.playList).filename());
    changed();
}

void PlayListShow::selectPlayList(const std::string& fileName) {
    if (m_selecting || m_cancelled)
        return;
    m_selecting = true;
    m_playListName = playListDisplayName(fileName);
    m_entryIndex = 0;
    m_playNowList = true;
    // The chosen list replaces the event's: the schedule prepares it again when it comes back.
    m_event.reset();
    m_eventStarted = false;
    m_songPlaying = false;
    m_waiting = false;
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(fileName).filename());
    m_selecting = false;
    changed();
}

void PlayListShow::playNow() {
    if (m_cancelled)
        return;
    m_gaveUp = false;
    m_failedInRow = 0;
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

void PlayListShow::cancel() {
    if (m_selecting || m_cancelled)
        return;
    m_s.audio.stop();
    m_s.engine.finish();
    m_s.wait(1000);
    closeDebug();
    releaseSongs();
    m_songPlaying = false;
    m_cancelled = true;
    changed();
}

void PlayListShow::playNext() {
    if (m_selecting || m_gaveUp)
        return;
    if (m_haltAfterList) {
        // The event stays in hand, idle, until its end hands over to the next one.
        m_haltAfterList = false;
        m_countdown = 0;
        m_waiting = false;
        m_entryIndex = 0;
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
    if (playSong(*entry)) {
        m_songPlaying = true;
        m_failedInRow = 0;
        return;
    }
    // The song that cannot start is passed over; a list of which none starts is left alone
    // until the next event rather than tried every second all night.
    if (++m_failedInRow >= loadedSongCount()) {
        log(kNoSongCanPlay);
        m_gaveUp = true;
        m_waiting = false;
        return;
    }
    m_songPlaying = true;
    songEnded(1);
}

bool PlayListShow::playSong(const PlayListEntry& entry) {
    if (m_halted)
        return false;
    log(timeTextWithSeconds(secondsNow()) + " Start Playing " + entry.exportFile.string());
    m_s.engine.haltOutput();
    m_s.audio.stop();
    m_s.audio.clearEnded();
    m_s.engine.finish();
    m_s.wait(1000);
    m_debug.write("Playing Show Sequence " + entry.exportFile.string() + "\n\n");
    m_currentSong = entry.exportFile.string();
    m_lastEndedDelay = entry.delay;
    ++m_songsStarted;
    SongStartContext context;
    context.dontMuteVideo = m_dontMute;
    context.rdsFolder = m_rdsFolder;
    context.debug = &m_debug;
    return m_s.player.play(entry, context, *this);
}

void PlayListShow::loadPlayList(const std::filesystem::path& file) {
    m_loading = true;
    m_s.engine.haltOutput();
    m_s.audio.stop();
    m_s.audio.clearEnded();
    m_s.engine.finish();
    m_s.wait(1000);
    m_songPlaying = false;
    m_gaveUp = false;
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
    m_loading = false;
    changed();
}

void PlayListShow::releaseSongs() {
    m_entries.clear();
    m_songRows.clear();
    m_s.remoteState.songCount.store(0);
}

} // namespace vxo
