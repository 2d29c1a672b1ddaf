/*
 * Writes small show files in two foreign formats into a temp folder and imports each into a new
 * sequence through the CLI with --report. It checks the report and the info subcommand's JSON by
 * substring search. The first test then adds a tab-separated labels file to the imported sequence
 * and confirms that a second import onto the same path exits 1. The second test checks the asked
 * cell length, the skipped effect types, and that bad option sets exit 2.
 */
#include "e2e/Run.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo::test {
namespace {

void write(const std::filesystem::path& p, const std::string& text) {
    // Binary mode writes each "\n" as a single byte on every platform.
    std::ofstream(p, std::ios::binary) << text;
}

TEST(ImportCli, AVixenShowBecomesASequenceThatInfoReadsAndLabelsJoinIt) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    // The Show folder is not created here, so a zero exit means the import makes it.
    const std::string seq = (dir / "Show" / "Show.vxo").string();
    // One channel of 40 ticks of 50 ms: 0, 50, 100, 150, 150, 150, then dark.
    write(dir / "a.vix",
          "<Program><Time>2000</Time><EventPeriodInMilliseconds>50</EventPeriodInMilliseconds>"
          "<Channels><Channel output=\"6\" color=\"-65536\" name=\"Porch\"/></Channels>"
          "<EventValues>ADJklpaWAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==</EventValues></Program>");
    const auto made = run(VXO_CLI_PATH,
                          {"--home", home, "import", "vixen", (dir / "a.vix").string(), "--out", seq,
                           "--silence", "2000", "--report"},
                          dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("\"effectsMade\":{\"Level\":1,\"Ramp_Up\":1}"), std::string::npos) << made.out;
    EXPECT_NE(made.err.find("Converted 1 channels to VXO Format"), std::string::npos) << made.err;

    const auto info = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    ASSERT_EQ(info.exitCode, 0) << info.err;
    // Two effects are expected: one four cells long from cell 0 and one two cells long from cell
    // 4. That lines up with the four rising values and then the two equal ones listed above.
    // Output 6 in the file is expected as controller channel 7.
    for (const char* text :
         {"\"resolution\":2", "\"name\":\"Porch\"", "\"controllerChannel\":7", "\"color\":255", "\"cell\":0",
          "\"cmd\":1", "\"length\":4", "\"cell\":4", "\"cmd\":3", "\"length\":2"})
        EXPECT_NE(info.out.find(text), std::string::npos) << text;

    // Each line holds two times and a word, tab-separated.
    write(dir / "l.txt", "0.1\t0.5\tJingle\n0.5\t0.9\tBells\n");
    const auto labels = run(VXO_CLI_PATH,
                            {"--home", home, "import", "labels", (dir / "l.txt").string(), "--sequence", seq,
                             "--channel", "Vocals"},
                            dir.path());
    ASSERT_EQ(labels.exitCode, 0) << labels.err;
    const auto after = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    // The words land on the channel named by --channel, one the .vix file did not have.
    for (const char* text :
         {"\"name\":\"Vocals\"", "\"word\":\"Jingle\"", "\"word\":\"Bells\"", "\"specialEffect\":1"})
        EXPECT_NE(after.out.find(text), std::string::npos) << text;

    // Never over an existing sequence.
    const auto again =
        run(VXO_CLI_PATH,
            {"--home", home, "import", "vixen", (dir / "a.vix").string(), "--out", seq, "--silence", "2000"},
            dir.path());
    EXPECT_EQ(again.exitCode, 1);
}

TEST(ImportCli, ALorShowTakesTheAskedCellLengthAndReportsWhatItSkipped) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Lor.vxo").string();
    write(dir / "a.lms",
          "<sequence><timingGrids><timingGrid type=\"freeform\" name=\"x\"/></timingGrids><channels>"
          "<channel name=\"Star\" deviceType=\"LOR\" unit=\"2\" circuit=\"5\" color=\"65280\">"
          "<effect type=\"intensity\" startCentisecond=\"0\" endCentisecond=\"100\" intensity=\"80\"/>"
          "<effect type=\"twinkle\" startCentisecond=\"100\" endCentisecond=\"200\" intensity=\"80\"/>"
          "<effect type=\"fade\" startCentisecond=\"0\" endCentisecond=\"100\"/>"
          "</channel></channels></sequence>");
    // The asked 100 ms cells are echoed in the report and stored in the sequence as resolution 4.
    const auto made = run(VXO_CLI_PATH,
                          {"--home", home, "import", "lor", (dir / "a.lms").string(), "--out", seq,
                           "--silence", "3000", "--resolution", "100", "--seed", "7", "--report"},
                          dir.path());
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("\"resolutionMs\":100"), std::string::npos) << made.out;
    // Of the three effect types in the file, only fade is reported skipped.
    EXPECT_NE(made.out.find("\"skippedTypes\":{\"fade\":1}"), std::string::npos) << made.out;
    const auto info = run(VXO_CLI_PATH, {"--home", home, "info", seq}, dir.path());
    // Unit 2 and circuit 5 carry over as controller and controller channel, and intensity 80
    // becomes level 80.0.
    for (const char* text :
         {"\"resolution\":4", "\"controller\":2", "\"controllerChannel\":5", "\"level\":80.0"})
        EXPECT_NE(info.out.find(text), std::string::npos) << text;

    // Leaving out --silence, or asking for 40 ms cells, ends with exit 2; the input file named
    // here does not exist.
    EXPECT_EQ(
        run(VXO_CLI_PATH, {"--home", home, "import", "lor", "x.lms", "--out", "y.vxo"}, dir.path()).exitCode,
        2);
    EXPECT_EQ(run(VXO_CLI_PATH,
                  {"--home", home, "import", "lor", "x.lms", "--out", "y.vxo", "--silence", "1000",
                   "--resolution", "40"},
                  dir.path())
                  .exitCode,
              2);
}

} // namespace
} // namespace vxo::test
