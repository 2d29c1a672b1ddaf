#include "desk/DeskCommands.h"
#include "audio/AudioFilter.h"
#include "channels/DisplayGroups.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/FileChooser.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vxo {
namespace {

namespace fs = std::filesystem;

class DeskCommandsTest : public ::testing::Test {
protected:
    ~DeskCommandsTest() override { store.close(); }

    test::TempDir dir;
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    ScriptedFileChooser files;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    DeskCommands commands{session, store, progress, files};
};

TEST_F(DeskCommandsTest, NewSequenceAsksForANameAndIsRefusedOnceASequenceIsLoaded) {
    EXPECT_FALSE(commands.ensureSequence()); // cancelled
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"Please Identify the Sequence Name"});
    files.queue(dir / "Show.vxo");
    ASSERT_TRUE(commands.ensureSequence());
    EXPECT_TRUE(session.document().sequenceLoaded);
    EXPECT_EQ(files.requests().back().kind, FileRequest::Kind::Save);
    EXPECT_FALSE(fs::exists(dir / "Show.vxo")); // nothing to save before a song

    EXPECT_TRUE(commands.ensureSequence()); // already there: no question
    EXPECT_EQ(files.requests().size(), 2u);
    prompts.clear();
    EXPECT_FALSE(commands.newSequence());
    EXPECT_EQ(prompts.messages().back(), std::string(kAlreadyActiveSequence));
    EXPECT_FALSE(commands.open(OpenVariant::Plain));
    EXPECT_EQ(files.requests().size(), 2u);

    ASSERT_TRUE(commands.attachSilentTrack(0, 2, 0));
    EXPECT_TRUE(session.flags().modified);
    EXPECT_EQ(commands.save(), SaveResult::Saved);
    EXPECT_TRUE(fs::exists(dir / "Show.vxo"));
}

TEST_F(DeskCommandsTest, LengthenAsksTwiceThenSavesAroundTheLongerSong) {
    files.queue(dir / "Show.vxo");
    ASSERT_TRUE(commands.ensureSequence());
    ASSERT_TRUE(commands.attachSilentTrack(0, 2, 0));
    int asked = 0;
    auto thirtyMs = [&]() -> std::optional<std::uint32_t> {
        return ++asked, 30;
    };

    prompts.clear();
    EXPECT_FALSE(commands.lengthenSong(thirtyMs)); // no channels yet
    EXPECT_TRUE(prompts.entries().empty());

    ChannelSpec c;
    c.key = 7;
    c.name = "Arch";
    session.addChannel(c);
    prompts.queueAnswer(Answer::Yes);
    prompts.queueAnswer(Answer::No);
    EXPECT_FALSE(commands.lengthenSong(thirtyMs));
    EXPECT_EQ(prompts.entries().size(), 2u);
    EXPECT_EQ(prompts.entries()[1].text, kAbsolutelySure);
    EXPECT_EQ(asked, 0);

    EXPECT_FALSE(commands.lengthenSong([] { return std::optional<std::uint32_t>(0); })); // zero ends it
    EXPECT_TRUE(commands.lengthenSong(thirtyMs));
    EXPECT_EQ(session.document().songLength25ms, 83u); // (88200 + 2205) frames
    EXPECT_FALSE(session.flags().modified);            // saved again: closing asks nothing
}

TEST_F(DeskCommandsTest, OpenFileLoadsANamedSequenceWithOpensRefusals) {
    const fs::path path = dir / "Show.vxo";
    {
        ScriptedPrompts p;
        Session other(dir / "home", clock, p);
        EffectStore otherStore(p);
        ASSERT_TRUE(vxo::newSequence(other, otherStore, progress, path.string()));
        ASSERT_TRUE(createSilentTrack(other, 0, 2, 0));
        ASSERT_EQ(saveSequence(other, otherStore, progress), SaveResult::Saved);
        otherStore.close();
    }
    const fs::path played = WorkCopies::in(dir.path()).play;
    fs::remove(played);
    session.flags().showMode = true;
    EXPECT_FALSE(commands.openFile(path, OpenVariant::Plain));
    EXPECT_TRUE(prompts.entries().empty());
    session.flags().showMode = false;

    ASSERT_TRUE(commands.openFile(path, OpenVariant::Plain));
    EXPECT_TRUE(session.document().sequenceLoaded);
    EXPECT_TRUE(fs::exists(played)); // the song was loaded for playing
    EXPECT_FALSE(commands.openFile(path, OpenVariant::Plain));
    EXPECT_EQ(prompts.messages().back(), std::string(kAlreadyActiveSequence));
    EXPECT_TRUE(files.requests().empty()); // a named file is never asked for
}

// Every setting the sequence file keeps marks the sequence modified, so closing asks.
TEST_F(DeskCommandsTest, SettingsChangesMarkTheSequenceModified) {
    files.queue(dir / "Show.vxo");
    ASSERT_TRUE(commands.ensureSequence());
    ASSERT_TRUE(commands.attachSilentTrack(0, 2, 0));
    session.tables().groups.emplace_back().name = "Front";
    GridRows grid;
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"time resolution", [&] { session.setResolution(1); }},
        {"filter applied",
         [&] {
             FilterSettings f = FilterSettings::fromDocument(session.document());
             f.mode = kLowPass;
             runFilter(session, f);
         }},
        {"filter removed", [&] { removeFilter(session); }},
        {"display group chosen", [&] { useGroup(session, store, grid, "Front"); }},
    };
    for (const Case& c : cases) {
        session.flags().modified = false;
        c.change();
        EXPECT_TRUE(session.flags().modified) << c.name;
    }
}

// Unsaved work kept when the program was told to end is offered at the next open of the
// sequence: Yes makes it the sequence file (the old one kept as a backup), No deletes it.
TEST_F(DeskCommandsTest, TheNextOpenOffersTheRecoveryCopy) {
    files.queue(dir / "Show.vxo");
    ASSERT_TRUE(commands.ensureSequence());
    ASSERT_TRUE(commands.attachSilentTrack(0, 2, 0));
    ASSERT_EQ(commands.save(), SaveResult::Saved);
    const std::string saved = *readWholeFile(dir / "Show.vxo");
    session.document().RDX_Text = "unsaved work";
    session.flags().modified = true;
    ASSERT_TRUE(commands.keepRecoveryCopy());
    EXPECT_FALSE(session.flags().modified);
    EXPECT_TRUE(commands.close({}));
    ASSERT_TRUE(fs::exists(dir / "Show.vxo.recovered"));
    const std::string recovered = *readWholeFile(dir / "Show.vxo.recovered");

    for (Answer answer : {Answer::No, Answer::Yes}) {
        std::ofstream(dir / "Show.vxo.recovered", std::ios::binary) << recovered;
        ScriptedPrompts p;
        Session s(dir / "home", clock, p);
        EffectStore st(p);
        DeskCommands next(s, st, progress, files);
        p.queueAnswer(answer);
        ASSERT_TRUE(next.openFile(dir / "Show.vxo", OpenVariant::Plain));
        EXPECT_EQ(p.entries().front().text, kOpenRecoveryCopy);
        EXPECT_FALSE(fs::exists(dir / "Show.vxo.recovered"));
        EXPECT_EQ(s.document().RDX_Text, answer == Answer::Yes ? "unsaved work" : "");
        if (answer == Answer::Yes) {
            EXPECT_EQ(*readWholeFile(backupNameFor(dir / "Show.vxo", 114240, 68700)), saved);
        }
        st.close();
    }
}

} // namespace
} // namespace vxo
