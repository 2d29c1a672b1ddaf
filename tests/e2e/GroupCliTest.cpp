/*
 * Creates an empty sequence with the CLI, then opens it in-process through App to add four
 * channels, a level effect on A and a group named "Yard" holding A, Seg and B, and saves it before
 * App goes out of scope. The group subcommand's --activate output is then checked with and without
 * --show-members, for a name that matches nothing, and with no --activate at all. Last, the
 * sequence is reopened to confirm that the command's refresh left nothing behind in the store.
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

TEST(GroupCli, ActivatePrintsTheRowsAGroupGives) {
    TempDir dir;
    const std::string home = (dir / "home").string();
    const std::string seq = (dir / "Show.vxo").string();
    ASSERT_EQ(run(VXO_CLI_PATH, {"--home", home, "new", seq, "--silence", "10000"}, dir.path()).exitCode, 0);

    GuidKey a = 0, b = 0, seg = 0;
    {
        App app(home);
        Session& session = app.session;
        EffectStore& store = app.store;
        ASSERT_TRUE(openSequence(session, store, app.progress, seq));
        auto add = [&](const char* name, std::uint8_t segment) {
            ChannelSpec s;
            s.key = session.newKey();
            s.name = name;
            s.segment = segment;
            return session.addChannel(s);
        };
        RawChan* ca = add("A", 0);
        RawChan* cb = add("B", 0);
        // Seg sits on segment 1 and takes A and C, both segment-0 channels, as its members.
        RawChan* cs = add("Seg", 1);
        cs->members.add(ca->key);
        // A second member that differs from A gives the parent a mismatch effect on refresh.
        cs->members.add(add("C", 0)->key);
        EffectData e = session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Active = 1;
        e.E_Length = 5;
        e.E_LevelValue = 50;
        ASSERT_EQ(store.addEffect(e), kStoreOk);
        // Only A gets the effect, at cell 2, so A and C differ.
        ca->ChanEffects.set(2, e.E_Guid);
        a = ca->key;
        b = cb->key;
        seg = cs->key;
        ViewGroup& g = session.tables().groups.emplace_back();
        g.name = "Yard";
        for (GuidKey k : {a, seg, b})
            g.add(k);
        ASSERT_EQ(saveSequence(session, store, app.progress), SaveResult::Saved);
    }
    auto quoted = [](GuidKey k) {
        return "\"" + std::to_string(k) + "\"";
    };
    const auto rows = run(VXO_CLI_PATH, {"--home", home, "group", seq, "--activate", "yard"}, dir.path());
    ASSERT_EQ(rows.exitCode, 0) << rows.err;
    // Asked as "yard" for a group named "Yard", the lookup still matches. The default rows leave
    // out A, a member of Seg, while --show-members lists all three in group order.
    EXPECT_EQ(rows.out, "[" + quoted(seg) + "," + quoted(b) + "]\n");
    const auto all =
        run(VXO_CLI_PATH, {"--home", home, "group", seq, "--activate", "Yard", "--show-members"}, dir.path());
    EXPECT_EQ(all.out, "[" + quoted(a) + "," + quoted(seg) + "," + quoted(b) + "]\n");
    const auto missing = run(VXO_CLI_PATH, {"--home", home, "group", seq, "--activate", "Nope"}, dir.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("Sync Error Finding Work Viewable Group by Name"), std::string::npos);
    // Without --activate the command exits 2, not the 1 of a failed lookup.
    EXPECT_EQ(run(VXO_CLI_PATH, {"--home", home, "group", seq}, dir.path()).exitCode, 2);

    // Nothing is saved, so nothing the refresh made may stay behind in the store.
    App after(home);
    ASSERT_TRUE(openSequence(after.session, after.store, after.progress, seq));
    EXPECT_EQ(after.store.effectCount(), 1u);
}

} // namespace
} // namespace vxo::test
