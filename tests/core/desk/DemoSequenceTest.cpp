#include "desk/DemoSequence.h"
#include "audio/PcmFile.h"
#include "audio/SongFiles.h"
#include "audio/SongImport.h"
#include "channels/DisplayGroups.h"
#include "editor/Renderer.h"
#include "model/ViewGroup.h"
#include "seqfile/SequenceFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/App.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vxo {
namespace {

namespace fs = std::filesystem;

using test::App;

TEST(DemoSequence, LoadsBackWithItsYardAndRendersEveryChannelFromItsEffects) {
    test::TempDir dir;
    const fs::path seq = dir / "Demo" / "Demo.vxo";
    {
        App maker(dir / "home");
        ASSERT_TRUE(makeDemoSequence(maker.session, maker.store, maker.progress, seq))
            << (maker.prompts.messages().empty() ? "" : maker.prompts.messages().back());
        EXPECT_EQ(maker.prompts.messages(), std::vector<std::string>{std::string(kSaveComplete)});
    }
    // Only the sequence's own files stay: the song's WAV was temporary.
    for (const auto& entry : fs::directory_iterator(dir / "Demo"))
        EXPECT_NE(upperExtension(entry.path()), "WAV") << entry.path();

    App app(dir / "home");
    ASSERT_TRUE(openSequence(app.session, app.store, app.progress, seq.string()));
    Session& s = app.session;
    EXPECT_FALSE(s.flags().modified) << "nothing was missing from the file, not even the master channel";
    const MyDocument& doc = s.document();
    ASSERT_TRUE(doc.songPresent);
    auto song = PcmReader::open(songFile(s));
    ASSERT_TRUE(song.has_value());
    const double seconds = song->readableFrames() / double(kPcmRate);
    EXPECT_GT(seconds, 25);
    EXPECT_LT(seconds, 40);
    EXPECT_GT(doc.h_MaxWavAudio, 10000); // a tune, not silence

    std::vector<GuidKey> trees;
    for (int i = 1; i <= kDemoTrees; ++i) {
        const RawChan* tree = s.channels().findByName(std::string(kDemoTreePrefix) + std::to_string(i));
        ASSERT_NE(tree, nullptr) << i;
        EXPECT_EQ(tree->controller, 1);
        EXPECT_EQ(tree->controllerChannel, i);
        trees.push_back(tree->key);
    }
    const RawChan* arch = s.channels().findByName(kDemoArch);
    ASSERT_NE(arch, nullptr);
    EXPECT_NE(arch->h_RGB, 0);
    const RawChan* parent = s.channels().findByName(kDemoSegment);
    ASSERT_NE(parent, nullptr);
    EXPECT_TRUE(isSegmentParent(*parent));
    std::vector<GuidKey> members = parent->members.slots();
    std::erase(members, GuidKey{0});
    EXPECT_EQ(members, trees);

    // The active group gives the trees and the arch as rows.
    EXPECT_EQ(doc.h_WhichViewableWorkGroupIsActive, kDemoGroup);
    GridRows grid;
    ASSERT_TRUE(activateGroup(s, app.store, grid, doc.h_WhichViewableWorkGroupIsActive));
    std::vector<GuidKey> yard = trees;
    yard.push_back(arch->key);
    EXPECT_EQ(grid.rows, yard);

    Renderer renderer(s, app.store);
    renderer.rebuildAll(RebuildFor::Output, app.progress);
    EXPECT_TRUE(app.prompts.entries().empty());
    const std::uint32_t cells = doc.numberOfTimeCells();
    for (GuidKey key : yard) {
        const RawChan& c = *s.channels().findByKey(key);
        ASSERT_GT(c.ChanEffects.count(), 0u) << c.name;
        // Effects lie inside the sequence, one after another, and each lights its first cell.
        std::uint32_t free = 0;
        for (std::size_t i = 0; i < c.ChanEffects.count(); ++i) {
            const auto [cell, effect] = c.ChanEffects.entry(i);
            const auto e = app.store.readEffect(effect);
            ASSERT_TRUE(e.has_value()) << c.name << " cell " << cell;
            EXPECT_GE(cell, free) << c.name << " overlaps at cell " << cell;
            free = cell + e->E_Length;
            EXPECT_LE(free, cells) << c.name;
            EXPECT_GT(c.levels[cell], 0.0f) << c.name << " cell " << cell;
        }
        // Lit somewhere, dark somewhere: the show moves.
        EXPECT_LT(*std::min_element(c.levels.begin(), c.levels.end()),
                  *std::max_element(c.levels.begin(), c.levels.end()))
            << c.name;
    }
    EXPECT_GT(std::set<std::uint32_t>(arch->colors.begin(), arch->colors.end()).size(), 8u);
}

TEST(DemoSequence, RefusesAnExistingFileAndLeavesItAlone) {
    test::TempDir dir;
    const fs::path seq = dir / "Demo.vxo";
    {
        AtomicFile f(seq);
        ASSERT_TRUE(f.open() && f.write("mine") && f.commit());
    }
    App app(dir / "home");
    EXPECT_FALSE(makeDemoSequence(app.session, app.store, app.progress, seq));
    EXPECT_EQ(app.prompts.messages(), std::vector<std::string>{std::string(kDemoExists) + seq.string()});
    EXPECT_EQ(readWholeFile(seq).value_or(""), "mine");
    EXPECT_FALSE(app.session.document().sequenceLoaded);
}

} // namespace
} // namespace vxo
