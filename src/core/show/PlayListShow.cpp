#include "show/PlayListShow.h"

#include "support/DateTime.h"

#include <algorithm>
#include <cstdio>

namespace vxo {

namespace {

const ScheduleEvent kNoEvent{};

std::string format1(std::string_view pattern, const std::string& value) {
    std::string out(pattern);
    const auto at = out.find("%s");
    if (at != std::string::npos)
        out.replace(at, 2, value);
    return out;
}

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
    : m_s(std::move(services)), m_table(table) {
    if (!m_s.wait)
        m_s.wait = [](int) {};
    if (debugAtStart)
        setDebugOutput(true);
    const int now = secondsNow();
    m_today = weekdayNow();
    // Events already over are passed by.
    while (m_eventIndex < kEventsPerDay) {
        const ScheduleEvent& e = m_table[m_today][m_eventIndex];
        if (e.start != 0 && e.end != 0 && static_cast<int>(e.end) < now) {
            ++m_eventIndex;
            m_entryIndex = 0;
        } else {
            break;
        }
    }
    if (m_eventIndex >= kEventsPerDay || !m_table[m_today][m_eventIndex].isSet()) {
        m_mode = Mode::PlayNow;
    } else {
        m_mode = Mode::Scheduled;
        prepareEvent(m_table[m_today][m_eventIndex]);
    }
    changed();
}

PlayListShow::~PlayListShow() {
    if (m_s.remote.running())
        m_s.remote.stop();
}

int PlayListShow::weekdayNow() const { return weekday(dayNumber(m_s.clock.now())); }
int PlayListShow::secondsNow() const { return m_s.clock.now().secondsSinceMidnight(); }

const ScheduleEvent& PlayListShow::currentEvent() const {
    if (m_eventIndex < 0 || m_eventIndex >= kEventsPerDay || m_today < 0 || m_today >= kScheduleDays)
        return kNoEvent;
    return m_table[m_today][m_eventIndex];
}

void PlayListShow::changed() {
    if (onChanged)
        onChanged();
}

void PlayListShow::log(std::string_view line) {
    m_log.emplace_front(line);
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

void PlayListShow::tick() {
    if (m_inTick || m_loading || m_cancelled)
        return;
    m_inTick = true;
    const int now = secondsNow();
    // Read afresh at each use: playing the next song can move to another event.
    auto start = [this] { return static_cast<int>(currentEvent().start); };
    auto end = [this] { return static_cast<int>(currentEvent().end); };
    const bool scheduled = m_mode == Mode::Scheduled;
    if (weekdayNow() != m_today) {
        m_waiting = false;
        m_advancePosted = true;
    } else if (!m_s.remote.running()) {
        if (m_s.audio.ended()) {
            m_s.audio.clearEnded();
            m_advancePosted = true;
        }
        if ((m_eventStarted || m_playNowList) && m_waiting && m_countdown != 0) {
            if (--m_countdown == 0) {
                m_waiting = false;
                playNext();
            }
        }
        // An event without an end plays until the day is over.
        if (m_eventIndex < kEventsPerDay && !m_eventStarted && scheduled && start() != 0 && start() < now &&
            (end() == 0 || now < end())) {
            m_eventStarted = true;
            m_waiting = false;
            playNext();
        }
    } else {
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
        if (m_s.audio.ended()) {
            m_s.audio.clearEnded();
            m_advancePosted = true;
        }
        if (m_waiting && m_countdown != 0) {
            if (--m_countdown == 0 && !m_remotePlay)
                m_countdown = 1; // holds between songs until the remote says play
            if (m_countdown != 0) {
                if (m_eventIndex < kEventsPerDay && scheduled && end() != 0 && end() < now) {
                    m_waiting = false;
                    m_advancePosted = true;
                }
            } else {
                m_waiting = false;
                playNext();
            }
        }
        if (m_eventIndex < kEventsPerDay && m_remotePlay && !m_eventStarted && scheduled) {
            if (end() != 0 && end() < now) {
                m_waiting = false;
                m_advancePosted = true;
            } else if (start() != 0 && start() < now) {
                m_eventStarted = true;
                m_waiting = false;
                playNext();
            }
        }
    }
    while (m_advancePosted && !m_cancelled) {
        m_advancePosted = false;
        advance();
    }
    m_inTick = false;
    changed();
}

void PlayListShow::advance() {
    const int wd = weekdayNow();
    m_s.engine.finish();
    m_s.wait(1000);
    const int now = secondsNow();
    if (wd == m_today) {
        // A list chosen to play now goes round without end; events do not end it.
        if (m_mode == Mode::Scheduled) {
            if (m_eventIndex >= kEventsPerDay)
                return;
            const ScheduleEvent& e = currentEvent();
            const int start = static_cast<int>(e.start);
            const int end = static_cast<int>(e.end);
            if (end != 0 && now >= end) {
                log(format1(kShowHaltedAt, timeText(now)));
                m_eventStarted = false;
                m_entryIndex = 0;
                releaseSongs();
                if (++m_eventIndex >= kEventsPerDay) {
                    m_waiting = false;
                    return;
                }
                findAndPrepareEvent(now);
                return;
            }
            if (end != 0 && now < end && start != 0 && now < start)
                return;
        }
        const int count = songCount();
        if (++m_entryIndex >= count) {
            m_entryIndex = 0;
            // A play-once event stops when its list has played through.
            if (m_mode == Mode::Scheduled && m_playOnce && m_eventStarted)
                m_haltAfterList = true;
        }
        m_countdown = std::max(1, m_lastEndedDelay);
        m_waiting = true;
        return;
    }
    m_today = wd;
    m_eventIndex = 0;
    m_entryIndex = 0;
    if (m_mode == Mode::PlayNow && m_playNowList) {
        m_countdown = 1;
        m_waiting = true;
        return;
    }
    findAndPrepareEvent(now);
}

void PlayListShow::findAndPrepareEvent(int now) {
    while (m_eventIndex < kEventsPerDay) {
        const ScheduleEvent& e = currentEvent();
        if (!(e.start != 0 && e.end != 0 && static_cast<int>(e.end) < now))
            break;
        m_entryIndex = 0;
        if (++m_eventIndex >= kEventsPerDay) {
            m_eventIndex = 0;
            m_waiting = false;
            return;
        }
    }
    m_waiting = false;
    const ScheduleEvent& e = currentEvent();
    if (!e.isSet())
        return;
    prepareEvent(e);
    m_countdown = 0;
    m_entryIndex = 0;
    m_eventStarted = false;
    changed();
}

void PlayListShow::prepareEvent(const ScheduleEvent& e) {
    m_playListName = playListDisplayName(e.playList);
    setRemoteOverride(e.remoteFromStart != 0);
    m_playOnce = e.playOnce != 0;
    m_haltAfterList = false;
    m_startText = timeText(static_cast<int>(e.start));
    m_endText = timeText(static_cast<int>(e.end));
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(e.playList).filename());
}

void PlayListShow::selectPlayList(const std::string& fileName) {
    if (m_selecting || m_cancelled)
        return;
    m_selecting = true;
    m_playListName = playListDisplayName(fileName);
    m_entryIndex = 0;
    m_playNowList = true;
    loadPlayList(m_s.dataFolder / kExportFolderName / std::filesystem::path(fileName).filename());
    m_selecting = false;
    changed();
}

void PlayListShow::playNow() {
    if (m_cancelled)
        return;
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
            m_s.prompts.message(kDebugOpenError);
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
    m_cancelled = true;
    changed();
}

void PlayListShow::playNext() {
    if (m_selecting)
        return;
    if (m_haltAfterList) {
        m_haltAfterList = false;
        m_countdown = 1;
        m_entryIndex = 0;
        m_eventStarted = false;
        log(kHaltedUntilNextEvent);
        releaseSongs();
        // The next event of the day takes over as an ended event's would.
        ++m_eventIndex;
        if (m_eventIndex < kEventsPerDay)
            findAndPrepareEvent(secondsNow());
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
    playSong(*entry);
}

void PlayListShow::playSong(const PlayListEntry& entry) {
    if (m_halted)
        return;
    log(timeTextWithSeconds(secondsNow()) + " Start Playing " + entry.exportFile.string());
    m_s.engine.haltOutput();
    m_s.audio.stop();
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
    m_s.player.play(entry, context, *this);
}

void PlayListShow::loadPlayList(const std::filesystem::path& file) {
    m_loading = true;
    m_s.engine.haltOutput();
    m_s.audio.stop();
    m_s.engine.finish();
    m_s.wait(1000);
    m_rdsFolder.clear();
    m_songRows.clear();
    m_entries.clear();
    m_s.remoteState.songCount.store(0);
    if (const auto data = readPlayList(file, m_s.prompts)) {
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
    m_log.clear();
    for (auto& entry : m_entries) {
        if (m_halted || !m_s.loader.convert(entry, *this))
            break;
    }
    m_loading = false;
    changed();
}

void PlayListShow::releaseSongs() {
    m_entries.clear();
    m_songRows.clear();
    m_s.remoteState.songCount.store(0);
}

} // namespace vxo
