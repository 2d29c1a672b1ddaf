/*
 * Adapts the output engine and the audio player to the show runner's interfaces. Engine commands
 * post a code and count only an acknowledged zero as success. An audio start waits until the
 * player is idle before reading its state. The song player turns a play-list entry and its cache
 * file into a published snapshot with opened ports, RDS text and video cues. A song goes through
 * prepare, then startVideos, then startAudio; a failure in prepare or startAudio skips the song
 * with a logged reason.
 */
#include "desk/ShowAdapters.h"

#include "audio/PcmFile.h"
#include "show/PlayListShow.h"
#include "show/ShowNetwork.h"
#include "show/SongCache.h"
#include "show/Triggers.h"
#include "support/DateTime.h"
#include "support/Files.h"

namespace vxo {

bool EngineShowEngine::command(EngineCode code) {
    // No reply within m_wait and a nonzero reply both count as failure; only a reply of 0 returns
    // true.
    const auto r = m_engine.postAndWait(code, m_wait);
    return r && *r == 0;
}

bool EngineShowEngine::haltOutput() { return command(EngineCode::HaltOutput); }
bool EngineShowEngine::finish() { return command(EngineCode::Finish); }
bool EngineShowEngine::initialiseOutputs() { return command(EngineCode::InitialiseOutputs); }
bool EngineShowEngine::resumeOutput() { return command(EngineCode::ResumeOutput); }

std::optional<std::string> EngineShowEngine::songTimingLine() const {
    const TimingStats stats = m_engine.telemetry().stats();
    // With zero cells sent there is nothing to report, so no line is given.
    if (stats.cellsSent == 0)
        return std::nullopt;
    return stats.json();
}

void PlayerShowAudio::stop() {
    m_player.stop();
    // stop only asks the player to stop; waitIdle blocks until the player has acted on it.
    m_player.waitIdle();
}

bool PlayerShowAudio::start(const std::filesystem::path& file, std::uint16_t gridCode) {
    // Speed 100 is set before every start, so a speed set earlier is not carried into a show song.
    m_player.setSpeed(100);
    PlayRequest r;
    r.gridCode = gridCode;
    r.file = file;
    m_player.play(r);
    m_player.waitIdle();
    // The state is read after the player is idle, so a file that failed to play reads as not
    // Playing.
    return m_player.state() == AudioPlayer::Playing;
}

std::optional<SongCue> EngineSongPlayer::prepare(const PlayListEntry& entry, const SongStartContext& context,
                                                 ShowErrorReporter& reporter) {
    // A halted show prepares nothing further.
    if (reporter.halted())
        return std::nullopt;
    // The audio file is tried first, so an unreadable song is skipped before its cache is read or
    // the engine is touched.
    if (!PcmReader::open(entry.audioFile)) {
        reporter.log(std::string(kAudioOpenError) + " " + entry.audioFile.string() + " - Song Skipped");
        return std::nullopt;
    }
    // The don't-mute flag is set before the snapshot is published, so triggers fired for this song
    // use it.
    m_p.triggers.setDontMute(context.dontMuteVideo);
    auto levels = readSongCache(songCacheFile(m_p.cacheFolder, entry.index), entry);
    if (!levels) {
        reporter.log(levels.error() + " - Song Skipped");
        return std::nullopt;
    }
    auto snapshot = buildSongSnapshot(entry, std::move(*levels));
    if (!snapshot) {
        reporter.log(snapshot.error() + " - Song Skipped");
        return std::nullopt;
    }
    OutputEngine& engine = m_p.engine.engine();
    // The running flag and timing are set ahead of the snapshot they apply to; with no timing
    // function the timing is null.
    engine.setShowRunning(true);
    engine.setTiming(m_p.timing ? m_p.timing(**snapshot) : nullptr);
    engine.publish(*snapshot);
    // A port that does not open (an adapter unplugged for a moment) is tried again at the next
    // song; this one plays on the outputs that did open.
    if (!m_p.engine.initialiseOutputs())
        reporter.log(std::string(kComportsFailed) + " - Tried Again at the Next Song");
    // Output resumes even after a port failure, on the ports that did open.
    m_p.engine.resumeOutput();

    // RDS text of three characters or fewer, or an RDS folder name shorter than three, writes no
    // file; otherwise open, write and commit run in order, and the first failing step logs the
    // target.
    if (entry.rdsText.size() > 3 && context.rdsFolder.size() >= 3) {
        AtomicFile rds(std::filesystem::path(context.rdsFolder) / "RDS.txt");
        if (!(rds.open() && rds.write(entry.rdsText) && rds.commit()))
            reporter.log("Unable to Write " + rds.target().string());
    }
    SongCue cue;
    // The time of day in seconds is taken once and shared by the videos' cue and their later go
    // message.
    cue.timeOfDay = static_cast<std::uint32_t>(m_p.clock.now().secondsSinceMidnight());
    cue.videos = sendSongCue(entry.videos, context.dontMuteVideo, cue.timeOfDay, m_p.players, m_p.log);
    cue.loadDelayMs = entry.loadDelayMs;
    cue.playDelayMs = entry.playDelayMs;
    return cue;
}

void EngineSongPlayer::startVideos(const SongCue& cue) { sendVideosGo(cue.timeOfDay, m_p.players); }

bool EngineSongPlayer::startAudio(const PlayListEntry& entry, const SongStartContext& context,
                                  ShowErrorReporter& reporter) {
    if (!m_p.audio.start(entry.audioFile, entry.resolutionCode)) {
        reporter.log(std::string(kAudioOpenError) + " " + entry.audioFile.string() + " - Song Skipped");
        // The snapshot is already published and output resumed, so a failed audio start halts
        // output before the song is skipped.
        m_p.engine.haltOutput();
        return false;
    }
    // With a debug file, each started song adds one line with its file, resolution and number of
    // time cells.
    if (context.debug)
        context.debug->write(timeText(m_p.clock.now().secondsSinceMidnight()) + " Playing Show Audio " +
                             entry.audioFile.string() + " - Resolution " + std::to_string(entry.resolutionCode) +
                             " - Number Tics " + std::to_string(entry.timeCells) + "\n\n");
    return true;
}

} // namespace vxo
