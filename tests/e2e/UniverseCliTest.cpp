#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {
namespace {

TEST(UniverseCli, PrintsTheManagersRowsOfTheDemo) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Demo.vxo").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "demo", seq}, dir.path()).exitCode, 0);

    const auto rows = run(VXO_CLI_PATH, {"--home", home, "universes", seq}, dir.path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    // The demo's E1.31 universe 1: its eight trees and the arch's three slots.
    EXPECT_NE(
        rows.out.find("{\"universe\":1,\"channels\":11,\"start\":1,\"end\":11,\"transport\":\"ETHERNET\","
                      "\"protocol\":\"E131\",\"status\":\"\",\"statusColour\":\"green\",\"problem\":false,"
                      "\"active\":true,\"info\":\"\""),
        std::string::npos)
        << rows.out;

    EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home, "universes"}, dir.path()).exitCode, 2);
    EXPECT_EQ(
        run(VXO_CLI_PATH, {"--home", home, "universes", (dir / "none.vxo").string()}, dir.path()).exitCode,
        1);
}

} // namespace
} // namespace vxo::test
