#pragma once

#include "output/OutputEngine.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vxo {

inline constexpr std::string_view kOutputsNotConfigured =
    "Unable to Transmit the Sequences - Output are Not Properly Configured";

// What the transport panel knows when one of its commands arrives.
struct TransportState {
    bool playing = false;
    bool busy = false; // another transport command is still running
    bool haveChannels = false;
    bool songPresent = false;
    bool showMode = false;
    bool outputsReady = false; // universes built and validated for transmission
};

enum class TransportInput { PlayPause, Pause, Stop, PlayFromMark, OutputOn, OutputOff };

enum class AudioStep { None, Play, Pause, Stop, PlayFromMark };

// What a transport command does, in this order: wait (at most 40 ms) for the playback thread
// to finish what it is doing, post `engineFirst` to the output engine, take the audio step,
// render every channel again, post `engineAfter`; then show `message` and set the "OutPut
// Sequence" box to `outputSwitch` when given.
struct TransportSteps {
    bool ignored = true;
    bool waitForPlayback = false;
    std::vector<EngineCode> engineFirst;
    AudioStep audio = AudioStep::None;
    bool renderAll = false;
    std::vector<EngineCode> engineAfter;
    std::string_view message;
    std::optional<bool> outputSwitch;
};

TransportSteps transportSteps(const TransportState& state, TransportInput input);

class Session;
// "Status Of Lights During Pause or Stop": says what the lights do now and stores the answer
// (Yes: they stay on). Read by the output engine at the next opening of the ports. Nothing
// in show mode.
void askLightsAtStop(Session& session);

} // namespace vxo
