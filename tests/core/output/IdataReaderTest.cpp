/*
 * Tests parseIdata on show export XML built by three nested helpers: file, universe and channel.
 * Their defaults describe a valid file with one universe, four channels and 20 time cells. Each
 * failing case changes one field, so the exact error text shows which check rejected the input.
 */
#include "output/IdataReader.h"

#include <gtest/gtest.h>

namespace vxo {
namespace {

// count is the claimed universe total and cells is the number of time cells; both are passed as
// text so cases can inject values that cannot be parsed.
std::string file(std::string_view universes, std::string_view count = "1", std::string_view cells = "20") {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<VXO_OutputSequence>\n"
           "<AudioSourcePcmFile>a.PCM</AudioSourcePcmFile>\n<NumberOfTimeCells>" +
           std::string(cells) + "</NumberOfTimeCells>\n<MilliSecPerTimeUnit>75</MilliSecPerTimeUnit>\n" +
           "<NumberOfUniverses>" + std::string(count) + "</NumberOfUniverses>\n<TotalUniverses>\n" +
           std::string(universes) + "</TotalUniverses>\n</VXO_OutputSequence>\n";
}

std::string universe(std::string_view channels, std::string_view transport = "ETHERNET",
                     std::string_view count = "4") {
    return "<Universe>\n<UniverseNumber>3</UniverseNumber>\n<Transport>" + std::string(transport) +
           "</Transport>\n<ChannelsInUniverse>" + std::string(count) + "</ChannelsInUniverse>\n<Channels>\n" +
           std::string(channels) + "</Channels>\n</Universe>\n";
}

std::string channel(std::string_view number, std::string_view blocks) {
    return "<ChannelData>\n<ChanInfo>x, Normal</ChanInfo>\n<ChannelNumber>" + std::string(number) +
           "</ChannelNumber>\n<IlluminationData>\n" + std::string(blocks) + "</IlluminationData>\n</ChannelData>\n";
}

// A block gives a start cell, a dash, then two-digit hex levels separated by commas, with a
// trailing comma allowed. "10-FF,80" sets cells 10 and 11, and "0-01," sets cell 0.
TEST(IdataReader, BlocksFillTheCellsTheyName) {
    const auto f = parseIdata(file(universe(channel("2", "<Block>10-FF,80</Block>\n<Block>0-01,</Block>\n"))));
    ASSERT_TRUE(f) << f.error();
    EXPECT_EQ(f->milliSecPerTimeUnit, "75");
    const IdataChannel& c = f->universes.at(0).channels.at(0);
    EXPECT_EQ(c.channelNumber, 2u);
    // The levels end at the last cell a block wrote (10 + 2 = 12 entries), even though the file
    // claims 20 time cells.
    std::vector<std::uint8_t> want(12, 0);
    want[0] = 1;
    want[10] = 255;
    want[11] = 128;
    EXPECT_EQ(c.levels, want);
}

TEST(IdataReader, RefusesWhatItCannotTrust) {
    const std::string good = channel("1", "<Block>0-00,</Block>\n");
    const std::string claims = file(universe(good, "ETHERNET", "65535"), "1", "4096");
    struct Case {
        std::string xml;
        std::string error;
    };
    // Channel 0 is refused, and so is channel 5 in a four-channel universe, and so is a repeated
    // channel 1. "19-00,01," runs one cell past the 20 cells. Blocks are refused for a non-hex
    // digit, a three-digit level, a missing start cell, or a start cell that overflows. Block
    // errors name the block's position, universe 3 and the channel.
    const std::vector<Case> cases = {
        {"<VXO_OutputSequence>", "Unable to Open Show Export File"},
        {"<Other/>", "Unable to Acquire PCM File name from Export File"},
        {file(universe(good), "2"), "Number of Universes in Export File does Not Match those Required"},
        {file(universe(good), "1", "x"), "Unable to Acquire Number of Time Units from Export File"},
        {file(universe(good), "1", "4294967295"), "Unable to Acquire Number of Time Units from Export File"},
        {file(universe(good), "99999999"), "Unable to Acquire Number of Universes from Export File"},
        {file(universe(good, "SERIAL")), "Unknown Transport from Export File"},
        {file(universe(good, "ETHERNET", "70000")), "Unable to Acquire Channels in Universe from Export File"},
        {file(universe(channel("0", ""))), "Unable to Acquire Channel Number"},
        {file(universe(channel("5", ""))), "Unable to Acquire Channel Number"},
        {file(universe(good + good)), "Unable to Acquire Channel Number"},
        // 65535 x (4096 + 5) bytes is just over what any file may claim.
        {claims, "Export File Claims 65535 Channels x 4096 Time Cells - More than its " +
                     std::to_string(claims.size()) + " Bytes can Hold"},
        {file(universe("<ChannelData><ChannelNumber>1</ChannelNumber></ChannelData>")),
         "Unable to Set Illumination Block Count from Export File"},
        {file(universe(channel("1", "<Block>0-00,</Block><Block>19-00,01,</Block>"))),
         "Unable to Acquire Block 2 of Univ 3 of Chan 1"},
        {file(universe(channel("1", "<Block>0-0G,</Block>"))), "Unable to Acquire Block 1 of Univ 3 of Chan 1"},
        {file(universe(channel("1", "<Block>0-000,</Block>"))), "Unable to Acquire Block 1 of Univ 3 of Chan 1"},
        {file(universe(channel("1", "<Block>00,</Block>"))), "Unable to Acquire Block 1 of Univ 3 of Chan 1"},
        {file(universe(channel("1", "<Block>4294967295-00,</Block>"))),
         "Unable to Acquire Block 1 of Univ 3 of Chan 1"},
    };
    for (const Case& c : cases) {
        const auto f = parseIdata(c.xml);
        // Every case must fail with exactly its own message, not merely with some message.
        ASSERT_FALSE(f) << c.xml;
        EXPECT_EQ(f.error(), c.error) << c.xml;
    }
}

} // namespace
} // namespace vxo
