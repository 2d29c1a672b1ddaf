/*
 * Turns a transport command and a snapshot of the panel's state into a list of steps for the
 * caller to carry out, without acting on the engine or audio itself. Every refusal returns a
 * default TransportSteps whose ignored flag is still true, so the caller can tell an accepted
 * command from a dropped one. Show mode refuses every command before any other check.
 * askLightsAtStop is separate: it asks the user and writes the answer into the document.
 */
#include "desk/TransportRules.h"

#include "session/Session.h"

#include <string>

namespace vxo {

namespace {

// Shared by PlayPause while playing and by Pause. It waits for playback, stops the engine's
// timing, then pauses the audio.
TransportSteps pauseSteps() {
    TransportSteps s;
    s.ignored = false;
    s.waitForPlayback = true;
    s.engineFirst = {EngineCode::PauseTiming};
    s.audio = AudioStep::Pause;
    return s;
}

} // namespace

TransportSteps transportSteps(const TransportState& st, TransportInput input) {
    TransportSteps s;
    if (st.showMode)
        return s; // a show owns the engine and the song
    switch (input) {
    case TransportInput::PlayPause:
        // PlayPause toggles: while playing it pauses, and otherwise it starts playback only when a
        // song is loaded.
        if (st.busy || !st.haveChannels)
            return s;
        if (st.playing)
            return pauseSteps();
        if (!st.songPresent)
            return s;
        s.ignored = false;
        s.audio = AudioStep::Play;
        return s;
    case TransportInput::Pause:
        if (!st.playing || st.busy)
            return s;
        return pauseSteps();
    case TransportInput::Stop:
        if (st.busy || !st.haveChannels)
            return s;
        s.ignored = false;
        s.waitForPlayback = true;
        s.engineFirst = {EngineCode::HaltOutput};
        s.audio = AudioStep::Stop;
        return s;
    case TransportInput::PlayFromMark:
        if (st.busy || st.playing || !st.haveChannels || !st.songPresent)
            return s;
        s.ignored = false;
        s.audio = AudioStep::PlayFromMark;
        return s;
    case TransportInput::OutputOn:
        s.ignored = false;
        // Output On is accepted even when the outputs are not ready, so the caller still shows the
        // message and clears the box instead of ignoring the click.
        if (!st.outputsReady) {
            s.message = kOutputsNotConfigured;
            s.outputSwitch = false;
            return s;
        }
        // The ports open while the levels are rendered again; transmission starts after.
        s.engineFirst = {EngineCode::InitialiseOutputs};
        s.renderAll = true;
        s.engineAfter = {EngineCode::ResumeOutput};
        s.outputSwitch = true;
        return s;
    case TransportInput::OutputOff:
        s.ignored = false;
        // While playing, Output Off changes nothing but the box. Only when stopped does it post
        // Finish to the engine and clear the box.
        if (st.playing) {
            s.outputSwitch = true; // the lights stay with the song until it stops
            return s;
        }
        s.engineFirst = {EngineCode::Finish};
        s.outputSwitch = false;
        return s;
    }
    return s;
}

void askLightsAtStop(Session& session) {
    if (session.flags().showMode)
        return;
    MyDocument& doc = session.document();
    const std::string text =
        std::string("Currently the Lights Stay ") + (doc.LightStatusOnForStopOrPause ? "ON" : "OFF") +
        " when Paused or Stop\r\n\r\nYES to Keep Lights ON\r\n\r\nNO to make all Lights OFF";
    // The answer is stored as 1 or 0. The document is marked modified only when the answer differs
    // from the stored value, so repeating the current setting leaves it unmodified.
    const std::uint16_t on = session.prompts().askYesNo(text) == Answer::Yes ? 1 : 0;
    if (on != doc.LightStatusOnForStopOrPause) {
        doc.LightStatusOnForStopOrPause = on;
        session.flags().modified = true;
    }
}

} // namespace vxo
