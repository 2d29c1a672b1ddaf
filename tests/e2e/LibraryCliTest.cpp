/*
 * Walks one library file, kept in the home's Library folder, through the library subcommands:
 * make, add-layout, add-group, list, insert, load-layout and make again. A sequence with four
 * channels, level effects on its first two rows and a group named "Yard" is built in-process
 * first. The keys that add-layout and add-group print are taken from their JSON with a regex and
 * passed back to insert and load-layout. After each command that writes, the sequence is reopened
 * through App to check what reached the disk.
 */
#include "e2e/Run.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <regex>

namespace vxo::test {
namespace {

// Returns the digits of the first "key":"..." pair, or an empty string when there is none, which
// the callers assert against.
std::string keyOf(const std::string& json) {
    std::smatch m;
    return std::regex_search(json, m, std::regex("\"key\":\"([0-9]+)\"")) ? m[1].str() : std::string();
}

TEST(LibraryCli, MakeAddListInsertAndLoadALayout) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Show.vxo").string();
    // Puts --home first so every call uses the test's own home.
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--home", home});
        return run(VXO_CLI_PATH, args, dir.path());
    };
    ASSERT_EQ(cli({"new", seq, "--silence", "10000"}).exitCode, 0);
    std::vector<GuidKey> keys;
    {
        App app(home);
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        for (const char* name : {"Arch", "Bush", "Star", "Tree"}) {
            ChannelSpec s;
            s.key = app.session.newKey();
            s.name = name;
            keys.push_back(app.session.addChannel(s)->key);
        }
        // Row 0 gets a level of 60 at cell 1 and row 1 a level of 61 at cell 2, each 3 cells long.
        // Where they land after an insert then shows both the row order and the cell offset.
        for (std::uint32_t row = 0; row < 2; ++row) {
            EffectData e = app.session.newEffect();
            e.E_Cmd = kLevel;
            e.E_Length = 3;
            e.E_LevelValue = 60.0f + row;
            ASSERT_EQ(app.store.addEffect(e), kStoreOk);
            app.session.channels().findByKey(keys[row])->ChanEffects.set(1 + row, e.E_Guid);
        }
        ViewGroup& g = app.session.tables().groups.emplace_back();
        g.name = "Yard";
        for (GuidKey k : keys)
            g.add(k);
        ASSERT_EQ(saveSequence(app.session, app.store, app.progress), SaveResult::Saved);
    }

    // Given "Lights.old", make still names the file Lights.vxoLIB; later calls pass the name with
    // or without that extension.
    const auto made = cli({"library", "make", "Lights.old"});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.out.find("\"library\":\"Lights.vxoLIB\""), std::string::npos);
    const auto lib = std::filesystem::path(home) / "Library" / "Lights.vxoLIB";
    EXPECT_EQ(slurp(lib), "<VXOLIBdata>\n</VXOLIBdata>\n");

    const auto layout = cli({"library", "add-layout", "Lights", "--sequence", seq, "--description", "Yard"});
    ASSERT_EQ(layout.exitCode, 0) << layout.err;
    const auto group = cli({"library", "add-group", "Lights.vxoLIB", "--sequence", seq, "--description",
                            "Pair", "--rows", "0-1", "--cells", "0-9", "--display-group", "Yard"});
    ASSERT_EQ(group.exitCode, 0) << group.err;
    const std::string layoutKey = keyOf(layout.out);
    const std::string groupKey = keyOf(group.out);
    ASSERT_FALSE(layoutKey.empty());
    ASSERT_FALSE(groupKey.empty());

    const auto listed = cli({"library", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"description\":\"Layout Yard\\nChannel Count = 4 of which 0 RGB"),
              std::string::npos)
        << listed.out;
    // The listed length of 5 tics covers cells 0 to 4, cell 4 being the last of row 1's 3-cell
    // effect from cell 2. At 50 ms a tic, 5 tics give the 0.250 seconds.
    EXPECT_NE(
        listed.out.find("\"key\":\"" + groupKey +
                        "\",\"resolution\":2,\"resolutionText\":\"50 "
                        "msec\",\"channels\":2,\"length\":5,\"lengthText\":\"5 Tics or 0.250 Seconds\""),
        std::string::npos)
        << listed.out;

    // Too few rows below the click: refused, the sequence unchanged.
    const std::string before = slurp(seq);
    const auto sameFile = [&] {
        return slurp(seq) == before;
    }; // a byte dump would drown the report
    // The group is two rows high, so a click on row 3 needs a fifth channel, while the display
    // group Yard has only four.
    const auto refused = cli({"library", "insert", "Lights", "--sequence", seq, "--key", groupKey, "--row",
                              "3", "--cell", "20", "--display-group", "Yard"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("not enough Channels - Height Wise"), std::string::npos);
    EXPECT_TRUE(sameFile());

    // Row 2 fits: the two copied rows go onto rows 2 and 3.
    const auto inserted = cli({"library", "insert", "Lights", "--sequence", seq, "--key", groupKey, "--row",
                               "2", "--cell", "20", "--display-group", "Yard"});
    ASSERT_EQ(inserted.exitCode, 0) << inserted.err;
    EXPECT_EQ(inserted.out, "{\"inserted\":2,\"clipped\":0,\"saved\":true}\n");
    {
        App app(home);
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq));
        for (std::uint32_t row = 2; row < 4; ++row) {
            const RawChan& c = *app.session.channels().findByKey(keys[row]);
            ASSERT_EQ(c.ChanEffects.count(), 1u);
            // Each effect moves by the click cell 20 and keeps its row order: row 2 gets cell 21
            // and level 60, row 3 gets cell 22 and level 61.
            EXPECT_EQ(c.ChanEffects.entry(0).cell, 20u + row - 1);
            EXPECT_FLOAT_EQ(app.store.readEffect(c.ChanEffects.entry(0).key)->E_LevelValue, 60.0f + row - 2);
        }
    }

    const std::string yard = (dir / "Yard.vxo").string();
    const auto loaded =
        cli({"library", "load-layout", "Lights", "--layout", layoutKey, "--out", yard, "--silence", "5000"});
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_NE(loaded.out.find("\"channelsAdded\":4,\"groupsAdded\":1"), std::string::npos) << loaded.out;
    {
        App app(home);
        ASSERT_TRUE(openSequence(app.session, app.store, app.progress, yard));
        for (GuidKey k : keys)
            EXPECT_NE(app.session.channels().findByKey(k), nullptr);
        ASSERT_EQ(app.session.tables().groups.size(), 1u);
        // The loaded group keeps the original channel keys in their original order.
        EXPECT_EQ(app.session.tables().groups[0].channels(), keys);
    }
    const auto again = cli({"library", "load-layout", "Lights", "--layout", layoutKey, "--out", yard});
    EXPECT_EQ(again.exitCode, 1);
    // Loading into an existing sequence is refused, and the message points to the --existing
    // option.
    EXPECT_NE(again.err.find("--existing"), std::string::npos);

    // Making the library again keeps it unless the user agrees.
    const std::string full = slurp(lib);
    // Without --yes, make over an existing library exits 1 and leaves its bytes alone; with --yes,
    // the library is reset to the empty root.
    EXPECT_EQ(cli({"library", "make", "Lights"}).exitCode, 1);
    EXPECT_EQ(slurp(lib), full);
    EXPECT_EQ(cli({"--yes", "library", "make", "Lights"}).exitCode, 0);
    EXPECT_EQ(slurp(lib), "<VXOLIBdata>\n</VXOLIBdata>\n");
}

} // namespace
} // namespace vxo::test
