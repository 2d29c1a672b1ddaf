/*
 * Drives importLabels with tab-separated label text written to a file and checks the word effects
 * it places on a word channel. The table test builds a fresh ImportApp and word channel for each
 * case and runs the import. It then pairs each stored effect with its start cell and compares the
 * list, and the skipped-line count, with the expected ones. The second test checks that a channel
 * without the word setting, and a path that cannot be read, are each refused with their own
 * message and leave no effects.
 */
#include "ImportFixture.h"

#include "import/ImportMessages.h"
#include "import/LabelImport.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::ImportApp;

// Builds the kind of channel importLabels accepts: special is set to 2, which the plain channel in
// the second test lacks. It is white by default so the first test can see the import recolour it.
RawChan& wordChannel(ImportApp& app, std::uint32_t color = 0xFFFFFF) {
    ChannelSpec spec;
    spec.key = app.session.newKey();
    spec.name = "Words";
    spec.special = 2;
    spec.color = color;
    return *app.session.addChannel(spec);
}

// The defaulted equality lets EXPECT_EQ on the vectors compare cell, length, word and their order
// all at once.
struct Label {
    std::uint32_t cell;
    std::uint16_t length;
    std::string word;
    bool operator==(const Label&) const = default;
};

TEST(LabelImport, LabelsBecomeWordEffectsByTheDocumentedRules) {
    // 2000 ms at 50 ms cells: 41 cells, the limit is cell 39.
    struct Case {
        const char* name;
        std::string text;
        std::vector<Label> labels;
        std::uint64_t skipped;
    } cases[] = {
        {"a plain label", "0.100000\t0.300000\tJingle\n", {{2, 5, "Jingle"}}, 0},
        {"leading blanks and CR LF", "   0.1\t0.3\tBells\r\n", {{2, 5, "Bells"}}, 0},
        {"a decimal comma", "0,1\t0,3\tAll\n", {{2, 5, "All"}}, 0},
        {"a cell boundary stays in its cell", "0.15\t0.25\tWay\n", {{3, 3, "Way"}}, 0},
        {"starting where the last one ended moves on a cell",
         "0.1\t0.3\tOh\n0.3\t0.5\tWhat\n",
         {{2, 5, "Oh"}, {7, 4, "What"}},
         0},
        {"without two tabs", "0.1\t0.3\n", {}, 1},
        {"a negative time", "-0.5\t0.3\tEarly\n", {}, 1},
        {"garbage times", "x\t0.3\tBad\n", {}, 1},
        {"a point label has no length", "0.5\t0.5\tPoint\n", {}, 1},
        {"at the limit", "1.95\t2.0\tLate\n", {}, 1},
        {"the end lowered to the limit", "1.8\t5\tTail\n", {{36, 4, "Tail"}}, 0},
        {"a long word is cut",
         "0.1\t0.3\tabcdefghijklmnopqrstuvwxyz0123456789\n",
         {{2, 5, "abcdefghijklmnopqrstuvwxyz012"}},
         0},
    };
    // Cells are 50 ms and a label's end cell counts as part of it. So 0.1 to 0.3 s covers cells 2
    // through 6, length 5. A second label starting at 0.3 s begins at cell 7 because cell 6 is
    // taken, so ending at 0.5 s gives length 4. A span of 1.8 to 5 s becomes cells 36 through 39,
    // length 4.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own app and channel, so colours and effects from one case do not
        // carry into the next.
        ImportApp app(2000);
        RawChan& words = wordChannel(app);
        const ImportReport r = importLabels(app.session, app.store, words, app.write("l.txt", c.text));
        EXPECT_TRUE(r.completed);
        std::vector<Label> got;
        const auto starts = app.startsOf(words);
        const auto effects = app.effectsOf(words);
        // Starts and effects are read from the same channel and indexed together, so both lists
        // are taken to be in the same order and of the same size.
        for (std::size_t i = 0; i < effects.size(); ++i) {
            got.push_back({starts[i], effects[i].E_Length, effects[i].animationWord()});
            EXPECT_EQ(effects[i].E_Cmd, kLevel);
            EXPECT_EQ(effects[i].E_SpecialEffect, 1);
            EXPECT_FLOAT_EQ(effects[i].E_LevelValue, app.session.document().DefaultLevel);
        }
        EXPECT_EQ(got, c.labels);
        EXPECT_EQ(r.linesSkipped, c.skipped);
        EXPECT_EQ(words.color, 0x969696u) << "a white word channel turns grey";
    }
}

TEST(LabelImport, OnlyAWordChannelAndAReadableFileAreTaken) {
    ImportApp app(2000);
    ChannelSpec plain;
    plain.key = app.session.newKey();
    plain.name = "Tree";
    RawChan& tree = *app.session.addChannel(plain);
    // The plain channel, with no special value, is refused with kNotWordChannel.
    EXPECT_FALSE(importLabels(app.session, app.store, tree, app.write("l.txt", "0.1\t0.3\tA\n")).completed);
    RawChan& words = wordChannel(app, 0x123456);
    EXPECT_FALSE(importLabels(app.session, app.store, words, app.dir / "missing.txt").completed);
    EXPECT_EQ(app.prompts.messages(),
              (std::vector<std::string>{std::string(kNotWordChannel), std::string(kLabelFileUnreadable)}));
    EXPECT_EQ(words.color, 0x123456u);
    EXPECT_EQ(app.store.effectCount(), 0u);
}

} // namespace
} // namespace vxo
