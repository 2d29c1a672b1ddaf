/*
 * Drives vxo-cli edit subcommands against a sequence the fixture builds. The sequence is made
 * through the CLI, then opened in-process to add the active view group "Yard" with channels A, B
 * and C, so grid rows 0-2 are A, B, C. Each test edits through the CLI and then checks the result
 * through starts(), which reopens the saved file. backups() counts ".vxo1" files beside the
 * sequence, so a test can check that a successful edit adds one and a refused edit adds none.
 */
#include "e2e/Run.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {
namespace {

namespace fs = std::filesystem;

class EditCli : public ::testing::Test {
protected:
    TempDir dir;
    std::string home = (dir / "home").string();
    std::string seq = (dir / "Show.vxo").string();

    void SetUp() override {
        ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "new", seq, "--silence", "5000"}, dir.path()).exitCode,
                  0);
        App app(home);
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        ViewGroup& yard = app.session.tables().groups.emplace_back();
        yard.name = "Yard";
        for (const char* name : {"A", "B", "C"}) {
            ChannelSpec s;
            s.key = app.session.newKey();
            s.name = name;
            // Only C is made an RGB channel.
            s.rgb = name[0] == 'C';
            yard.add(app.session.addChannel(s)->key);
        }
        app.session.document().h_WhichViewableWorkGroupIsActive = "Yard"; // the grid shows A, B, C
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
        // Taken after the set-up's own save, so tests compare against this count rather than zero.
        initialBackups = backups();
    }
    std::size_t initialBackups = 0; // the set-up's own save keeps one
    // Prepends --home, edit and the sequence path, so callers pass only the subcommand and its
    // options.
    RunResult edit(std::vector<std::string> words) {
        words.insert(words.begin(), {"--home", home, "edit", seq});
        return run(VXO_CLI_PATH, words, dir.path());
    }
    // The start cells of each channel's effects, as a reopened sequence has them.
    std::map<std::string, std::vector<std::uint32_t>> starts() {
        App app(home);
        EXPECT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        std::map<std::string, std::vector<std::uint32_t>> out;
        for (std::size_t i = 0; i < app.session.channels().size(); ++i) {
            const RawChan& c = app.session.channels()[i];
            c.ChanEffects.forEach([&](std::uint32_t cell, GuidKey) { out[c.name].push_back(cell); });
        }
        return out;
    }
    std::size_t backups() {
        std::size_t n = 0;
        for (const auto& e : fs::directory_iterator(dir.path()))
            n += e.path().extension() == ".vxo1";
        return n;
    }
};

TEST_F(EditCli, CommandsChangeTheSavedSequenceAndSayWhat) {
    // Row 0 is A; the effect covers cells 2-5.
    auto r = edit({"place", "--channel", "A", "--cell", "2", "--length", "4", "--level", "60"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"channel\":\"A\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"added\":1"), std::string::npos) << r.out;
    EXPECT_EQ(backups(), initialBackups + 1);

    // Row 0 cells 0-9, holding A's effect at 2, are pasted at row 1 cell 20, so B gets an effect
    // starting at 22.
    r = edit({"copy", "--rows", "0-0", "--cells", "0-9", "--to-row", "1", "--to-cell", "20"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = edit({"define-group", "--name", "Blip", "--elements", "Ramp_Up:2:0:100,Level:1:100"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Blip spans 3 cells (Ramp_Up 2 plus Level 1), so butted over cells 30-38 it fits three times
    // on C. That makes six effects, starting at 30, 32, 33, 35, 36 and 38.
    r = edit({"group", "--name", "Blip", "--rows", "2-2", "--cells", "30-38", "--mode", "butted"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = edit({"chase", "--rows", "2-2", "--cells", "30-38", "--colors", "FF0000,0000FF"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("\"rewritten\":6"), std::string::npos) << r.out;
    // Removes A's only effect, the one at cell 2.
    r = edit({"delete", "--rows", "0-0", "--cells", "0-3"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto s = starts();
    EXPECT_FALSE(s.contains("A"));
    EXPECT_EQ(s.at("B"), std::vector<std::uint32_t>{22});
    EXPECT_EQ(s.at("C"), (std::vector<std::uint32_t>{30, 32, 33, 35, 36, 38}));

    // B and C whole onto rows A and B; then B emptied.
    r = edit({"copy-channels", "--rows", "1-2", "--to-row", "0"});
    // B's effects go onto row 0 (A) and C's onto row 1 (B). C itself is unchanged.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = edit({"remove-all", "--rows", "1-1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto t = starts();
    // A now holds what B had; B was emptied by remove-all; C still matches the earlier result.
    EXPECT_EQ(t.at("A"), std::vector<std::uint32_t>{22});
    EXPECT_FALSE(t.contains("B"));
    EXPECT_EQ(t.at("C"), s.at("C"));
}

TEST_F(EditCli, PasteReplacesWhatLiesUnderItAndPlaceNeverCovers) {
    // This effect covers cells 60-79.
    auto r = edit({"place", "--channel", "A", "--cell", "60", "--length", "20", "--level", "50"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = edit({"place", "--channel", "A", "--cell", "90", "--length", "1", "--level", "80"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Pasted inside the effect at 60: that one is cut to end where the paste begins.
    r = edit({"copy", "--rows", "0-0", "--cells", "90-90", "--to-row", "0", "--to-cell", "65"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("1 cut short"), std::string::npos) << r.err;
    // The effect at 60 now ends at 64, and the one-cell paste sits at 65.
    EXPECT_EQ(starts().at("A"), (std::vector<std::uint32_t>{60, 65, 90}));

    // Inside what is left of it: refused, with the message, and the file as it was.
    const std::string before = slurp(seq);
    // Cell 62 lies within 60-64, so the place is refused.
    r = edit({"place", "--channel", "A", "--cell", "62", "--length", "1", "--level", "10"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the cells already hold an effect"), std::string::npos) << r.err;
    EXPECT_EQ(slurp(seq), before);
    // The cells the cut gave up are free again.
    r = edit({"place", "--channel", "A", "--cell", "70", "--length", "5", "--level", "10"});
    // Cells 70-74 lie in the span 66-79 that the cut released.
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

// Each refused edit must leave the file and the backup count unchanged. Exit 1 is used for
// requests the sequence cannot satisfy, and 2 for the cases marked as usage errors.
TEST_F(EditCli, BadInputLeavesTheSequenceAlone) {
    const std::string before = slurp(seq);
    const struct {
        std::vector<std::string> words;
        int exitCode;
    } cases[] = {
        {{"delete", "--rows", "0-9", "--cells", "0-3"}, 1},     // past the last row
        {{"delete", "--rows", "0-0", "--cells", "0-99999"}, 1}, // past the last cell
        {{"copy", "--rows", "0-0", "--cells", "0-3", "--to-row", "3", "--to-cell", "0"}, 1}, // off the bottom
        {{"group", "--name", "None", "--rows", "0-0", "--cells", "0-3", "--mode", "random"},
         1}, // no such group
        {{"group", "--name", "G", "--rows", "0-0", "--cells", "0-3", "--mode", "random", "--seed", "0"}, 2},
        {{"place", "--channel", "A", "--cell", "198", "--length", "5", "--ramp-up"}, 1}, // past the end
        {{"place", "--channel", "A", "--cell", "1", "--length", "5"}, 2},
        {{"chase", "--rows", "0-0", "--cells", "0-3", "--colors", "red,blue"}, 2},
        {{"mirror"}, 2},
        {{"copy-channels", "--rows", "0-1"}, 2},                  // no target row
        {{"copy-channels", "--rows", "0-5", "--to-row", "0"}, 1}, // past the last row
        {{"remove-all", "--rows", "2-3"}, 1},                     // past the last row
    };
    for (const auto& k : cases) {
        const auto r = edit(k.words);
        EXPECT_EQ(r.exitCode, k.exitCode) << k.words[0] << ": " << r.err;
        // No refusal prints any result on stdout.
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(slurp(seq), before);
    EXPECT_EQ(backups(), initialBackups);
}

} // namespace
} // namespace vxo::test
