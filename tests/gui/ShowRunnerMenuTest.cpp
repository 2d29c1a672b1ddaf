/*
 * Checks the menu entries that start a play list show. The first start opens one runner window in
 * PlayNow mode and sets show mode. A second start is refused with kOneShowOnly, even after the
 * first window is rejected. An open sequence in the editor blocks a debug schedule run with
 * kSequenceInEditor.
 */
#include "FrameFixture.h"
#include "show/PlayListShowWindow.h"
#include "show/ShowStart.h"

#include <QApplication>
#include <cstdlib>

namespace vxo::test {
namespace {

class ShowRunnerMenuTest : public FrameFixture {
protected:
    // Overwrite flag 0 keeps an SDL_AUDIODRIVER already set. SDL's dummy driver needs no sound
    // device.
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 0); }
    // findChild returns nullptr when no runner window exists, which 233 relies on.
    static PlayListShowWindow* runnerWindow(CMainFrame& frame) { return frame.findChild<PlayListShowWindow*>(); }
};

TEST_F(ShowRunnerMenuTest, APlayListShowOpensTheRunnerOncePerRun) {
    CMainFrame frame(session, &files);
    frame.action("Play Specific Play List")->trigger();
    PlayListShowWindow* w = runnerWindow(frame);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->runner().mode(), PlayListShow::Mode::PlayNow);
    EXPECT_TRUE(session.flags().showMode);
    // The editors stay shut and a second show is refused, also after the window closed.
    w->reject();
    frame.action("Play Show Schedule")->trigger();
    EXPECT_EQ(prompts.messages().back(), kOneShowOnly);
    // Still one window: the refused start created none.
    EXPECT_EQ(frame.findChildren<PlayListShowWindow*>().size(), 1);
}

TEST_F(ShowRunnerMenuTest, NoShowWithASequenceInTheEditor) {
    const auto seq = makeSequence({"Tree"});
    CMainFrame frame(session, &files);
    openInFrame(frame, seq);
    frame.action("Play Show Schedule With Active Debug")->trigger();
    EXPECT_EQ(prompts.messages().back(), kSequenceInEditor);
    EXPECT_EQ(runnerWindow(frame), nullptr);
    // The refusal leaves show mode off.
    EXPECT_FALSE(session.flags().showMode);
}

} // namespace
} // namespace vxo::test
