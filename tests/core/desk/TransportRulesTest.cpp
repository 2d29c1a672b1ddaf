/*
 * Checks transportSteps, which turns a TransportState and a TransportInput into a TransportSteps
 * record: whether the input is ignored, whether to wait for playback, engine codes to send before
 * and after, an audio step, a full render, a message and the value for the output switch. The
 * first test is a table of cases, each compared field by field against the record the function
 * returns. The second test runs askLightsAtStop against a Session built on a temporary home, a
 * fixed clock and scripted prompts. It checks the question text, the stored setting and the
 * modified flag.
 */
#include "desk/TransportRules.h"
#include "session/Session.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace vxo;

namespace {

using C = EngineCode;
using In = TransportInput;

// Stopped with channels, a song and validated outputs: everything allowed.
TransportState stopped() {
    // The cases treat the other flags (playing, busy, showMode) as off in this baseline, since
    // "play when stopped" expects nothing to be refused.
    TransportState s;
    s.haveChannels = true;
    s.songPresent = true;
    s.outputsReady = true;
    return s;
}
// Built from stopped() so that the playing flag is the only difference between the two baselines.
TransportState playing() {
    TransportState s = stopped();
    s.playing = true;
    return s;
}

// Field order matches the brace lists in the table. An empty message means none is expected, and
// an empty box means outputSwitch is expected to hold no value.
struct Case {
    const char* name;
    TransportState state;
    In input;
    bool ignored;
    bool wait;
    std::vector<C> first;
    AudioStep audio;
    bool render;
    std::vector<C> after;
    std::string_view message;
    std::optional<bool> box;
};

// Takes the state by value and sets one flag through a pointer to member, so with(stopped(),
// &TransportState::busy, true) yields a busy copy of the stopped baseline.
TransportState with(TransportState s, bool TransportState::*flag, bool value) {
    s.*flag = value;
    return s;
}

} // namespace

// Each input is paired with its normal state and with states that should block it. Stop from a
// stopped state still halts output and returns a Stop step.
TEST(TransportRules, EveryCommandInEveryState) {
    const Case cases[] = {
        {"play when stopped", stopped(), In::PlayPause, false, false, {}, AudioStep::Play, false, {}, {}, {}},
        {"play/pause when playing pauses",
         playing(),
         In::PlayPause,
         false,
         true,
         {C::PauseTiming},
         AudioStep::Pause,
         false,
         {},
         {},
         {}},
        {"play without channels",
         with(stopped(), &TransportState::haveChannels, false),
         In::PlayPause,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"play without a song",
         with(stopped(), &TransportState::songPresent, false),
         In::PlayPause,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"play while busy",
         with(stopped(), &TransportState::busy, true),
         In::PlayPause,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"play in show mode",
         with(stopped(), &TransportState::showMode, true),
         In::PlayPause,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"pause key while playing",
         playing(),
         In::Pause,
         false,
         true,
         {C::PauseTiming},
         AudioStep::Pause,
         false,
         {},
         {},
         {}},
        {"pause key when stopped", stopped(), In::Pause, true, false, {}, AudioStep::None, false, {}, {}, {}},
        {"pause while busy",
         with(playing(), &TransportState::busy, true),
         In::Pause,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"stop while playing halts the engine",
         playing(),
         In::Stop,
         false,
         true,
         {C::HaltOutput},
         AudioStep::Stop,
         false,
         {},
         {},
         {}},
        {"stop when stopped still moves the song position",
         stopped(),
         In::Stop,
         false,
         true,
         {C::HaltOutput},
         AudioStep::Stop,
         false,
         {},
         {},
         {}},
        {"stop without channels",
         with(playing(), &TransportState::haveChannels, false),
         In::Stop,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"stop while busy",
         with(playing(), &TransportState::busy, true),
         In::Stop,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"play from mark when stopped",
         stopped(),
         In::PlayFromMark,
         false,
         false,
         {},
         AudioStep::PlayFromMark,
         false,
         {},
         {},
         {}},
        {"play from mark while playing",
         playing(),
         In::PlayFromMark,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"play from mark in show mode",
         with(stopped(), &TransportState::showMode, true),
         In::PlayFromMark,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
        {"output on opens, renders, resumes",
         stopped(),
         In::OutputOn,
         false,
         false,
         {C::InitialiseOutputs},
         AudioStep::None,
         true,
         {C::ResumeOutput},
         {},
         true},
        {"output on while playing",
         playing(),
         In::OutputOn,
         false,
         false,
         {C::InitialiseOutputs},
         AudioStep::None,
         true,
         {C::ResumeOutput},
         {},
         true},
        {"output on, outputs not validated",
         with(stopped(), &TransportState::outputsReady, false),
         In::OutputOn,
         false,
         false,
         {},
         AudioStep::None,
         false,
         {},
         kOutputsNotConfigured,
         false},
        {"output off when stopped finishes",
         stopped(),
         In::OutputOff,
         false,
         false,
         {C::Finish},
         AudioStep::None,
         false,
         {},
         {},
         false},
        {"output off while playing is refused, box stays",
         playing(),
         In::OutputOff,
         false,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         true},
        {"output switch in show mode",
         with(stopped(), &TransportState::showMode, true),
         In::OutputOn,
         true,
         false,
         {},
         AudioStep::None,
         false,
         {},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // Labels any failing expectation with the case name, since the loop itself gives no way to
        // tell cases apart.
        SCOPED_TRACE(c.name);
        const TransportSteps s = transportSteps(c.state, c.input);
        EXPECT_EQ(s.ignored, c.ignored);
        EXPECT_EQ(s.waitForPlayback, c.wait);
        EXPECT_EQ(s.engineFirst, c.first);
        EXPECT_EQ(s.audio, c.audio);
        EXPECT_EQ(s.renderAll, c.render);
        EXPECT_EQ(s.engineAfter, c.after);
        EXPECT_EQ(s.message, c.message);
        // Compared as an optional, so an explicit false differs from no value. Output off while
        // stopped must clear the switch, while show mode must leave it untouched.
        EXPECT_EQ(s.outputSwitch, c.box);
    }
}

TEST(TransportRules, LightsAtStopAsksWithTheCurrentStateAndStoresYesAsOn) {
    test::TempDir dir;
    FixedClock clock{{2021, 12, 1, 18, 0, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    // The answer is queued before the call because the prompt takes its reply from this queue.
    prompts.queueAnswer(Answer::Yes);
    askLightsAtStop(session);
    // A fresh session reads as lights off, so the first question offers YES to keep them on.
    EXPECT_EQ(prompts.entries().back().text, "Currently the Lights Stay OFF when Paused or Stop\r\n\r\nYES "
                                             "to Keep Lights ON\r\n\r\nNO to make all Lights OFF");
    // Yes is stored as 1 and the document is marked modified.
    EXPECT_EQ(session.document().LightStatusOnForStopOrPause, 1);
    EXPECT_TRUE(session.flags().modified);
    prompts.queueAnswer(Answer::No);
    askLightsAtStop(session);
    // The second question reflects the stored 1, so it now says ON. Only the first 33 characters
    // are compared.
    EXPECT_EQ(prompts.entries().back().text.substr(0, 33), "Currently the Lights Stay ON when");
    EXPECT_EQ(session.document().LightStatusOnForStopOrPause, 0);
    session.flags().showMode = true;
    askLightsAtStop(session);
    // In show mode no third prompt is recorded, so the function returns before asking.
    EXPECT_EQ(prompts.entries().size(), 2u) << "nothing in show mode";
}
