/*
 * Shared helpers and a gtest fixture for the library tests. readText, writeText and linesOf handle
 * whole files and split them into lines. LibraryFixture builds a session with its home folders and
 * an open effect store, and sets up a 40-cell sequence marked as having a song. Tests make
 * channels with channel(), then put effects on them with place(), which stores each effect before
 * keying it at a cell. box() gathers rows into an EffectGroupBox. addGroup and addLayout call the
 * library add functions with the fixture's session, store, progress and prompts. SetUp opens the
 * store and TearDown closes it, so every test runs between the two.
 */
#pragma once

#include "editor/Renderer.h"
#include "library/LibraryAdd.h"
#include "library/LibraryFile.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vxo::test {

// Binary mode returns the bytes exactly as stored, with no newline translation.
inline std::string readText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file is truncated and rewritten whole. The temporary stream closes at the end of the
// statement, so the file is complete when this returns.
inline void writeText(const std::filesystem::path& p, std::string_view text) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << text;
}

// getline drops each '\n', and a final newline does not add an empty last line.
inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// A session with an open store, a 40-cell sequence at 50 ms with its song, and the Library folder.
class LibraryFixture : public ::testing::Test {
protected:
    TempDir dir;
    // A fixed clock keeps anything the session stamps with the time the same from run to run.
    FixedClock clock{{2021, 12, 1, 18, 30, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;

    void SetUp() override {
        session.createHomeFolders();
        // An ASSERT here stops the test before it touches a store that did not open.
        ASSERT_TRUE(store.open(dir.path(), "Seq"));
        // The sequence is 40 cells long; effect boxes and insert positions in these tests lie
        // within that.
        session.document().h_SizeOfDataArrayForAudioAndOutput = 40;
        session.document().songPresent = true;
    }
    void TearDown() override { store.close(); }

    std::filesystem::path folder() const { return libraryFolder(session.homeFolder()); }
    // Writes the two root lines only when the file is missing, so calling it again keeps whatever
    // an earlier step merged.
    std::filesystem::path library(const std::string& name = "Lib.vxoLIB") {
        const auto p = folder() / name;
        if (!std::filesystem::exists(p))
            writeText(p, "<VXOLIBdata>\n</VXOLIBdata>\n");
        return p;
    }

    // Each channel gets a fresh session key, which is what gridOf collects.
    RawChan& channel(const std::string& name, std::uint8_t rgb = 0, std::uint8_t segment = 0) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.segment = segment;
        return *session.addChannel(s);
    }
    // The effect is added to the store before its key is set at the cell, so the channel never
    // holds a key without a record. EXPECT is used because an ASSERT cannot return a value.
    GuidKey place(RawChan& c, std::uint32_t cell, std::uint16_t length, float level = 80,
                  std::uint32_t color = 0) {
        EffectData e = session.newEffect();
        e.E_Cmd = kLevel;
        e.E_Length = length;
        e.E_LevelValue = level;
        e.E_RGBcolor = color;
        EXPECT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(cell, e.E_Guid);
        return e.E_Guid;
    }
    // The channel keys in the order given; this order is the row order of an insert grid.
    std::vector<GuidKey> gridOf(std::initializer_list<RawChan*> rows) {
        std::vector<GuidKey> g;
        for (RawChan* c : rows)
            g.push_back(c->key);
        return g;
    }
    EffectGroupBox box(std::initializer_list<RawChan*> rows, std::uint32_t first, std::uint32_t last) {
        EffectGroupBox b;
        b.rows.assign(rows.begin(), rows.end());
        b.firstCell = first;
        b.lastCell = last;
        return b;
    }
    bool addGroup(const std::filesystem::path& lib, const EffectGroupBox& b, GuidKey key,
                  const std::string& description = "Chase") {
        return addEffectGroupToLibrary(session, store, lib, b, description, key, prompts);
    }
    bool addLayout(const std::filesystem::path& lib, GuidKey key, const std::string& description = "Yard") {
        return addLayoutToLibrary(session, lib, description, key, session.workingFolder(), progress, prompts);
    }
};

} // namespace vxo::test
