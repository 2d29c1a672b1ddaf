#include "desk/ShowRun.h"

#include "support/DateTime.h"

namespace vxo {

int runShow(const ShowRunRequest& request, ShowServices services, ProcessFlags& flags,
            const std::function<void(int ms)>& wait, const std::atomic<bool>& stop,
            const std::function<void(const std::string&)>& logLine) {
    const int today = weekday(dayNumber(services.clock.now()));
    const ShowStartKind kind = request.playList ? ShowStartKind::PlayList : ShowStartKind::Schedule;
    const auto start = prepareShowStart(kind, false, false, services.dataFolder, today, services.prompts, flags);
    if (!start)
        return 1;
    ShowAudio& audio = services.audio;
    const RemoteState& remote = services.remoteState;
    PlayListShow show(std::move(services), start->table, request.debug);
    show.onLog = logLine;
    if (request.remote)
        show.setRemoteOverride(true);
    if (request.playList) {
        show.setMode(PlayListShow::Mode::PlayNow);
        show.selectPlayList(*request.playList);
        if (show.loadedSongCount() == 0) {
            show.cancel();
            return 1;
        }
        // Under remote control the list starts with the remote's first play command.
        if (!request.remote)
            show.playNow();
    }
    bool started = !request.playList || !request.remote;
    int rc = 0;
    int sinceTick = 0; // milliseconds waited since the last tick
    while (!stop.load()) {
        if (!started && remote.lastCommand.load() == 'p') {
            started = true;
            show.playNow();
        }
        // A list played now of which no song can start has nothing more to do.
        if (show.halted() || (request.playList && show.gaveUp())) {
            rc = 1;
            break;
        }
        // Songs passed over at loading are not played, so a pass of the list is its loaded songs.
        const int wanted = request.loops * show.loadedSongCount();
        // The last song of the last loop has ended once the runner waits for a song after it.
        if (request.playList && request.loops > 0 && wanted > 0 && show.songsStarted() >= wanted &&
            (show.waitingForNextSong() || audio.ended()))
            break;
        const int toTick = kShowTickMs - sinceTick;
        if (const auto step = show.msToNextStep(); step && *step < toTick) {
            wait(*step);
            sinceTick += *step;
            show.advance();
            continue;
        }
        wait(toTick);
        sinceTick = 0;
        show.tick();
    }
    show.cancel();
    return rc;
}

} // namespace vxo
