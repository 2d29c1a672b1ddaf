#include "e2e/Run.h"
#include "support/InstanceLock.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/file.h>

namespace vxo::test {
namespace {

TEST(Cli, VersionHelpAndUnknownCommand) {
    TempDir dir;
    const auto version = run(VXO_CLI_PATH, {"--version"}, dir.path());
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "VXO Version 11.H\n");

    const auto help = run(VXO_CLI_PATH, {"--help"}, dir.path());
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Commands:"), std::string::npos);
    EXPECT_NE(help.out.find("folders"), std::string::npos);

    const auto bad = run(VXO_CLI_PATH, {"no-such-command"}, dir.path());
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.out.empty());
    EXPECT_NE(bad.err.find("no-such-command"), std::string::npos);
}

TEST(Cli, HomeOptionThenEnvironmentChooseTheDataFolder) {
    TempDir dir;
    const auto r = run(VXO_CLI_PATH, {"--home", (dir / "h1").string(), "folders"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"home\":\"" + (dir / "h1").string() + "\""), std::string::npos) << r.out;
    for (const char* sub : {"Library", "DimmingCurves", "ExportIFiles", "NutCracker"})
        EXPECT_TRUE(std::filesystem::is_directory(dir / "h1" / sub)) << sub;

    const auto env = run(VXO_CLI_PATH, {"folders"}, dir.path(), {{"VXO_HOME", (dir / "h2").string()}});
    ASSERT_EQ(env.exitCode, 0) << env.err;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "h2" / "NutCracker"));
}

#ifdef VXO_APP_PATH
TEST(Desktop, HelpAndVersionNeedNoDisplay) {
    TempDir dir;
    // A window could not open here: any QApplication would end the program at once.
    const std::map<std::string, std::string> bare = {{"DISPLAY", ""},
                                                     {"WAYLAND_DISPLAY", ""},
                                                     {"QT_QPA_PLATFORM", "xcb"},
                                                     {"XDG_RUNTIME_DIR", dir.path().string()},
                                                     {"VXO_HOME", (dir / "home").string()}};
    const auto help = run(VXO_APP_PATH, {"--help"}, dir.path(), bare);
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with("usage: vxo [--home DIR] [SEQ.vxo]\n")) << help.out;
    EXPECT_NE(help.out.find("  --version "), std::string::npos) << help.out;

    const auto version = run(VXO_APP_PATH, {"--version"}, dir.path(), bare);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out, "VXO Version 11.H\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "home"));
}

// Waits until some process holds the lock file.
bool lockIsHeld(const std::filesystem::path& lockFile) {
    const int fd = ::open(lockFile.c_str(), O_RDWR);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (!held)
        ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

TEST(Desktop, SecondCopyExitsAtOnceAndSilently) {
    TempDir dir;
    const std::map<std::string, std::string> env = {{"XDG_RUNTIME_DIR", (dir / "run").string()},
                                                    {"QT_QPA_PLATFORM", "offscreen"}};
    std::filesystem::create_directories(dir / "run");
    Child first(VXO_APP_PATH, {"--home", (dir / "home").string()}, dir.path(), env);
    const auto lockFile = dir / "run" / InstanceLock::defaultLockFile().filename();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!lockIsHeld(lockFile) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(lockIsHeld(lockFile));

    // The first copy made its folders at start.
    const auto folders = dir / "home" / "NutCracker";
    while (!std::filesystem::exists(folders) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    for (const char* sub : {"Library", "DimmingCurves", "ExportIFiles", "NutCracker"})
        EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / sub)) << sub;

    Child second(VXO_APP_PATH, {"--home", (dir / "home2").string()}, dir.path(), env);
    const auto r = second.wait(std::chrono::seconds(20));
    ASSERT_TRUE(r.has_value()) << "second copy kept running";
    EXPECT_EQ(r->exitCode, 0);
    EXPECT_EQ(r->out, "");
    EXPECT_EQ(r->err, "");
    EXPECT_FALSE(std::filesystem::exists(dir / "home2"));

    EXPECT_FALSE(first.wait(std::chrono::milliseconds(0)).has_value()); // still running
}
#endif

} // namespace
} // namespace vxo::test
