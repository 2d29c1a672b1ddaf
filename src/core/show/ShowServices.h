#pragma once

#include "show/PlayListEntry.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vxo {

// Where the runner hears of problems met while loading or playing a song. A song that cannot
// be loaded or played is logged and passed over; reportError, which halts the show for good,
// is kept for what leaves nothing sound to play.
class ShowErrorReporter {
public:
    virtual ~ShowErrorReporter() = default;
    // nullopt stands for a message that was never given.
    virtual void reportError(std::optional<std::string_view> message) = 0;
    // A line in the runner's list.
    virtual void log(std::string_view line) = 0;
    virtual bool halted() const = 0;
};

// The output engine's commands the show uses; each returns once acknowledged (false when not).
class ShowEngine {
public:
    virtual ~ShowEngine() = default;
    virtual bool haltOutput() = 0;
    virtual bool finish() = 0;
    // How the cells of the song playing (or last played) went out, as one line for the list;
    // none when nothing was timed.
    virtual std::optional<std::string> songTimingLine() const { return std::nullopt; }
};

// The audio player as the show sees it. ended() is set by the player's thread when the song's
// audio has finished.
class ShowAudio {
public:
    virtual ~ShowAudio() = default;
    virtual void stop() = 0;
    virtual bool ended() const = 0;
    virtual void clearEnded() = 0;
};

// Reads a compiled song into its entry and cache; false when the song was left out (logged).
class SongLoader {
public:
    virtual ~SongLoader() = default;
    virtual bool convert(PlayListEntry& entry, ShowErrorReporter& reporter) = 0;
};

class ShowDebugFile;

// What the runner hands a song as it starts: its check boxes and the list's RDS folder.
struct SongStartContext {
    bool dontMuteVideo = false;
    std::string rdsFolder;
    ShowDebugFile* debug = nullptr; // open or not
};

// What the players were told as a song readied: with videos, the runner waits the load delay,
// has the players start them, waits the play delay, and only then starts the audio.
struct SongCue {
    bool videos = false;
    std::uint32_t timeOfDay = 0; // the players' start number, the same in every message of the song
    int loadDelayMs = 0;
    int playDelayMs = 0;
};

// Starts a loaded song in steps the runner times, so nothing waits on its thread: prepare fills
// the engine and tells the players, startVideos sets their videos going, startAudio starts the
// audio, which drives the output. A step that fails has logged why, and the show passes on to
// the next song.
class SongPlayer {
public:
    virtual ~SongPlayer() = default;
    virtual std::optional<SongCue> prepare(const PlayListEntry& entry, const SongStartContext& context,
                                           ShowErrorReporter& reporter) = 0;
    virtual void startVideos(const SongCue& cue) = 0;
    virtual bool startAudio(const PlayListEntry& entry, const SongStartContext& context,
                            ShowErrorReporter& reporter) = 0;
};

// The remote commands as the receiver thread leaves them for the runner: single words,
// the pending selection written before the command.
struct RemoteState {
    std::atomic<char> lastCommand{0}; // 0 none, 'p', 'q', 'r'
    std::atomic<int> pendingSelection{-1};
    std::atomic<int> songCount{0};
};

inline constexpr std::uint16_t kRemotePlay = 112;
inline constexpr std::uint16_t kRemoteStop = 113;
inline constexpr std::uint16_t kRemoteReset = 114;
inline constexpr std::uint16_t kRemoteSelect = 115;

// What a good remote frame does to the remote words; other codes change nothing.
void applyRemoteFrame(RemoteState& state, std::uint16_t command, std::span<const std::uint8_t> payload);

// Starts and stops the remote-control receiver thread.
class RemoteReceiverControl {
public:
    virtual ~RemoteReceiverControl() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
};

} // namespace vxo
