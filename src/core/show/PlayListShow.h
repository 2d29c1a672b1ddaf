#pragma once

#include "show/PlayList.h"
#include "show/ScheduleSimulator.h"
#include "show/ShowLog.h"
#include "show/ShowSchedule.h"
#include "show/ShowServices.h"
#include "support/Clock.h"
#include "support/UserPrompts.h"

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vxo {

inline constexpr std::string_view kShowHaltedAt = "Show Halted at %s";
inline constexpr std::string_view kHaltedUntilNextEvent = "PlayList Once - Halted Until Next Event";
inline constexpr std::string_view kRemoteThreadError = "Unable to Allocate Remote Show Thread";
inline constexpr std::string_view kDebugOpenError = "Failed to Open Debug File";
inline constexpr std::string_view kShowDebugFileName = "DebugOutPutDataStreamShow.txt";
inline constexpr std::string_view kNoSongCanPlay = "No Song of the List can Play - Waiting for the Next Event";
// Lines the window keeps; the dated log file in the data folder keeps them all.
inline constexpr std::size_t kShowLogLines = 2000;

// The outputs rest this long, stopped, before each song.
inline constexpr int kSongRestMs = 1000;
// The host's tick, for the runner's rests.
inline constexpr int kShowTickMs = 1000;

// The debug output file the runner opens and the engine also writes its timing lines to.
class ShowDebugFile {
public:
    ~ShowDebugFile() { close(); }
    bool open(const std::filesystem::path& file, const LocalTime& now);
    void close();
    bool isOpen() const;
    void write(std::string_view text);

private:
    mutable std::mutex m_mutex; // held for each write, so closing waits for a writer
    std::FILE* m_file = nullptr;
};

// Everything the runner works with, built by whoever hosts it (the window or vxo-cli).
struct ShowServices {
    const Clock& clock;
    UserPrompts& prompts;
    ShowEngine& engine;
    ShowAudio& audio;
    SongLoader& loader;
    SongPlayer& player;
    RemoteReceiverControl& remote;
    RemoteState& remoteState;
    std::filesystem::path dataFolder;    // holds ExportIFiles
    std::filesystem::path workingFolder; // debug output file
    // How long the outputs rest, stopped, before a song starts; 0 starts it at once. The runner
    // never waits for it: its tick starts the song once the rest is over.
    int songRestMs = kSongRestMs;
    // The debug output file was opened (true) or is about to close (false): the engine's
    // timing lines go to it meanwhile.
    std::function<void(bool open, const std::filesystem::path& file)> debugOutput;
};

// The show runner: plays a play list now, or the weekly schedule's events day by day, on a
// one-second tick the host calls. Everything runs on the host's thread and nothing in it
// sleeps: a rest is a phase with an end that a later tick sees; other threads only touch the
// remote words and the audio's ended flag. An unattended show never stops for one
// bad song nor asks anything: problems go to its list (and the dated log file), the song is
// passed over, and the schedule goes on.
class PlayListShow final : public ShowErrorReporter {
public:
    enum class Mode { PlayNow = 0, Scheduled = 1 };

    // What the runner is doing with the list in hand. Only enter() changes it, and the moves it
    // allows are listed there.
    enum class Phase {
        Idle,         // nothing playing nor counting down: no list, or one not started, or halted
        Loading,      // reading a play list and loading its songs
        Starting,     // the outputs stopped for a song, which starts once the rest is over
        VideosLoading, // the song's output runs; the players load their videos for the load delay
        VideosRolling, // the players started their videos; the audio follows after the play delay
        Playing,      // a song's audio runs
        BetweenSongs, // a song ended: its delay counts down to the next
        ListDone,     // a play-once event's last song ended: its delay counts down to the halt
        GaveUp,       // no song of the list starts: nothing until another list or "Play Now"
        Cancelled,    // the host closes the show: nothing more happens
    };

    // Creation: table is the runner's packed schedule (all unset for a specific play list,
    // which starts in "Play Now" mode; any event keeps the schedule's mode).
    PlayListShow(ShowServices services, const ShowScheduleTable& table, bool debugAtStart);
    ~PlayListShow() override;

    // The 1000 ms timer.
    void tick();
    // The steps of a starting song are timed to the millisecond, not to the tick: while one is
    // pending, msToNextStep says when, and the host calls advance() then (or a tick does).
    std::optional<int> msToNextStep() const;
    void advance();
    // "SelectPlayList" after the picker chose fileName.
    void selectPlayList(const std::string& fileName);
    // The "Play Now" button.
    void playNow();
    void setMode(Mode mode);
    // "Remote Control OverRide - Based on UDP Commands".
    void setRemoteOverride(bool on);
    // "Write Debug File of OutPut".
    void setDebugOutput(bool on);
    void setDontMuteVideo(bool on) { m_dontMute = on; }
    // "Cancel": stops the song and the engine; the host closes the window afterwards.
    void cancel();

    // ShowErrorReporter
    void reportError(std::optional<std::string_view> message) override;
    void log(std::string_view line) override;
    bool halted() const override { return m_halted; }

    Phase phase() const { return m_phase; }

    // What the window shows.
    Mode mode() const { return m_mode; }
    const std::deque<std::string>& logLines() const { return m_log; } // newest first, the last kShowLogLines
    const std::vector<std::string>& songRows() const { return m_songRows; }
    const std::string& playListName() const { return m_playListName; }
    const std::string& showStarts() const { return m_startText; }
    const std::string& showEnds() const { return m_endText; }
    const std::string& currentSong() const { return m_currentSong; }
    const std::string& rdsFolder() const { return m_rdsFolder; }
    bool remoteOverride() const { return m_remoteOverride; }
    bool debugOutput() const { return m_debug.isOpen(); }
    bool dontMuteVideo() const { return m_dontMute; }
    ShowDebugFile& debugFile() { return m_debug; }
    const std::vector<PlayListEntry>& entries() const { return m_entries; }

    // State, for the host and for tests.
    int today() const { return m_today; }
    // The slot of the event in hand in its day's packed events; kEventsPerDay when none.
    int eventIndex() const { return m_event ? m_event->event : kEventsPerDay; }
    // What the runner is doing with the schedule, in the simulator's terms.
    ScheduleState scheduleState() const;
    bool eventStarted() const { return m_eventStarted; }
    int entryIndex() const { return m_entryIndex; }
    int songCount() const { return static_cast<int>(m_entries.size()); }
    int loadedSongCount() const;
    // Every song of the list failed to start in a row: nothing more is tried until the next event.
    bool gaveUp() const { return m_phase == Phase::GaveUp; }
    int countdown() const { return m_countdown; }
    bool waitingForNextSong() const { return m_phase == Phase::BetweenSongs || m_phase == Phase::ListDone; }
    bool cancelled() const { return m_phase == Phase::Cancelled; }
    // Songs started since creation (how often the list has come round is this over the count).
    int songsStarted() const { return m_songsStarted; }

    // Called on every change the window should redraw.
    std::function<void()> onChanged;
    // Called with each new line of the list (vxo-cli prints them).
    std::function<void(const std::string&)> onLog;

private:
    int secondsNow() const;
    void followSchedule(bool mayPlay);
    void countDownToNextSong();
    void songEnded(int delay);
    // The song's timing line ({"cellsSent":…}) in the list, when the engine timed it.
    void logSongTiming();
    void endEvent();
    void prepareEvent(const ScheduleState& occurrence);
    void playNext();
    void beginSong(const PlayListEntry& entry);
    bool restOver() const;
    bool stepDue() const;
    void stepSong(bool onTick);
    void readySong();
    void waitStep(int ms, Phase next);
    void startAudio();
    bool songStarting() const;
    void songFailed();
    void stopOutput();
    void enter(Phase next);
    void loadPlayList(const std::filesystem::path& file);
    void releaseSongs();
    void closeDebug();
    void changed();

    ShowServices m_s;
    ShowScheduleTable m_table{};
    ShowLogFile m_logFile;
    int m_today = 0;
    std::optional<ScheduleState> m_event; // the event whose list is loaded
    bool m_eventStarted = false;
    Phase m_phase = Phase::Idle;
    int m_failedInRow = 0;
    int m_entryIndex = 0;
    int m_countdown = 0;              // seconds left, BetweenSongs and ListDone
    int m_startingEntry = -1;         // the entry's index, while its song starts
    std::int64_t m_restBegan = 0;     // milliseconds of the clock, Starting and the video steps
    std::int64_t m_restEnds = 0;
    SongCue m_cue;                    // VideosLoading, VideosRolling
    SongStartContext m_startContext;
    bool m_halted = false;
    bool m_playOnce = false;
    bool m_remoteOverride = false;
    bool m_remoteChanging = false;
    bool m_dontMute = false;
    bool m_inTick = false;
    bool m_remotePlay = false;
    int m_songsStarted = 0;
    int m_lastEndedDelay = 1;
    Mode m_mode = Mode::Scheduled;
    std::string m_rdsFolder;
    std::string m_playListName;
    std::string m_currentSong;
    std::string m_startText;
    std::string m_endText;
    std::vector<std::string> m_songRows;
    std::deque<std::string> m_log;
    std::vector<PlayListEntry> m_entries;
    ShowDebugFile m_debug;
};

} // namespace vxo
