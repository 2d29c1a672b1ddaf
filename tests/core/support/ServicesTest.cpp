#include "support/Files.h"
#include "support/InstanceLock.h"
#include "support/TempDir.h"
#include "support/TraceWriter.h"
#include "support/UserPrompts.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>
#include <vector>

namespace vxo {
namespace {

TEST(TraceWriter, AppendsDatedLinesFromManyThreads) {
    test::TempDir dir;
    FixedClock clock({2012, 12, 9, 19, 5, 30});
    TraceWriter trace(clock);
    const auto file = dir / "VXO_TcpIpError.txt";
    trace.write(file, "first");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                trace.write(file, "player did not answer");
        });
    for (auto& t : threads)
        t.join();
    const std::string text = *readWholeFile(file);
    EXPECT_TRUE(text.starts_with("12/09/12, 7:05 PM: - first\n\n"));
    const std::string line = "12/09/12, 7:05 PM: - player did not answer\n\n";
    std::size_t count = 0;
    for (auto p = text.find(line); p != std::string::npos; p = text.find(line, p + 1))
        ++count;
    EXPECT_EQ(count, 200u);
    EXPECT_EQ(text.size(), std::string("12/09/12, 7:05 PM: - first\n\n").size() + 200 * line.size());
}

TEST(TraceWriter, MidnightShowsABlankTimeAndMissingFolderIsSkipped) {
    FixedClock clock({2012, 12, 9, 0, 0, 0});
    EXPECT_EQ(TraceWriter::formatLine(clock.now(), "x"), "12/09/12,  : - x\n\n");
    TraceWriter trace(clock);
    trace.write("/nonexistent-folder-vxo/trace.txt", "lost"); // must not throw or crash
}

TEST(ErrorBoxes, ExactTexts) {
    EXPECT_EQ(
        fatalErrorText("Store failed", "EFFECT", 26),
        "ERROR -->  Exit Program\n\r\n\rStore failed\n\r\n\rEFFECT\n\r\n\r26   0           Hex:  1A   0\n\r");
    EXPECT_EQ(nonFatalErrorText("Unable to Allocate FindServer Thread", "", 255, 16),
              "ERROR -->  Program\n\r\n\rUnable to Allocate FindServer Thread\n\r\n\r\n\r\n\r255   16        "
              "   Hex:  FF   10\n\r");

    ScriptedPrompts prompts;
    showNonFatalError(prompts, "a", "b", 1, 2);
    showFatalError(prompts, "c", "d", 3);
    ASSERT_EQ(prompts.entries().size(), 2u);
    EXPECT_EQ(prompts.entries()[0].title, "ERROR");
    EXPECT_FALSE(prompts.entries()[0].kind == "fatal");
    EXPECT_EQ(prompts.entries()[1].kind, "fatal");
    EXPECT_TRUE(prompts.fatalShown());
}

TEST(InstanceLock, OnlyOneHolderAtATime) {
    test::TempDir dir;
    const auto lockFile = dir / "run" / "vxo.lock";
    {
        InstanceLock first;
        ASSERT_TRUE(first.acquire(lockFile));
        InstanceLock second;
        EXPECT_FALSE(second.acquire(lockFile));
        EXPECT_FALSE(second.held());
    }
    InstanceLock again; // released when the holder went away
    EXPECT_TRUE(again.acquire(lockFile));
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
    test::TempDir dir;
    const auto target = dir / "seq.vxo";
    std::ofstream(target) << "old";
    {
        AtomicFile f(target);
        ASSERT_TRUE(f.open());
        ASSERT_TRUE(f.write(std::string_view("new content")));
        EXPECT_EQ(*readWholeFile(target), "old"); // not yet
    }                                             // dropped without commit
    EXPECT_EQ(*readWholeFile(target), "old");
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".saving"));

    AtomicFile f(target);
    ASSERT_TRUE(f.open());
    ASSERT_TRUE(f.write(std::string_view("new content")));
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(*readWholeFile(target), "new content");

    AtomicFile nowhere(dir / "missing" / "seq.vxo");
    EXPECT_FALSE(nowhere.open());
    EXPECT_FALSE(nowhere.commit());
}

TEST(CreateFolder, MakesEveryLevelAndAcceptsExisting) {
    test::TempDir dir;
    EXPECT_TRUE(createFolder(dir / "a/b/c"));
    EXPECT_TRUE(createFolder(dir / "a/b/c"));
    std::ofstream(dir / "file") << "x";
    EXPECT_FALSE(createFolder(dir / "file"));
}

} // namespace
} // namespace vxo
