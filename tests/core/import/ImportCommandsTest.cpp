/*
 * Drives the import menu commands through an ImportApp fixture, a scripted file chooser and the
 * recorded prompts. It checks that a Vixen import refuses a sequence that is not new or a file of
 * the wrong kind, that an LOR import which merges RGB channels saves and asks to close, and that a
 * label track needs a word channel and a TXT file. Each command reads its file from the queued
 * chooser and reports through messages that the tests compare exactly.
 */
#include "ImportFixture.h"

#include "desk/DeskCommands.h"
#include "desk/ImportCommands.h"
#include "editor/Ranmar.h"
#include "import/ImportMessages.h"
#include "support/FileChooser.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::ImportApp;

TEST(ImportCommands, TheMenuRefusesWhatIsNoNewSequenceOrNoFileOfItsKind) {
    struct Case {
        const char* name;
        int channels;
        bool song;
        const char* file;
        std::vector<std::string> messages;
    } cases[] = {
        {"two channels already", 2, true, "a.vix", {std::string(kVixenNeedsNewSequence)}},
        {"no song", 0, false, "a.vix", {std::string(kLoadAudioFirst)}},
        {"another extension", 1, true, "a.lms", {std::string(kNotVixFile)}},
        {"a name without a folder", 0, true, "a.vix", {std::string(kFileNameError)}},
    };
    // Each case starts a fresh app with a silent track, adds the given number of channels, sets
    // whether a song is present and queues one file. It then expects no report and exactly one
    // message.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportApp app(1000);
        for (int i = 0; i < c.channels; ++i) {
            ChannelSpec spec;
            spec.key = app.session.newKey();
            app.session.addChannel(spec);
        }
        app.session.document().songPresent = c.song;
        ScriptedFileChooser files;
        // Only the filename-error case gets a bare file name with no folder. Every other case gets
        // a full path in the temp dir.
        files.queue(std::string(c.name) == std::string("a name without a folder")
                        ? std::filesystem::path(c.file)
                        : app.dir / c.file);
        DeskCommands desk(app.session, app.store, app.progress, files);
        ImportCommands commands(desk, app.session, app.store, app.progress, files);
        EXPECT_FALSE(commands.importVixenFile().report.has_value());
        EXPECT_EQ(app.prompts.messages(), c.messages);
    }
}

TEST(ImportCommands, ALorImportThatMergedRgbSavesAndAsksToClose) {
    ImportApp app(1000);
    const auto file = app.write(
        "a.lms", "<sequence><channels><channel savedIndex=\"0\"/><channel savedIndex=\"1\"/><channel "
                 "savedIndex=\"2\"/>"
                 "<rgbChannel name=\"Star\"><channels><channel savedIndex=\"0\"/><channel savedIndex=\"1\"/>"
                 "<channel savedIndex=\"2\"/></channels></rgbChannel></channels></sequence>");
    ScriptedFileChooser files;
    files.queue(file);
    DeskCommands desk(app.session, app.store, app.progress, files);
    ImportCommands commands(desk, app.session, app.store, app.progress, files);
    Ranmar rng;
    const auto out = commands.importLorFile(rng, [] { return std::optional<std::uint16_t>(2); });
    ASSERT_TRUE(out.report.has_value());
    // The three plain channels referenced by the rgbChannel become one RGB channel. The import
    // then saves, which leaves the session unmodified, and its first messages come in this order:
    // the conversion count, the shutdown notice and the save notice.
    EXPECT_EQ(out.report->rgbChannelsMade, 1u);
    EXPECT_TRUE(out.mustClose);
    EXPECT_FALSE(app.session.flags().modified);
    const auto messages = app.prompts.messages();
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Converted 3 channels to VXO Format");
    EXPECT_EQ(messages[1], kMustShutDownForLorRgb);
    EXPECT_EQ(messages[2], kSaveComplete);
}

TEST(ImportCommands, LabelsNeedAWordChannelBeforeAFileIsAsked) {
    ImportApp app(1000);
    ChannelSpec spec;
    spec.key = app.session.newKey();
    RawChan* plain = app.session.addChannel(spec);
    ScriptedFileChooser files;
    files.queue(app.write("l.TXT", "0.1\t0.3\tA\n"));
    // A channel that is not a word channel is refused before any file is asked for, so the chooser
    // records no request.
    EXPECT_FALSE(addLabelTrack(app.session, app.store, files, plain).has_value());
    EXPECT_TRUE(files.requests().empty());
    EXPECT_EQ(app.prompts.messages(), std::vector<std::string>{std::string(kNotWordChannel)});
    spec.key = app.session.newKey();
    // With special set to 2, the channel is accepted as a word channel. The queued "l.TXT" file is
    // then read, and its one label line gives one effect.
    spec.special = 2;
    RawChan* words = app.session.addChannel(spec);
    const auto report = addLabelTrack(app.session, app.store, files, words);
    ASSERT_TRUE(report.has_value()) << "the extension's letter case does not matter";
    EXPECT_EQ(report->totalEffects(), 1u);
    files.queue(app.write("l.csv", ""));
    // A .csv file is refused with kNotTxtFile.
    EXPECT_FALSE(addLabelTrack(app.session, app.store, files, words).has_value());
    EXPECT_EQ(app.prompts.messages().back(), kNotTxtFile);
}

} // namespace
} // namespace vxo
