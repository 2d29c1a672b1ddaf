#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {
namespace {

TEST(SequenceCli, NewInfoSaveAsAndPurge) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Show.vxo").string();

    const auto made = run(VXO_CLI_PATH, {"--home", home, "new", seq, "--silence", "60000"}, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_TRUE(std::filesystem::exists(seq));

    const auto info = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_TRUE(info.out.starts_with("{\"document\":{\"resolution\":2,\"cells\":1201,")) << info.out;
    EXPECT_NE(info.out.find("\"name\":\"Master Lighting Control\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("\"noAudio\":true"), std::string::npos);
    EXPECT_NE(info.out.find("\"groups\":[]"), std::string::npos);
    EXPECT_EQ(info.out.find("Save Complete"), std::string::npos); // messages stay on stderr

    const auto levels = run(
        VXO_CLI_PATH,
        {"--home", home, "levels", seq, "--channel", "Master Lighting Control", "--from", "0", "--to", "2"},
        dir.path());
    ASSERT_EQ(levels.exitCode, 0) << levels.err;
    EXPECT_EQ(levels.out, "{\"levels\":[-1.0,-1.0,-1.0]}\n"); // a master without effects sets no level
    EXPECT_NE(run(VXO_CLI_PATH, {"--home", home, "levels", seq, "--channel", "nope"}, dir.path()).exitCode,
              0);

    std::filesystem::create_directory(dir / "copy");
    const std::string copy = (dir / "copy" / "Copy.vxo").string();
    const auto saved = run(VXO_CLI_PATH, {"--home", home, "save-as", seq, copy}, dir.path());
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_NE(run(VXO_CLI_PATH, {"save-as", seq, (dir / "nowhere" / "x.vxo").string()}, dir.path()).exitCode,
              0);

    const auto purged = run(VXO_CLI_PATH, {"--home", home, "--yes", "purge", seq}, dir.path());
    ASSERT_EQ(purged.exitCode, 0) << purged.err;
    EXPECT_NE(purged.out.find("Started with 0 Effects"), std::string::npos) << purged.out;
    EXPECT_NE(run(VXO_CLI_PATH, {"--home", home, "purge", seq}, dir.path()).exitCode, 0); // not confirmed

    const auto missing = run(VXO_CLI_PATH, {"--home", home, "info", (dir / "none.vxo").string()}, dir.path());
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_NE(missing.err.find("Unable to Open VXO File"), std::string::npos) << missing.err;
}

} // namespace
} // namespace vxo::test
