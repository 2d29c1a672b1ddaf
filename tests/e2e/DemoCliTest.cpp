/*
 * Checks the demo command. It makes a sequence in a folder that does not exist yet, and info on
 * that file names its channels and groups. A second demo on the same path fails with exit 1 and
 * leaves the file byte for byte as it was. Leaving out the path is a usage error with exit 2.
 */
#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {
namespace {

TEST(DemoCli, MakesASequenceInfoReadsAndNeverOverwrites) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Demo" / "Demo.vxo").string();
    const auto made = run(VXO_CLI_PATH, {"--home", home, "demo", seq}, dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;

    const auto info = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // The names are searched with their quotes, as info prints them.
    for (const char* name :
         {"\"Mini Tree 1\"", "\"Mini Tree 8\"", "\"Arch RGB\"", "\"All Mini Trees\"", "\"Front Yard\""})
        EXPECT_NE(info.out.find(name), std::string::npos) << name;

    const std::string before = slurp(seq);
    const auto again = run(VXO_CLI_PATH, {"--home", home, "demo", seq}, dir.path());
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_NE(again.err.find("already Exists"), std::string::npos) << again.err;
    EXPECT_EQ(slurp(seq), before);

    EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home, "demo"}, dir.path()).exitCode, 2);
}

} // namespace
} // namespace vxo::test
