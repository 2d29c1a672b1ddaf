// A second start of the desktop program hands its file to the copy already running.
#include "audio/SongFiles.h"
#include "e2e/Run.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <thread>

namespace vxo {
namespace {

namespace fs = std::filesystem;

#ifdef VXO_APP_PATH
// The second copy leaves with 0 once the first has the file, and the first opens it (its
// effects database's marker appears beside the sequence); the first still runs and ends as usual.
TEST(RunningCopy, ASecondStartOpensItsFileInTheRunningWindow) {
    test::TempDir dir;
    const fs::path path = dir / "Show.vxo";
    {
        test::App app(dir / "home");
        ASSERT_TRUE(newSequence(app.session, app.store, app.progress, path.string()));
        ASSERT_TRUE(createSilentTrack(app.session, 0, 2, 0));
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }
    const fs::path marker = dir / "active.ctr";
    ASSERT_FALSE(fs::exists(marker));
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    fs::create_directories(dir / "run");

    test::Child first(VXO_APP_PATH, {"--home", (dir / "home").string()}, dir.path(), env);
    ASSERT_TRUE(test::waitForRunningCopy(dir / "run", std::chrono::seconds(60))) << first.errSoFar();
    const test::RunResult second =
        test::run(VXO_APP_PATH, {"--home", (dir / "home").string(), path.string()}, dir.path(), env);
    EXPECT_EQ(second.exitCode, 0) << second.err;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(fs::exists(marker)) << "the running copy never opened the file: " << first.errSoFar();

    ASSERT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()) << "the running copy ended";
    first.signal(SIGTERM);
    const auto r = first.wait(std::chrono::seconds(60));
    ASSERT_TRUE(r.has_value()) << "still running after the signal";
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_FALSE(fs::exists(marker));
}
#endif

} // namespace
} // namespace vxo
