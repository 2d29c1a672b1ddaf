// A process killed while it saves a large sequence leaves the last complete file in place.
#include "audio/SongFiles.h"
#include "desk/DeskCommands.h"
#include "e2e/Run.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/Clock.h"
#include "support/FileChooser.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"
#include "support/UserPrompts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vxo {
namespace {

namespace fs = std::filesystem;

using test::App;

// A sequence with a silent track and `count` channels whose levels follow a ramp.
bool buildSequence(App& app, const fs::path& path, std::size_t count, std::uint32_t length25ms) {
    if (!newSequence(app.session, app.store, app.progress, path.string()))
        return false;
    MyDocument& doc = app.session.document();
    doc.h_WavFN = (path.parent_path() / "SHOW.PCM").string();
    doc.songPresent = true;
    doc.attachSongLength(length25ms);
    for (std::size_t i = 0; i < count; ++i) {
        ChannelSpec spec;
        spec.key = app.session.keys().next();
        spec.name = "Channel " + std::to_string(i);
        RawChan* c = app.session.addChannel(spec);
        if (!c)
            return false;
        for (std::size_t cell = 0; cell < c->levels.size(); ++cell)
            c->levels[cell] = static_cast<float>((cell + i) % 101);
    }
    app.session.channels().ensureMasterLighting(app.session.keys(), doc.numberOfTimeCells());
    return true;
}

TEST(CrashSafety, AProcessKilledWhileSavingLeavesTheLastCompleteSequence) {
    test::TempDir dir;
    const fs::path path = dir / "Show.vxo";
    const fs::path temporary = dir / "Show.vxo.saving";
    std::string previous;
    {
        App app(dir / "home");
        ASSERT_TRUE(buildSequence(app, path, 3, 2400));
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        previous = *readWholeFile(path);
    }

    // The child saves a much larger version of the sequence over and over until it is killed.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        App app(dir / "home");
        if (!buildSequence(app, path, 200, 24000))
            ::_exit(2);
        while (true) {
            app.session.flags().modified = true;
            if (saveSequence(app.session, app.store, app.progress) != SaveResult::Saved)
                ::_exit(3);
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool midSave = false;
    while (!midSave && std::chrono::steady_clock::now() < until) {
        midSave = fs::exists(temporary);
        if (!midSave)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(midSave) << "the child never started a save";
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with " << WEXITSTATUS(status);

    // The sequence file is the earlier one byte for byte, or a later complete save; either loads.
    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, path.string()))
        << app.prompts.messages().back();
    const std::size_t channels = app.session.channels().size();
    if (channels == 4)
        EXPECT_EQ(*readWholeFile(path), previous);
    else
        EXPECT_EQ(channels, 201u);
    const RawChan* last = app.session.channels().findByName(channels == 4 ? "Channel 2" : "Channel 199");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->levels[50], static_cast<float>((50 + (channels == 4 ? 2 : 199)) % 101));

    // The next save gets past the abandoned temporary file.
    app.session.flags().modified = true;
    EXPECT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    EXPECT_FALSE(fs::exists(temporary));
}

#ifdef VXO_APP_PATH
// Saved without a master lighting channel: the load adds one, so the work is unsaved.
void saveWithoutMasterChannel(const fs::path& home, const fs::path& path) {
    App app(home);
    ASSERT_TRUE(newSequence(app.session, app.store, app.progress, path.string()));
    ASSERT_TRUE(createSilentTrack(app.session, 0, 2, 0));
    ChannelSpec spec;
    spec.key = app.session.keys().next();
    spec.name = "Arch";
    ASSERT_NE(app.session.addChannel(spec), nullptr);
    ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
}

// The desktop program told to end by a signal closes the effects database (no crash marker
// is left), writes its unsaved work beside the sequence, and the next open offers it.
TEST(CrashSafety, TheDesktopProgramEndedByASignalKeepsItsUnsavedWork) {
    test::TempDir dir;
    const fs::path path = dir / "Show.vxo";
    saveWithoutMasterChannel(dir / "home", path);
    const std::string original = *readWholeFile(path);
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    fs::create_directories(dir / "run");
    const fs::path marker = dir / "active.ctr";

    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
        test::Child vxo(VXO_APP_PATH, {"--home", (dir / "home").string(), path.string()}, dir.path(), env);
        // The marker appears once the opened sequence has written to its database.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(marker)) << "the sequence was never opened: " << vxo.errSoFar();
        vxo.signal(sig);
        const auto r = vxo.wait(std::chrono::seconds(60));
        ASSERT_TRUE(r.has_value()) << "still running after the signal";
        EXPECT_EQ(r->exitCode, 0) << r->err;
        EXPECT_FALSE(fs::exists(marker));
        ASSERT_TRUE(fs::exists(recoveryCopyFor(path)));
        EXPECT_EQ(*readWholeFile(path), original);

        // The next open offers the recovery copy; Yes opens it and the database opens clean.
        App app(dir / "home");
        ScriptedFileChooser files;
        DeskCommands commands(app.session, app.store, app.progress, files);
        ASSERT_TRUE(commands.openFile(path, OpenVariant::Plain));
        const auto& asked = app.prompts.entries();
        ASSERT_FALSE(asked.empty());
        EXPECT_EQ(asked.front().text, kOpenRecoveryCopy);
        EXPECT_EQ(asked.size(), 1u) << asked.back().text; // no word about an unclosed database
        EXPECT_NE(app.session.channels().findByName("Master Lighting Control"), nullptr);
        EXPECT_FALSE(app.session.flags().modified);
        EXPECT_FALSE(fs::exists(recoveryCopyFor(path)));
        app.store.close();
    }
}

// A signal while a question box is up (here the recovery copy's, asked when a second copy of
// the program hands over the sequence) ends the program too: the box goes unanswered, so the
// recovery copy is neither taken nor deleted, and the lock goes with the process.
TEST(CrashSafety, TheDesktopProgramEndsOnASignalWhileAQuestionIsOpen) {
    test::TempDir dir;
    const fs::path path = dir / "Show.vxo";
    saveWithoutMasterChannel(dir / "home", path);
    const std::string original = *readWholeFile(path);
    std::ofstream(recoveryCopyFor(path), std::ios::binary) << original;
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    const std::vector<std::string> home = {"--home", (dir / "home").string()};

    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        fs::remove_all(dir / "run"); // the socket of the copy before is left behind
        fs::create_directories(dir / "run");
        test::Child vxo(VXO_APP_PATH, home, dir.path(), env);
        ASSERT_TRUE(test::waitForRunningCopy(dir / "run", std::chrono::seconds(60))) << vxo.errSoFar();
        std::vector<std::string> withFile = home;
        withFile.push_back(path.string());
        // Answered once the running copy has taken the file: its open (and the question) is
        // then queued ahead of anything the signal brings.
        const test::RunResult second = test::run(VXO_APP_PATH, withFile, dir.path(), env);
        ASSERT_EQ(second.exitCode, 0) << second.err;
        vxo.signal(sig);
        const auto r = vxo.wait(std::chrono::seconds(30));
        ASSERT_TRUE(r.has_value()) << "still running after the signal";
        EXPECT_EQ(r->exitCode, 0) << r->err;
        EXPECT_TRUE(fs::exists(recoveryCopyFor(path)));
        EXPECT_EQ(*readWholeFile(path), original);
        EXPECT_FALSE(fs::exists(dir / "active.ctr"));
    }
}
#endif

} // namespace
} // namespace vxo
