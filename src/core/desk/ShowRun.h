#pragma once

#include "show/PlayListShow.h"
#include "show/ShowStart.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>

namespace vxo {

// A show without a window: the weekly schedule, or one play list played now.
struct ShowRunRequest {
    std::optional<std::string> playList; // file name in ExportIFiles; none = the schedule
    int loops = 0;                       // with a play list: stop after it has played this often
    bool remote = false;                 // remote control from the start
    bool debug = false;
};

// Runs the show runner on its one-second tick, and a starting song's steps at their moments in
// between, until stop is set, the list has played the asked number of times, or an error halted
// a show that will then never play again. wait(ms) returns after ms milliseconds (or at once
// when stop is set). 0 when it ended as asked, 1 after a refusal or a halt.
int runShow(const ShowRunRequest& request, ShowServices services, ProcessFlags& flags,
            const std::function<void(int ms)>& wait, const std::atomic<bool>& stop,
            const std::function<void(const std::string&)>& logLine);

} // namespace vxo
