/*
 * Gives each compile test a session rooted in a temporary folder, with a fixed clock and scripted
 * prompts. Helpers add channels with hand-set levels and universes that reference them. Tests
 * arrange these, then call compile(), which gathers the session's tables into a CompileSource and
 * writes the output file. The result is then read back as raw text or through the idata reader.
 * SetUp must run first: it creates the home folders and points the compile options at their
 * dimming curve folder.
 */
#pragma once

#include "model/OutputTables.h"
#include "output/IdataReader.h"
#include "output/OutputCompile.h"
#include "session/Session.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vxo::test {

// A session whose channels have their levels set by hand, compiled into the temporary folder.
class CompileFixture : public ::testing::Test {
protected:
    TempDir dir;
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    // Members are built in declaration order, so dir, clock and prompts must stay above the
    // session that takes them.
    Session session{dir / "home", clock, prompts};
    NoProgress progress;
    std::filesystem::path file = dir / "Show.vxoIdata";
    CompileOptions options;

    void SetUp() override {
        session.createHomeFolders();
        options.dimmingCurves = session.homeSubfolder("DimmingCurves");
        // Three time cells by default. A test that needs another count calls cells() again before
        // adding levels.
        cells(3);
    }
    void cells(std::uint32_t n) { session.document().h_SizeOfDataArrayForAudioAndOutput = n; }

    // Levels are per time cell, as percentages; in the compile tests 100 becomes byte 255 and 50
    // becomes 127. The returned reference points into the session's channel store.
    RawChan& channel(const std::string& name, std::vector<float> levels, std::uint16_t number = 1,
                     std::uint8_t rgb = 0, std::vector<std::uint32_t> colors = {}) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.controllerChannel = number;
        RawChan& c = *session.addChannel(s);
        c.levels = std::move(levels);
        c.colors = std::move(colors);
        return c;
    }
    UniverseRecord& universe(std::uint32_t number, std::uint32_t transport, std::uint32_t protocol,
                             std::vector<const RawChan*> slots) {
        UniverseRecord u;
        u.h_Universe = number;
        u.h_Transport = transport;
        u.h_Protocol = protocol;
        // A null slot is stored as key 0, which keeps later slots at their positions.
        for (const RawChan* c : slots)
            u.channelKeys.push_back(c ? c->key : 0);
        session.tables().universes.append(std::move(u));
        // Hands back the record just appended. records() gives only const access, hence the cast.
        return const_cast<UniverseRecord&>(session.tables().universes.records().back());
    }
    CompileSource source(const LightingPlan* lighting = nullptr) {
        return {session.document(), session.channels(),         session.tables().universes,
                session.tables().comPorts, session.tables().triggers, session.tables().videoStarts,
                lighting};
    }
    std::expected<CompileResult, CompileFailure> compile(Progress& p) {
        return compileOutputSequence(source(), options, file, p);
    }
    std::expected<CompileResult, CompileFailure> compile() { return compile(progress); }
    // Gives an empty string when the file cannot be read.
    std::string text() { return readWholeFile(file).value_or(""); }
    IdataFile readBack() {
        auto f = readIdataFile(file);
        // A read failure fails the test with the reader's message but still returns an empty file,
        // so the caller's own checks run and report too.
        EXPECT_TRUE(f) << (f ? "" : f.error());
        return f ? *f : IdataFile{};
    }
    // Files in the folder of the output (temporary ones included).
    std::vector<std::string> folderFiles() {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.is_regular_file())
                out.push_back(e.path().filename().string());
        // Sorted so tests can compare against a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

} // namespace vxo::test
