// Library files: the line form, making a library, and where merged elements land.
#include "LibraryFixture.h"

#include "kit/XmlWriter.h"
#include "library/LibraryElements.h"

#include <csignal>
#include <sys/resource.h>

namespace vxo::test {
namespace {

// Each case appends values of the given sizes. The sink must then have received every byte in
// order, including a value larger than the writer's whole buffer.
TEST(LibraryWriterTest, NothingIsCutAndFlushesKeepRoom) {
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces; // value sizes appended in turn
    };
    const Case cases[] = {
        {"small lines", {10, 20, 30}},
        {"a value larger than the buffer", {50, LibraryWriter::kCapacity + 5000, 50}},
        {"values that fill the buffer exactly", {LibraryWriter::kCapacity / 2, LibraryWriter::kCapacity / 2}},
        {"many lines past one buffer", std::vector<std::size_t>(3000, 90)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string written;
        std::vector<std::size_t> handOvers;
        // The sink records what it is handed and how much, and returns true to report a successful
        // hand-over.
        LibraryWriter w([&](std::string_view s) {
            written += s;
            handOvers.push_back(s.size());
            return true;
        });
        std::string expected;
        for (std::size_t n : c.pieces) {
            const std::string value(n, 'x');
            w.text("V", value);
            // Each text call is expected to write one whole line: the tag, the value and the
            // closing tag.
            expected += "<V>" + value + "</V>\n";
        }
        // flush hands over whatever is still buffered; without it the last lines would be missing
        // from written.
        ASSERT_TRUE(w.flush());
        EXPECT_EQ(written, expected);
        for (std::size_t n : handOvers)
            EXPECT_TRUE(n <= LibraryWriter::kCapacity || n > LibraryWriter::kCapacity - 100)
                << "a hand-over of " << n << " bytes";
    }
}

// Each of the characters ", <, > and & becomes one space, so the text keeps its length. Keys print
// the full 64-bit range, levels print with six decimals, and numbers print the full 32-bit range.
TEST(LibraryWriterTest, TextsHaveTheirSpecialsBlankedAndNumbersTheirForms) {
    std::string written;
    LibraryWriter w([&](std::string_view s) {
        written += s;
        return true;
    });
    w.open("EGroup");
    w.text("Description", "A \"big\" <tree> & star");
    w.key("GUID", 18446744073709551615ull);
    w.level("h_LevelValue", 12.5);
    w.number("Length", 4294967295u);
    w.close("EGroup");
    ASSERT_TRUE(w.flush());
    EXPECT_EQ(written, "<EGroup>\n<Description>A  big   tree    star</Description>\n"
                       "<GUID>18446744073709551615</GUID>\n<h_LevelValue>12.500000</h_LevelValue>\n"
                       "<Length>4294967295</Length>\n</EGroup>\n");
}

// The sink fails on its first call only. A value of exactly kCapacity is handed over at once and
// fails. The writer then stays failed: the next text is dropped, flush returns false, and the sink
// is never called again.
TEST(LibraryWriterTest, AFailedHandOverIsKeptAndLaterWritesDropped) {
    int calls = 0;
    LibraryWriter w([&](std::string_view) { return ++calls > 1 ? true : false; });
    w.text("V", std::string(LibraryWriter::kCapacity, 'x')); // goes out at once, and fails
    w.text("V", "y");
    EXPECT_TRUE(w.failed());
    EXPECT_FALSE(w.flush());
    EXPECT_EQ(calls, 1);
}

class MakeLibraryTest : public LibraryFixture {};

// A typed extension is replaced with .vxoLIB. An existing library brings up the replace question:
// No keeps it as it was, and Yes empties it to the two root lines. A leading dot, ".." or a slash
// in the name fails with a message.
TEST_F(MakeLibraryTest, NamesAndExistingLibraries) {
    struct Case {
        const char* typed;
        bool existing;
        Answer answer;
        MakeLibraryResult result;
        const char* file; // the library that must then hold only the root lines
        const char* message;
    };
    const Case cases[] = {
        {"Lights.old", false, Answer::Yes, MakeLibraryResult::Made, "Lights.vxoLIB", nullptr},
        {"Yard", false, Answer::Yes, MakeLibraryResult::Made, "Yard.vxoLIB", nullptr},
        {"Kept", true, Answer::No, MakeLibraryResult::Declined, nullptr, nullptr},
        {"Emptied", true, Answer::Yes, MakeLibraryResult::Made, "Emptied.vxoLIB", nullptr},
        {".hidden", false, Answer::Yes, MakeLibraryResult::Failed, nullptr, "Failed to Create New Library"},
        {"../Outside", false, Answer::Yes, MakeLibraryResult::Failed, nullptr,
         "Failed to Create New Library"},
        {"a/b", false, Answer::Yes, MakeLibraryResult::Failed, nullptr, "Failed to Create New Library"},
    };
    const std::string full = "<VXOLIBdata>\n<Layouts>\n</Layouts>\n</VXOLIBdata>\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        prompts.clear();
        // Uses the same name conversion as makeLibrary, so the file written here is the one it
        // finds.
        const auto existing = folder() / libraryFileName(c.typed);
        if (c.existing)
            writeText(existing, full);
        // An answer is queued only when the replace question is expected, so no stray answer is
        // left for a later case.
        if (c.existing)
            prompts.queueAnswer(c.answer);
        EXPECT_EQ(makeLibrary(folder(), c.typed, prompts), c.result);
        if (c.file) {
            EXPECT_EQ(readText(folder() / c.file), "<VXOLIBdata>\n</VXOLIBdata>\n");
        }
        if (c.existing && c.answer == Answer::No) {
            EXPECT_EQ(readText(existing), full);
        }
        if (c.existing) {
            EXPECT_EQ(prompts.entries().at(0).text, std::string(kReplaceLibraryQuestion));
        }
        if (c.message) {
            EXPECT_EQ(prompts.messages(), std::vector<std::string>{c.message});
        }
    }
    // Makes sure the "../Outside" case wrote no library one folder up, into the home folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "home" / "Outside.vxoLIB"));
}

class MergeTest : public LibraryFixture {};

// A layout goes in as the first element of a single Layouts section placed right after the root's
// opening line. Groups go into one EffectElements section after the layouts, just before the
// root's end. In both sections the newest element comes first.
TEST_F(MergeTest, LayoutsGoFirstInTheirSectionAndGroupsBeforeTheRootEnd) {
    RawChan& a = channel("Arch");
    place(a, 2, 3);
    const auto lib = library();
    ASSERT_TRUE(addLayout(lib, 111, "First"));
    auto lines = linesOf(readText(lib));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "<VXOLIBdata>");
    EXPECT_EQ(lines[1], "<Layouts>");
    EXPECT_EQ(lines[2], "<LayoutElement>");
    EXPECT_EQ(lines[lines.size() - 3], "</LayoutElement>");
    EXPECT_EQ(lines[lines.size() - 2], "</Layouts>");
    EXPECT_EQ(lines.back(), "</VXOLIBdata>");

    ASSERT_TRUE(addLayout(lib, 222, "Second"));
    std::string text = readText(lib);
    EXPECT_LT(text.find("<GUID>222</GUID>"), text.find("<GUID>111</GUID>"));
    EXPECT_EQ(text.find("<Layouts>"), text.rfind("<Layouts>"));

    ASSERT_TRUE(addGroup(lib, box({&a}, 0, 9), 333));
    text = readText(lib);
    EXPECT_LT(text.find("</Layouts>"), text.find("<EffectElements>"));
    // 32 is the length of "</EffectElements>\n</VXOLIBdata>\n": 17 + 1 + 13 + 1.
    EXPECT_EQ(text.substr(text.size() - 32), "</EffectElements>\n</VXOLIBdata>\n");
    ASSERT_TRUE(addGroup(lib, box({&a}, 0, 9), 444));
    text = readText(lib);
    EXPECT_LT(text.find("<GUID>444</GUID>"), text.find("<GUID>333</GUID>"));
    EXPECT_EQ(text.find("<EffectElements>"), text.rfind("<EffectElements>"));
    // The layout's working data file is gone once the merge has finished.
    EXPECT_FALSE(std::filesystem::exists(session.workingFolder() / kLayoutDataFile));
    EXPECT_TRUE(prompts.messages().empty());
}

// The file has only the root's opening line. The new section still goes right after it and ends
// the file, and no closing root line is added.
TEST_F(MergeTest, ALibraryWithoutItsRootLinesStillGetsTheSection) {
    const auto lib = folder() / "Odd.vxoLIB";
    writeText(lib, "<VXOLIBdata>\n");
    RawChan& a = channel("Arch");
    ASSERT_TRUE(addGroup(lib, box({&a}, 0, 3), 9));
    const auto lines = linesOf(readText(lib));
    EXPECT_EQ(lines[1], "<EffectElements>");
    EXPECT_EQ(lines.back(), "</EffectElements>");
}

TEST_F(MergeTest, NamesAreCleanedInTheCopyOnly) {
    RawChan& a = channel("Star \"top\" & <tree>");
    a.h_DimmingCurve = "Soft & <slow>";
    ViewGroup& g = session.tables().groups.emplace_back();
    g.name = "Front \"yard\"";
    g.add(a.key);
    const auto lib = library();
    ASSERT_TRUE(addLayout(lib, 5, "Mine & yours"));
    const std::string text = readText(lib);
    EXPECT_NE(text.find("<Name>Star  top     tree </Name>"), std::string::npos);
    EXPECT_NE(text.find("<h_DimmingCurve>Soft    slow </h_DimmingCurve>"), std::string::npos);
    EXPECT_NE(text.find("<GName>Front  yard </GName>"), std::string::npos);
    EXPECT_NE(text.find("<VGCName>Star  top     tree </VGCName>"), std::string::npos);
    EXPECT_NE(text.find("<Description>Mine   yours~Channel Count = 1 of which 0 RGB, 0 PixelPlane, 0 PP "
                        "Channels</Description>"),
              std::string::npos);
    EXPECT_EQ(a.name, "Star \"top\" & <tree>");
    EXPECT_EQ(a.h_DimmingCurve, "Soft & <slow>");
    EXPECT_EQ(g.name, "Front \"yard\"");
}

// Both kinds of merge fail on a library that does not exist, and each says so once; neither call
// creates the file.
TEST_F(MergeTest, MissingLibraryIsToldAndNothingIsMade) {
    RawChan& a = channel("Arch");
    const auto lib = folder() / "Gone.vxoLIB";
    EXPECT_FALSE(addGroup(lib, box({&a}, 0, 3), 9));
    EXPECT_FALSE(addLayout(lib, 9));
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{"Failed to Open XML Read File", "Failed to Open XML Read File"}));
    EXPECT_FALSE(std::filesystem::exists(lib));
}

// Files may grow no larger than the limit while it is set: writes past it fail as on a full disk.
class FileSizeLimit {
public:
    // Ignores SIGXFSZ, so a write past the limit fails with an error instead of ending the
    // process. Only the soft limit is lowered, which leaves the hard limit in place so the
    // destructor can raise the soft limit back.
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit l = m_old;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    // Puts back the old limit first, then the old signal handler.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limits in force before this object, restored on destruction.
    rlimit m_old{};
    // The SIGXFSZ handler that was set before this object.
    void (*m_oldHandler)(int) = nullptr;
};

// Twenty channels with an effect on every second cell from 0 to 38 make a group large enough that
// half its size is a real limit.
TEST_F(MergeTest, AFailedWriteLeavesTheLibraryUntouched) {
    std::vector<RawChan*> rows;
    for (int i = 0; i < 20; ++i) {
        RawChan& c = channel("Channel " + std::to_string(i));
        for (std::uint32_t cell = 0; cell < 40; cell += 2)
            place(c, cell, 2);
        rows.push_back(&c);
    }
    EffectGroupBox all;
    all.rows.assign(rows.begin(), rows.end());
    all.lastCell = 39;

    // The size of each element, from libraries that take them whole.
    const auto probe = folder() / "Probe.vxoLIB";
    // Both probes start from the same root-only file, so each measured size is that element plus
    // the same two lines.
    writeText(probe, "<VXOLIBdata>\n</VXOLIBdata>\n");
    ASSERT_TRUE(addLayout(probe, 77));
    const std::size_t layoutSize = std::filesystem::file_size(probe);
    writeText(probe, "<VXOLIBdata>\n</VXOLIBdata>\n");
    ASSERT_TRUE(addGroup(probe, all, 77));
    const std::size_t groupSize = std::filesystem::file_size(probe);
    std::filesystem::remove(probe);

    struct Case {
        const char* name;
        std::size_t libraryPadding; // bytes of earlier layouts already in the library
        std::size_t limit;          // the largest file that can be written
        bool layout;
    };
    // The third case pads the library with twice a layout's size. The working file then fits under
    // layoutSize + 100, but the merged library cannot.
    const Case cases[] = {
        {"a group merged into a small library", 0, groupSize / 2, false},
        {"a layout whose working file cannot be written", 0, layoutSize / 2, true},
        // The working file fits; the library with it does not.
        {"a layout merged into a library larger than the disk allows", 2 * layoutSize, layoutSize + 100,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompts.clear();
        const auto lib = folder() / "Full.vxoLIB";
        std::string before = "<VXOLIBdata>\n<Layouts>\n";
        // Zero-key layout elements are repeated until the text holds at least libraryPadding
        // bytes.
        while (before.size() < c.libraryPadding)
            before += "<LayoutElement>\n<GUID>0</GUID>\n</LayoutElement>\n";
        before += "</Layouts>\n</VXOLIBdata>\n";
        writeText(lib, before);
        bool ok = true;
        {
            // The limit is scoped to the merge call alone, so the test's own reads and writes
            // after it are not capped.
            const FileSizeLimit limit(c.limit);
            ok = c.layout ? addLayout(lib, 77) : addGroup(lib, all, 77);
        }
        EXPECT_FALSE(ok);
        // The failed merge must leave the library byte for byte as it was.
        EXPECT_EQ(readText(lib), before);
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kXmlSaveError)});
        // Every entry in the folder must be Full.vxoLIB, so neither a temporary file nor the probe
        // is left behind.
        for (const auto& e : std::filesystem::directory_iterator(folder()))
            EXPECT_EQ(e.path().filename(), "Full.vxoLIB");
        EXPECT_FALSE(std::filesystem::exists(session.workingFolder() / kLayoutDataFile));
    }
}

} // namespace
} // namespace vxo::test
