/*
 * Runs importVixen on generated Vixen program files and checks channels, colours, timing, effects,
 * report counts and each failure path. vix assembles the program markup from a song time, a tick
 * length, a channel list and optional base64 event values. ScriptedFileChooser supplies or
 * withholds a profile file when the program lists no channels. Across the tests, the total time
 * and tick length set the grid, and channels come from the list, a profile or the data size. The
 * event bytes then become effects on those channels, and a cancelled run leaves the sequence as it
 * was.
 */
#include "ImportFixture.h"

#include "import/ImportMessages.h"
#include "import/VixenImport.h"
#include "support/FileChooser.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

using test::base64;
using test::ImportApp;

// With no values the EventValues element is left out entirely, which the failure test relies on.
// time is raw markup, so a test can drop it or add TimeInSeconds.
std::string vix(const std::string& time, const std::string& period, const std::string& channels,
                const std::optional<std::string>& values) {
    std::string x = "<?xml version=\"1.0\"?>\n<Program>" + time + "<EventPeriodInMilliseconds>" + period +
                    "</EventPeriodInMilliseconds>" + channels;
    if (values)
        x += "<EventValues>" + *values + "</EventValues>";
    return x + "</Program>";
}
// The first colour is 0xFFFF0000 written as a signed number and the second is 0xFF00FF00 unsigned.
// The first name is an attribute and the second is element text, and outputs 0 and 4 become
// channel numbers 1 and 5.
const std::string kTwoChannels = "<Channels><Channel output=\"0\" color=\"-65536\" name=\"Red Tree\" />"
                                 "<Channel output=\"4\" color=\"4278255360\">Green Bush</Channel></Channels>";

TEST(VixenImport, ChannelsColoursAndEffectsComeFromTheFile) {
    ImportApp app(2000);
    // 40 ticks of 50 ms per channel.
    std::vector<std::uint8_t> data(80, 0);
    for (int i = 0; i < 40; ++i)
        data[i] = 255;                                         // the red tree on throughout
    data[40 + 1] = 50, data[40 + 2] = 100, data[40 + 3] = 150; // the bush rises
    const auto file = app.write("a.vix", vix("<Time>2000</Time>", "50", kTwoChannels, base64(data)));
    ScriptedFileChooser none;
    const ImportReport r = importVixen(app.session, app.store, app.progress, none, file);
    EXPECT_TRUE(r.completed);
    EXPECT_EQ(app.prompts.messages(), std::vector<std::string>{"Converted 2 channels to VXO Format"});

    const RawChan* red = app.session.channels().findByName("Red Tree");
    const RawChan* bush = app.session.channels().findByName("Green Bush");
    ASSERT_TRUE(red && bush);
    EXPECT_EQ(red->controller, 0);
    EXPECT_EQ(red->controllerChannel, 1);
    EXPECT_EQ(red->color, 0x0000FFu); // 0xFFFF0000 as BGR
    EXPECT_EQ(bush->controllerChannel, 5);
    EXPECT_EQ(bush->color, 0x00FF00u);
    const auto redEffects = app.effectsOf(*red);
    ASSERT_EQ(redEffects.size(), 1u);
    EXPECT_EQ(redEffects[0].E_Cmd, kLevel);
    EXPECT_EQ(redEffects[0].E_Length, 40);
    // A full byte of 255 becomes level 100.
    EXPECT_FLOAT_EQ(redEffects[0].E_LevelValue, 100);
    EXPECT_FLOAT_EQ(red->levels[39], 100) << "channels are rendered";
    const auto bushEffects = app.effectsOf(*bush);
    ASSERT_EQ(bushEffects.size(), 1u);
    // The bush's run 0, 50, 100, 150 is turned into one ramp up starting at tick 0, so the zero
    // before the rise is included.
    EXPECT_EQ(bushEffects[0].E_Cmd, kRampUp);
    EXPECT_EQ(app.startsOf(*bush), std::vector<std::uint32_t>{0});
    EXPECT_EQ(r.channelsMade, 2u);
    // effectsMade counts effects by command name; approximated counts by a description of each
    // rounding and holds only those that happened.
    EXPECT_EQ(r.effectsMade.at("Level"), 1u);
    EXPECT_EQ(r.effectsMade.at("Ramp_Up"), 1u);
    EXPECT_EQ(r.approximated.at("rising runs turned into a Ramp_Up"), 1u);
    EXPECT_EQ(r.approximated.count("falling runs turned into a Ramp_Down"), 0u);
    EXPECT_TRUE(app.session.flags().modified);
    // The new sequence had no display group: the imported channels become the one shown.
    ASSERT_EQ(app.session.tables().groups.size(), 1u);
    EXPECT_EQ(app.session.tables().groups[0].channels(), (std::vector<GuidKey>{red->key, bush->key}));
    EXPECT_EQ(app.session.document().h_WhichViewableWorkGroupIsActive, "Vixen Import");
    EXPECT_EQ(r.displayGroup, "Vixen Import");
}

TEST(VixenImport, TheGridIsSizedFromTheSongAtTheFilesTickLength) {
    ImportApp app(2000); // 50 ms cells: 41
    // 80 ticks of 25 ms make 2000 ms, twice the ticks the 41 cells at 50 ms could hold.
    const std::vector<std::uint8_t> data(80, 200);
    const auto file =
        app.write("a.vix", vix("<Time>2000</Time>", "25",
                               "<Channels><Channel output=\"0\" name=\"A\"/></Channels>", base64(data)));
    ScriptedFileChooser none;
    ASSERT_TRUE(importVixen(app.session, app.store, app.progress, none, file).completed);
    // The file's tick length replaces the session's cell length: 25 ms is one unit, and the grid
    // is rebuilt so all 80 ticks fit on the channel.
    EXPECT_EQ(app.session.document().h_Resolution25MsecUnits, 1);
    const std::uint32_t cells = app.session.document().songLength25ms + 1;
    EXPECT_EQ(app.session.document().numberOfTimeCells(), cells);
    const RawChan* a = app.session.channels().findByName("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->cellCount, cells);
    const auto e = app.effectsOf(*a);
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].E_Length, 80) << "the second half of the show is kept";
}

TEST(VixenImport, BlocksGoToTheChannelsTheImportMadeNotTheMasterChannel) {
    ImportApp app(2000);
    // Puts a master lighting channel at index 0 before the import; it carries no effects.
    app.session.channels().ensureMasterLighting(app.session.keys(),
                                                app.session.document().numberOfTimeCells());
    // 40 bytes over two channels give 20 ticks each at 100 ms, and byte 3 is tick 3 of channel A.
    std::vector<std::uint8_t> data(40, 0);
    data[3] = 255;
    const auto file = app.write(
        "a.vix",
        vix("<Time>2000</Time>", "100",
            "<Channels><Channel output=\"0\" name=\"A\"/><Channel output=\"1\" name=\"B\"/></Channels>",
            base64(data)));
    ScriptedFileChooser none;
    const ImportReport r = importVixen(app.session, app.store, app.progress, none, file);
    ASSERT_TRUE(r.completed);
    EXPECT_EQ(app.session.document().h_Resolution25MsecUnits, 4)
        << "a lone empty master channel does not lock the timing";
    const RawChan* a = app.session.channels().findByName("A");
    ASSERT_TRUE(a);
    EXPECT_EQ(app.startsOf(*a), std::vector<std::uint32_t>{3});
    // The master channel is resized to the grid the import built.
    EXPECT_EQ(app.session.channels()[0].cellCount, app.session.document().numberOfTimeCells());
}

TEST(VixenImport, EachFailureEndsTheImportWithItsMessage) {
    const std::string one = "<Channels><Channel output=\"0\" name=\"A\"/></Channels>";
    const std::string values = base64(std::vector<std::uint8_t>(20, 9));
    struct Case {
        const char* name;
        std::string text;
        std::string message;
        std::size_t channels;
    } cases[] = {
        {"not XML", "<Program><Time>", std::string(kUnableToOpenVix), 0},
        {"no Program", "<Sequence/>", std::string(kNotAVixFile), 0},
        {"no time", vix("", "50", one, values), std::string(kTotalTimeMissing), 0},
        {"a time of 0", vix("<Time>0</Time>", "50", one, values), std::string(kTotalTimeMissing), 0},
        {"seconds of 0", vix("<Time>0</Time><TimeInSeconds>0</TimeInSeconds>", "50", one, values),
         std::string(kTotalTimeMissing), 0},
        {"a tick of 40 ms", vix("<Time>1000</Time>", "40", one, values), std::string(kVixResolution), 0},
        {"no channel list", vix("<Time>1000</Time>", "50", "", values), std::string(kErrorSettingChannels),
         0},
        {"another element among the channels",
         vix("<Time>1000</Time>", "50", "<Channels><Chan/></Channels>", values),
         std::string(kChannelIndexPath), 0},
        {"no event values", vix("<Time>1000</Time>", "50", one, std::nullopt), std::string(kEventValuesPath),
         1},
    };
    // Every case but the last fails before any channel exists. With no event values, the one
    // listed channel is already made and stays after the message. A 40 ms tick is refused with
    // kVixResolution.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportApp app(1000);
        ScriptedFileChooser none;
        const ImportReport r =
            importVixen(app.session, app.store, app.progress, none, app.write("a.vix", c.text));
        EXPECT_FALSE(r.completed);
        EXPECT_FALSE(r.cancelled);
        ASSERT_FALSE(app.prompts.messages().empty());
        EXPECT_EQ(app.prompts.messages().back(), c.message);
        EXPECT_EQ(app.session.channels().size(), c.channels) << "what was made before the message stays";
        // Whatever the failure, the loading flag is left clear.
        EXPECT_FALSE(app.session.flags().loading);
    }
}

TEST(VixenImport, TimesAndTicksFollowTheFallbacks) {
    struct Case {
        const char* name;
        std::string time;
        std::vector<std::string> messages;
    } cases[] = {
        {"seconds when Time is 0",
         "<Time>0</Time><TimeInSeconds>1</TimeInSeconds>",
         {"Converted 1 channels to VXO Format"}},
        {"a length that is no whole number of ticks",
         "<Time>1010</Time>",
         {std::string(kVixTicNotExact), "Converted 1 channels to VXO Format"}},
    };
    // A Time of 0 falls back to TimeInSeconds, so 1 s gives 20 ticks of 50 ms. 1010 ms is no
    // multiple of the 50 ms tick; this brings the kVixTicNotExact warning, but the import still
    // completes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportApp app(1000);
        ScriptedFileChooser none;
        const auto file = app.write("a.vix", vix(c.time, "50", "<Channels><Channel output=\"0\"/></Channels>",
                                                 base64(std::vector<std::uint8_t>(20, 100))));
        EXPECT_TRUE(importVixen(app.session, app.store, app.progress, none, file).completed);
        EXPECT_EQ(app.prompts.messages(), c.messages);
        ASSERT_EQ(app.session.channels().size(), 1u);
        EXPECT_EQ(app.session.channels()[0].name, "Channel_1") << "no name and no text";
    }
}

TEST(VixenImport, WithoutChannelsTheProfileOrElseTheDataSizeGivesThem) {
    const std::string data = base64(std::vector<std::uint8_t>(60, 128)); // 3 x 20 ticks
    // An empty channel list makes the import ask the file chooser for a profile.
    const std::string empty = vix("<Time>1000</Time>", "50", "<Channels/>", data);
    {
        ImportApp app(1000);
        const auto profile = app.write("p.pro", "<Profile><ChannelObjects><Channel output=\"2\" name=\"P1\"/>"
                                                "<Channel output=\"3\" name=\"P2\" color=\"-1\"/>"
                                                "</ChannelObjects></Profile>");
        ScriptedFileChooser files;
        // The one queued profile answers the chooser's single request.
        files.queue(profile);
        const ImportReport r =
            importVixen(app.session, app.store, app.progress, files, app.write("a.vix", empty));
        EXPECT_TRUE(r.completed);
        ASSERT_EQ(files.requests().size(), 1u);
        EXPECT_EQ(files.requests()[0].filter, kVixenProfileFilter);
        EXPECT_EQ(app.prompts.messages().front(), kSelectProfile);
        ASSERT_EQ(app.session.channels().size(), 2u);
        EXPECT_EQ(app.session.channels()[0].name, "P1");
        // Profile output 2 becomes channel number 3, one higher, as with program channels, and
        // colour -1 becomes white.
        EXPECT_EQ(app.session.channels()[0].controllerChannel, 3);
        EXPECT_EQ(app.session.channels()[1].color, 0xFFFFFFu);
        // 60 bytes over two channels: 30 each, as many as the grid holds used.
        const std::uint32_t cells = app.session.document().numberOfTimeCells();
        ASSERT_LT(cells, 30u);
        // The first effect fills the whole grid.
        EXPECT_EQ(app.effectsOf(app.session.channels()[0])[0].E_Length, cells);
        EXPECT_EQ(r.cellsClipped, 2 * (30 - cells)) << "the ticks past the grid are counted";
    }
    struct Case {
        const char* name;
        std::optional<std::string> profile; // none: the dialog is cancelled
        std::vector<std::string> messages;
    } cases[] = {
        {"no profile chosen", std::nullopt, {std::string(kSelectProfile), std::string(kChannelsFromCount)}},
        {"a profile without channels",
         "<Profile><ChannelObjects/></Profile>",
         {std::string(kSelectProfile), std::string(kNoChannelsInProfile), std::string(kChannelsFromCount)}},
    };
    // Without a usable profile, 60 bytes over the 20 ticks of a 1000 ms song at 50 ms give 3
    // channels. These are named and numbered from 0, unlike the output-plus-one numbering of
    // listed channels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImportApp app(1000);
        ScriptedFileChooser files;
        if (c.profile)
            files.queue(app.write("p.pro", *c.profile));
        const ImportReport r =
            importVixen(app.session, app.store, app.progress, files, app.write("a.vix", empty));
        EXPECT_TRUE(r.completed);
        auto messages = app.prompts.messages();
        messages.pop_back(); // "Converted ..."
        EXPECT_EQ(messages, c.messages);
        ASSERT_EQ(app.session.channels().size(), 3u) << "60 bytes of 20 ticks";
        for (std::uint16_t i = 0; i < 3; ++i) {
            EXPECT_EQ(app.session.channels()[i].name, "Channel_" + std::to_string(i));
            EXPECT_EQ(app.session.channels()[i].controllerChannel, i);
        }
    }
    struct Failure {
        const char* profile;
        std::string_view message;
    } failures[] = {
        {"<Profile>", kUnableToOpenProfile},
        {"<Other/>", kNotAProfile},
        {"<Profile/>", kErrorSettingChannels},
    };
    // An unclosed profile, another root element, or a profile with no ChannelObjects ends the
    // import with its message and no channels.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.profile);
        ImportApp app(1000);
        ScriptedFileChooser files;
        files.queue(app.write("p.pro", f.profile));
        EXPECT_FALSE(
            importVixen(app.session, app.store, app.progress, files, app.write("a.vix", empty)).completed);
        EXPECT_EQ(app.prompts.messages().back(), f.message);
        EXPECT_TRUE(app.session.channels().empty());
    }
}

TEST(VixenImport, ACancelledImportLeavesTheSequenceAsItWas) {
    ImportApp app(2000);
    // The timing is recorded before the import so the test can check it is put back.
    const std::uint16_t resolution = app.session.document().h_Resolution25MsecUnits;
    const std::uint32_t cells = app.session.document().numberOfTimeCells();
    app.session.flags().modified = false;
    const auto file = app.write(
        "a.vix", vix("<Time>2000</Time>", "25", kTwoChannels, base64(std::vector<std::uint8_t>(160, 90))));
    // Passed as the progress object, CancelAt ends the run as cancelled.
    test::CancelAt cancel(2);
    ScriptedFileChooser none;
    const ImportReport r = importVixen(app.session, app.store, cancel, none, file);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.completed);
    EXPECT_TRUE(app.session.channels().empty());
    EXPECT_EQ(app.store.effectCount(), 0u);
    // The grid is restored even though the file's 25 ms tick would have changed it.
    EXPECT_EQ(app.session.document().h_Resolution25MsecUnits, resolution);
    EXPECT_EQ(app.session.document().numberOfTimeCells(), cells);
    // The modified flag, cleared beforehand, is also restored.
    EXPECT_FALSE(app.session.flags().modified);
    EXPECT_FALSE(app.session.flags().loading);
}

} // namespace
} // namespace vxo
