#include "channels/ChannelManager.h"
#include "channels/RgbConversion.h"
#include "seqfile/SequenceFile.h"
#include "desk/DeskCommands.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

class ManageRawChannels : public ::testing::Test {
protected:
    test::TempDir dir;
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    ScriptedFileChooser files; // answers nothing: New Sequence is cancelled
    DeskCommands commands{session, store, progress, files};

    void TearDown() override { store.close(); }
    // A new sequence "Show.vxo" with a song attached.
    void newShow() {
        ASSERT_TRUE(newSequence(session, store, progress, (dir / "Show.vxo").string()));
        session.document().h_WavFN = "SHOW.PCM";
        session.document().songPresent = true;
        session.document().attachSongLength(400);
    }
};

TEST_F(ManageRawChannels, NeedsASongWarnsOnceAndSavesAfterRemoval) {
    EXPECT_FALSE(commands.beforeChannelManager());
    EXPECT_EQ(prompts.messages().back(), std::string(kLoadAudioFirst));

    newShow();
    EXPECT_TRUE(commands.beforeChannelManager());
    EXPECT_EQ(prompts.messages().back(), std::string(kResolutionFirst));

    ChannelManagerModel first(session);
    first.add(2, 1, 1);
    first.saveAll();
    EXPECT_FALSE(commands.afterChannelManager()); // nothing removed: the program goes on

    prompts.clear();
    EXPECT_TRUE(commands.beforeChannelManager());
    EXPECT_TRUE(prompts.messages().empty()); // channels exist: no resolution warning

    ChannelManagerModel second(session);
    ASSERT_TRUE(second.deleteSelected({0}));
    second.saveAll();
    EXPECT_TRUE(commands.afterChannelManager());
    EXPECT_TRUE(std::filesystem::exists(dir / "Show.vxo"));
    EXPECT_FALSE(session.flags().modified);
}

TEST_F(ManageRawChannels, DeletingThenCancellingStillRestructuresWithTheTableWhole) {
    newShow();
    ChannelManagerModel first(session);
    first.add(2, 1, 1);
    first.saveAll();
    std::filesystem::remove(dir / "Show.vxo");

    ChannelManagerModel m(session);
    ASSERT_TRUE(m.deleteRow(0));
    ASSERT_TRUE(m.cancel());
    prompts.clear();
    EXPECT_TRUE(commands.afterChannelManager());
    EXPECT_EQ(prompts.messages().front(), std::string(kShutDownAfterRemoval));
    EXPECT_TRUE(std::filesystem::exists(dir / "Show.vxo"));
    EXPECT_EQ(session.channels()[0].active, 1); // nothing of the cancelled removal reached the table
    EXPECT_FALSE(session.flags().channelsChanged);
}

TEST_F(ManageRawChannels, RgbConversionRevalidatesOutputsAndStaysOpenWhenTheSaveFails) {
    newShow();
    session.document().OutPutsValidated_ReadyForTransmission = 1;

    EXPECT_FALSE(commands.afterRgbConversion(0));
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 1);

    session.flags().modified = true;
    EXPECT_TRUE(commands.afterRgbConversion(2));
    EXPECT_EQ(prompts.messages().front(), std::string(kMustShutDownForRgb));
    EXPECT_EQ(session.document().OutPutsValidated_ReadyForTransmission, 0);
    EXPECT_TRUE(session.flags().channelsChanged);
    EXPECT_FALSE(session.flags().modified);
    EXPECT_TRUE(std::filesystem::exists(dir / "Show.vxo"));

    // Without a name the save runs New Sequence; cancelling it must not close and lose work.
    session.document().sequencePath.clear();
    session.flags().modified = true;
    EXPECT_FALSE(commands.afterRgbConversion(1));
    EXPECT_TRUE(session.flags().modified);
}

} // namespace
} // namespace vxo
