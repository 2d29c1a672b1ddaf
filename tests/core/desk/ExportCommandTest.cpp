/*
 * Tests the export of illumination data. The fixture builds a session with an activated sequence
 * folder, an open effect store, a ten-cell document and a song file. It adds a Tree channel and an
 * RGB Arch channel, each with one effect placed at cell 0, and a universe that lists Tree once and
 * Arch three times. Each test calls exportIlluminationData, then checks the prompts shown, the
 * files in the export folder and the per-channel bytes read back from the written file. SetUp must
 * run first, because channel and place rely on the session it activates and the store it opens.
 */
#include "channels/MasterLighting.h"
#include "desk/ExportCommand.h"
#include "output/IdataReader.h"
#include "session/Session.h"
#include "store/EffectStore.h"
#include "support/Files.h"
#include "support/Progress.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vxo {
namespace {

namespace fs = std::filesystem;

// Fixture shared by the three tests; gtest builds a fresh one for each test, so every test starts
// from SetUp's state.
class ExportCommandTest : public ::testing::Test {
protected:
    test::TempDir dir;
    // A fixed clock keeps anything the session stamps with the time the same on every run.
    FixedClock clock{{2020, 6, 1, 12, 0, 0}};
    ScriptedPrompts prompts;
    Session session{dir / "home", clock, prompts};
    EffectStore store{prompts};
    NoProgress progress;
    // Default export folder under the home folder; exportFiles lists it, so it must exist after
    // SetUp.
    fs::path exports = dir / "home" / "ExportIFiles";
    // The song the document points at; the export copies it next to the data file.
    fs::path song = dir / "seq" / "SONG.PCM";
    // Set in SetUp to channels that the session owns; the pointers are only valid while the
    // fixture's session lives.
    RawChan* tree = nullptr;
    RawChan* arch = nullptr;

    void SetUp() override {
        session.createHomeFolders();
        fs::create_directories(dir / "seq");
        // The sequence file is Show.vxo, which is why the export is named Show.vxoIdata.
        ASSERT_TRUE(session.activateSequenceFolder((dir / "seq" / "Show.vxo").string()));
        ASSERT_TRUE(store.open(dir / "seq", "Show"));
        // Ten cells, matching the ten-byte level arrays expected in the tests.
        session.document().h_SizeOfDataArrayForAudioAndOutput = 10;
        session.document().h_WavFN = song.string();
        // The content is compared byte for byte after the export copies the song.
        std::ofstream(song, std::ios::binary) << "PCM bytes";
        tree = &channel("Tree", 0, 1);
        arch = &channel("Arch", 1, 2);
        place(*tree, 0, 10, 100);
        // The colour packs red in the low byte: red 200, green 100, blue 40; the third Arch slot
        // reads back the blue value.
        place(*arch, 0, 10, 100, 200 | 100 << 8 | 40 << 16);
        UniverseRecord u;
        u.h_Universe = 1;
        u.h_Transport = 2;
        u.h_Protocol = 2;
        // Output channel 0 is Tree and channels 1 to 3 are Arch's three colour components, in the
        // order of this list.
        u.channelKeys = {tree->key, arch->key, arch->key, arch->key};
        session.tables().universes.append(u);
    }
    // The store opened in SetUp is closed after every test, including those that stop on a failed
    // assertion.
    void TearDown() override { store.close(); }

    // Each channel gets a fresh session key and controller 1, and the given number becomes its
    // controller channel; the returned reference points into the session's channel list.
    RawChan& channel(const std::string& name, std::uint8_t rgb, std::uint16_t number) {
        ChannelSpec s;
        s.key = session.newKey();
        s.name = name;
        s.rgb = rgb;
        s.controller = 1;
        s.controllerChannel = number;
        return *session.addChannel(s);
    }
    // Places a command-3 effect at one cell. Because this helper returns void, a failed ASSERT_EQ
    // ends only the helper and the calling test goes on.
    void place(RawChan& c, std::uint32_t cell, std::uint16_t length, float level, std::uint32_t color = 0) {
        EffectData e = session.newEffect();
        e.E_Cmd = 3;
        e.E_Length = length;
        e.E_LevelValue = level;
        e.E_RGBcolor = color;
        ASSERT_EQ(store.addEffect(e), kStoreOk);
        c.ChanEffects.set(cell, e.E_Guid);
    }
    // On a read failure, the reader's error is recorded as a test failure and an empty list is
    // returned. Only universe 0 is read, one level vector per channel.
    std::vector<std::vector<std::uint8_t>> exportedBytes(const fs::path& file) {
        std::vector<std::vector<std::uint8_t>> out;
        const auto f = readIdataFile(file);
        EXPECT_TRUE(f) << (f ? "" : f.error());
        if (f)
            for (const IdataChannel& c : f->universes.at(0).channels)
                out.push_back(c.levels);
        return out;
    }
    // Sorting makes the comparison independent of directory iteration order.
    std::vector<std::string> exportFiles() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(exports))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ExportCommandTest, CompilesWithTheLightingOnCopiesAndCopiesTheSong) {
    // The master lighting channel spans the document's ten cells; its segment is switched on, and
    // a level-50 effect covers cells 0 to 4.
    RawChan& master = session.channels().ensureMasterLighting(session.keys(), 10);
    master.h_LightingSegmentActive = 1;
    place(master, 0, 5, 50);
    ExportOptions options;
    options.rdsText = "On Air";
    // rdsText travels into the exported file and is also written back into the document.
    ASSERT_TRUE(exportIlluminationData(session, store, progress, options));
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{std::string(kExportCreated)});
    // Besides the data file, the song is copied and a .sha256 file is written; nothing else
    // appears in the folder.
    EXPECT_EQ(exportFiles(), (std::vector<std::string>{"SONG.PCM", "Show.vxoIdata", "Show.vxoIdata.sha256"}));
    EXPECT_EQ(readWholeFile(exports / "SONG.PCM").value(), "PCM bytes");
    EXPECT_TRUE(verifyIdataFile(exports / "Show.vxoIdata"));
    EXPECT_EQ(readIdataFile(exports / "Show.vxoIdata")->rdsText, "On Air");
    EXPECT_EQ(session.document().RDX_Text, "On Air");

    const auto bytes = exportedBytes(exports / "Show.vxoIdata");
    using B = std::vector<std::uint8_t>;
    // Cells 0 to 4 lie under the level-50 lighting and come out at half: Tree's full 255 becomes
    // 127, red 200 becomes 100 and blue 40 becomes 20. Cells 5 to 9 keep the unscaled values.
    EXPECT_EQ(bytes.at(0), (B{127, 127, 127, 127, 127, 255, 255, 255, 255, 255}));
    EXPECT_EQ(bytes.at(1), (B{100, 100, 100, 100, 100, 200, 200, 200, 200, 200}));
    EXPECT_EQ(bytes.at(3), (B{20, 20, 20, 20, 20, 40, 40, 40, 40, 40}));
    // The arrays keep the effects' own levels.
    EXPECT_EQ(tree->levels, std::vector<float>(10, 100.0f));
    EXPECT_EQ(arch->colors, std::vector<std::uint32_t>(10, 200 | 100 << 8 | 40 << 16));

    // The same bytes as lighting applied in the editor and compiled from the arrays.
    applyLighting(session, store, progress);
    const CompileSource plain{session.document(),        session.channels(),
                              session.tables().universes, session.tables().comPorts,
                              session.tables().triggers,  session.tables().videoStarts};
    CompileOptions o;
    o.dimmingCurves = session.homeSubfolder("DimmingCurves");
    // The compile reads curves from the same home subfolder that the export uses.
    ASSERT_TRUE(compileOutputSequence(plain, o, dir / "plain.vxoIdata", progress));
    EXPECT_EQ(exportedBytes(dir / "plain.vxoIdata"), bytes);
}

// Each case must refuse with exactly one message and leave the export folder empty.
TEST_F(ExportCommandTest, RefusalsLeaveNothingBehind) {
    struct Case {
        const char* what;
        std::function<void(ExportOptions&)> arrange;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"outputs open", [](ExportOptions& o) { o.outputActive = true; }, std::string(kOutputActiveRefusal)},
        {"song missing", [&](ExportOptions&) { fs::remove(song); },
         "Unable to Find the Song's PCM File " + song.string() + " - No Export Made"},
        {"256 triggers",
         [&](ExportOptions&) {
             // 256 triggers is enough to trip kTooManyTriggers. The cases share one fixture, so
             // the song deleted by the previous case is still missing here. Getting the trigger
             // message anyway shows that the trigger count is checked before the song.
             for (GuidKey k = 1; k <= 256; ++k)
                 session.tables().triggers.append({k, "t", "f", "", 0, 0, 0});
         },
         std::string(kTooManyTriggers)},
    };
    for (const Case& c : cases) {
        ExportOptions options;
        c.arrange(options);
        // Clearing the prompts before each case leaves only that case's message to compare.
        prompts.clear();
        EXPECT_FALSE(exportIlluminationData(session, store, progress, options)) << c.what;
        EXPECT_EQ(prompts.messages(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_TRUE(exportFiles().empty()) << c.what;
    }
}

// Both channels name a curve file that does not exist. The export still succeeds, and the error
// appears once before the created notice.
TEST_F(ExportCommandTest, CurvesLoadPerExportAndCanBeSwitchedOff) {
    tree->h_DimmingCurve = "Missing.vxoDC";
    arch->h_DimmingCurve = "Missing.vxoDC";
    // Warm.vxoDC maps sequence level 255 to controller level 9, so Tree's first byte shows whether
    // the curve was applied.
    std::ofstream(session.homeSubfolder("DimmingCurves") / "Warm.vxoDC")
        << "<VXO_DimmingData><DimmingData><Sequence-Controller>255-9</Sequence-Controller></DimmingData>"
           "</VXO_DimmingData>";
    ExportOptions options;
    // With an explicit output file in another folder, the song is copied into that folder instead
    // of the default export folder.
    options.outputFile = dir / "out" / "Mine.vxoIdata";
    fs::create_directories(dir / "out");
    ASSERT_TRUE(exportIlluminationData(session, store, progress, options));
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"Unable to Open Dimming Curve File - Maybe Bad XML "
                                                            "content - Error 1",
                                                            std::string(kExportCreated)}));
    EXPECT_TRUE(fs::exists(dir / "out" / "SONG.PCM"));
    EXPECT_TRUE(verifyIdataFile(dir / "out" / "Mine.vxoIdata"));

    tree->h_DimmingCurve = "Warm.vxoDC";
    // The same export runs twice: with curves Tree's 255 becomes 9, and with noCurves it stays
    // 255. This shows that curves are loaded again on every export.
    for (const bool off : {false, true}) {
        options.noCurves = off;
        ASSERT_TRUE(exportIlluminationData(session, store, progress, options));
        EXPECT_EQ(exportedBytes(dir / "out" / "Mine.vxoIdata").at(0).at(0), off ? 255 : 9);
    }
}

} // namespace
} // namespace vxo
