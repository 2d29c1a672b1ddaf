#include "e2e/Run.h"
#include "show/ShowSchedule.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo::test {
namespace {

TEST(ShowCli, PlayListWrittenAndReadAsTheEditorDoes) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "folders"}, dir.path()).exitCode, 0);
    for (const char* s : {"Carol.vxoIdata", "Bells.vxoIdata"})
        std::ofstream(dir / "home" / "ExportIFiles" / s) << "";

    const auto made = run(VXO_CLI_PATH,
                          {"--home", home, "playlist", "new", "Xmas", "--song", "Carol.vxoIdata", "--delay", "20",
                           "--song", "Bells.vxoIdata", "--random"},
                          dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto shown = run(VXO_CLI_PATH, {"--home", home, "playlist", "show", "Xmas"}, dir.path());
    ASSERT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out, "{\"name\":\"Xmas\",\"random\":true,\"rdsFolder\":\"\",\"songs\":[{\"file\":\"Carol.vxoIdata\","
                         "\"delay\":20},{\"file\":\"Bells.vxoIdata\",\"delay\":15}]}\n");

    struct Case {
        std::vector<std::string> args;
        int exit;
    } refused[] = {
        {{"playlist", "new", "Xmas", "--song", "Missing.vxoIdata"}, 1},
        {{"playlist", "new", "Xmas", "--song", "Carol.vxoIdata", "--delay", "601"}, 2},
        {{"playlist", "new", "ab", "--song", "Carol.vxoIdata"}, 1},
        {{"playlist", "show", "Nothing"}, 1},
    };
    for (const auto& c : refused) {
        std::vector<std::string> args{"--home", home};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const auto r = run(VXO_CLI_PATH, args, dir.path());
        EXPECT_EQ(r.exitCode, c.exit) << c.args[2];
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(r.err.empty());
    }
}

TEST(ShowCli, ScheduleSimulationPrintsEachChange) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    std::filesystem::create_directories(dir / "home");
    ShowScheduleTable grid{};
    grid[1][2] = {18 * 3600, 20 * 3600, "Xmas.vxoPL", 0, 0}; // Monday, third row
    ASSERT_EQ(writeSchedule(scheduleFile(dir / "home"), grid), ScheduleWrite::Saved);
    const auto r =
        run(VXO_CLI_PATH, {"--home", home, "schedule", "simulate", "--from", "2026-12-13T23:00", "--days", "2"},
            dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "2026-12-13 Sun 23:00:00  nothing plays\n"
                     "2026-12-14 Mon 00:00:00  event 1 Xmas.vxoPL waits for its start at 6:00:00 PM\n"
                     "2026-12-14 Mon 18:00:01  event 1 Xmas.vxoPL plays until 8:00:00 PM (Repeat PlayList)\n"
                     "2026-12-14 Mon 20:00:00  nothing plays\n");
    EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home, "schedule", "simulate", "--from", "2026-13-01", "--days", "2"},
                  dir.path())
                  .exitCode,
              2);
}

} // namespace
} // namespace vxo::test
