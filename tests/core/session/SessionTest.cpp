/*
 * Tests the session layer: splitting a sequence path into folder, base name and extension, and a
 * Session built over a temporary home folder with a fixed clock and scripted prompts. gtest builds
 * a fresh fixture for each test, so flags and recorded prompts start empty every time. The close
 * tests pass CloseSteps callbacks that count their calls, so the counters show which branch close
 * took. The last test changes process environment variables to check the order in which a home
 * folder is chosen.
 */
#include "session/Session.h"
#include "support/Files.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace vxo {
namespace {

// A path splits only when it has a separator, a non-empty base and an extension. Only the last dot
// after the last separator splits, so "Show.v2" stays whole and the dot in folder "b.c" is
// ignored. "/Show1.vxo" keeps "/" as its folder.
TEST(SplitSequencePath, AcceptsBothSeparatorsAndRefusesUnsplittablePaths) {
    struct Case {
        const char* path;
        bool ok;
        const char* folder;
        const char* base;
        const char* ext;
    };
    const Case cases[] = {
        {"/home/u/Shows/Show1.vxo", true, "/home/u/Shows", "Show1", "vxo"},
        {"C:\\Shows\\Show1.vxo", true, "C:\\Shows", "Show1", "vxo"},
        {"/a/b.c/Show.v2.vxo", true, "/a/b.c", "Show.v2", "vxo"},
        {"/Show1.vxo", true, "/", "Show1", "vxo"},
        {"Show1.vxo", false, "", "", ""},
        {"/a/b.c/Show", false, "", "", ""},
        {"/a/.vxo", false, "", "", ""},
        {"", false, "", "", ""},
    };
    for (const auto& c : cases) {
        const auto p = splitSequencePath(c.path);
        // The assert ends the test on a mismatch, so p is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(p.has_value(), c.ok) << c.path;
        if (!c.ok)
            continue;
        EXPECT_EQ(p->folder, c.folder) << c.path;
        EXPECT_EQ(p->baseName, c.base) << c.path;
        EXPECT_EQ(p->extension, c.ext) << c.path;
    }
}

class SessionTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FixedClock clock{{2012, 12, 9, 19, 5, 0}};
    ScriptedPrompts prompts;
    // Members initialise in declaration order, so dir, clock and prompts exist before the session
    // that uses them.
    Session session{dir / "home", clock, prompts};
};

TEST_F(SessionTest, HomeFoldersAreMadeAndExistingOnesKept) {
    createFolder(dir / "home" / "Library");
    // A file already inside an existing folder must survive createHomeFolders.
    std::ofstream(dir / "home" / "Library" / "keep.vxoLIB") << "x";
    ASSERT_TRUE(session.createHomeFolders());
    for (const char* sub : {"Library", "DimmingCurves", "ExportIFiles", "NutCracker"})
        EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / sub)) << sub;
    EXPECT_TRUE(std::filesystem::exists(dir / "home" / "Library" / "keep.vxoLIB"));
}

TEST_F(SessionTest, ActivatingASequenceBindsTheStoreFiles) {
    // The working folder starts as the home folder. Activation then moves it to the path's folder,
    // even though "Shows" was never created here.
    EXPECT_EQ(session.workingFolder(), dir / "home");
    const std::string path = (dir / "Shows" / "Show1.vxo").string();
    ASSERT_TRUE(session.activateSequenceFolder(path));
    EXPECT_EQ(session.workingFolder(), dir / "Shows");
    EXPECT_EQ(session.baseName(), "Show1");
    // A store file is the base name, "_" and the store name, placed in the working folder.
    EXPECT_EQ(session.storeFile("EFFECT"), dir / "Shows" / "Show1_EFFECT");

    // "NoFolder" cannot be split, so exactly one message is shown and the earlier activation stays
    // in force.
    EXPECT_FALSE(session.activateSequenceFolder("NoFolder"));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_EQ(prompts.messages()[0], "Error Obtaining Complete File Name");
    EXPECT_EQ(session.baseName(), "Show1"); // unchanged
}

TEST_F(SessionTest, TraceGoesToTheWorkingFolder) {
    createFolder(dir / "Shows");
    session.activateSequenceFolder((dir / "Shows" / "S.vxo").string());
    session.writeTrace("hello");
    // The stamp comes from the fixed clock in month/day/two-digit-year and 12-hour form. It is
    // followed by " - ", the text and a blank line.
    EXPECT_EQ(*readWholeFile(dir / "Shows" / "VXO_TcpIpError.txt"), "12/09/12, 7:05 PM: - hello\n\n");
}

TEST_F(SessionTest, NewKeysAndChannelsMarkTheSequenceModified) {
    EXPECT_FALSE(session.flags().modified);
    const EffectData e = session.newEffect();
    EXPECT_NE(e.E_Guid, 0u);
    EXPECT_EQ(e.E_Cmd, 0);
    EXPECT_TRUE(session.flags().modified);
    // Clearing the flag by hand shows that addChannel sets it again on its own.
    session.flags().modified = false;
    ChannelSpec s;
    s.key = session.keys().next();
    s.name = "x";
    ASSERT_NE(session.addChannel(s), nullptr);
    EXPECT_TRUE(session.flags().modified);
    // Once a channel exists, changing the resolution is refused with a message.
    EXPECT_FALSE(session.setResolution(1));
    EXPECT_EQ(prompts.messages().back(),
              "I'm Sorry - Once Channels have been Acquired, the Timing can not be Changed");
}

TEST_F(SessionTest, CloseAsksToSaveAndRunsNewSequenceWhenUnnamed) {
    int saves = 0, news = 0, stores = 0;
    // The steps are, in order, save, new sequence, a third step left empty here, and store close.
    Session::CloseSteps steps{[&] { return ++saves, true; },
                              [&] { return ++news, true; },
                              {},
                              [&] {
                                  ++stores;
                              }};
    session.flags().saving = true;
    EXPECT_FALSE(session.close(steps)); // ignored during a save
    session.flags().saving = false;

    session.flags().modified = true;
    session.setStoreOpen(true);
    // With no sequence path, the new-sequence step runs in place of the save step, and the store
    // is closed.
    EXPECT_TRUE(session.close(steps));
    EXPECT_EQ(prompts.entries().back().text, "Do You Want to SAVE Your Work before Exiting?");
    EXPECT_EQ(news, 1);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(stores, 1);
    EXPECT_FALSE(session.storeOpen());

    session.document().sequencePath = "/x/Show1.vxo";
    prompts.queueAnswer(Answer::No);
    // Answering No closes without saving. The next close, with no queued answer, calls the save
    // step.
    EXPECT_TRUE(session.close(steps));
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(session.close(steps));
    EXPECT_EQ(saves, 1);
}

// A save that failed, or a New Sequence cancelled, keeps the program open and the work
// modified; the store stays open for the next try.
TEST_F(SessionTest, CloseStaysOpenWhenTheSaveItAskedForDidNotHappen) {
    struct Case {
        const char* name;
        const char* path;
        bool saveWorks;
        bool newWorks;
        bool closed;
    };
    const Case cases[] = {
        {"save fails", "/x/Show1.vxo", false, true, false},
        {"new sequence cancelled", "", true, false, false},
        {"saved", "/x/Show1.vxo", true, false, true},
        {"named by new sequence", "", false, true, true},
    };
    for (const Case& c : cases) {
        bool storeClosed = false;
        Session::CloseSteps steps{[&] { return c.saveWorks; }, [&] { return c.newWorks; }, {},
                                  [&] { storeClosed = true; }};
        // Each case resets the path, the modified flag and the store, so nothing carries over
        // between cases.
        session.document().sequencePath = c.path;
        session.flags().modified = true;
        session.setStoreOpen(true);
        EXPECT_EQ(session.close(steps), c.closed) << c.name;
        EXPECT_EQ(storeClosed, c.closed) << c.name;
        EXPECT_EQ(session.storeOpen(), !c.closed) << c.name;
        // The work stays modified whenever close did not finish.
        EXPECT_TRUE(c.closed || session.flags().modified) << c.name;
    }
}

TEST(HomeFolder, OptionThenEnvironmentThenHome) {
    ::setenv("VXO_HOME", "/tmp/from-env", 1);
    // An explicit option wins, then VXO_HOME, then HOME with "/VXO" appended.
    EXPECT_EQ(chooseHomeFolder(std::string("/tmp/from-option")), "/tmp/from-option");
    EXPECT_EQ(chooseHomeFolder(std::nullopt), "/tmp/from-env");
    ::unsetenv("VXO_HOME");
    ::setenv("HOME", "/tmp/user", 1);
    EXPECT_EQ(chooseHomeFolder(std::nullopt), "/tmp/user/VXO");
    // A 300-character folder is returned unchanged.
    const std::string longHome = "/tmp/" + std::string(300, 'h');
    EXPECT_EQ(chooseHomeFolder(longHome).string(), longHome); // no length limit
}

} // namespace
} // namespace vxo
